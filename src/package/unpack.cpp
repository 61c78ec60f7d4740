#include "package/unpack.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/bar_list.h"
#include "base/text.h"
#include "package/block_inflate.h"
#include "package/blocks.h"
#include "package/inflate_queue.h"
#include "package/package_reader.h"
#include "package/pe_image.h"
#include "package/trailer.h"
#include "package/volume_name.h"

namespace velkor {
namespace {

constexpr size_t kReadPiece = 256 * 1024;  // largest single read from a volume
constexpr size_t kOutPiece = 256 * 1024;   // inflate output handed to the target at a time
constexpr size_t kMaxHeader = 64 * 1024;   // a file block header is a name and a date

// ---------------------------------------------------------------------------------------------
// Text helpers.

// The digit of a numbered device ("COM1", "LPT9"): an ASCII 1 to 9, or one of the superscript
// digits that the system also takes as a port number ("COM\xb9", "LPT\xb2"), written either as
// the single byte of the Western code page or as its two-byte UTF-8 form.
bool IsDeviceDigit(const std::string& tail) {
  if (tail.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(tail[0]);
    return (c >= '1' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
  }
  return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";
}

// A character the system does not allow in a file name, or allows only to mean something else
// (wildcards, redirection, quoting).
bool IsForbiddenNameByte(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return c < 0x20 || std::strchr("<>\"|?*", ch) != nullptr;
}

// True when a part of the path names one of the system's devices ("NUL", "COM1", "con.txt",
// "LPT1 ", "COM\xb9"): Windows opens the device whatever the folder, so the bytes would go to a
// port or the console instead of a file.
bool NamesDevice(const std::string& name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("\\/", start);
    std::string part = name.substr(start, end == std::string::npos ? end : end - start);
    part = part.substr(0, part.find('.'));
    while (!part.empty() && part.back() == ' ') part.pop_back();
    part = UpperAscii(part);
    for (const char* device : kDevices)
      if (part == device) return true;
    if ((part.size() == 4 || part.size() == 5) &&
        (part.compare(0, 3, "COM") == 0 || part.compare(0, 3, "LPT") == 0) &&
        IsDeviceDigit(part.substr(3)))
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// True when some part of the path begins with a blank or ends in a blank or a dot. The system
// trims those when it opens the file, so the file written and the one later started or checked
// under the stored name could differ.
bool HasTrimmedPart(const std::string& name) {
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("\\/", start);
    const std::string part = name.substr(start, end == std::string::npos ? end : end - start);
    if (!part.empty() && (part.front() == ' ' || part.back() == ' ' || part.back() == '.'))
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

bool IsUnsafeName(const std::string& original, LeadByteTest is_lead) {
  const std::string name = WithoutTrailBytes(original, is_lead);
  if (name.find("..") != std::string::npos) return true;
  if (name.find(':') != std::string::npos) return true;  // drive letters and streams
  for (char c : name)
    if (IsForbiddenNameByte(c)) return true;
  if (NamesDevice(name) || HasTrimmedPart(name)) return true;
  return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

namespace {

// The volume is read through one window of up to kReadPiece bytes: a run of small blocks, each
// a length and a few kilobytes of data, then costs one read of the volume instead of two reads
// per block, and every read is a round trip through the system.
class VolumeWindow {
 public:
  explicit VolumeWindow(char* buffer) : buffer_(buffer) {}

  UnpackSource& Source() { return *src_; }

  void Reset(UnpackSource& src) {
    src_ = &src;
    start_ = 0;
    size_ = 0;
  }

  // Points at the bytes from `offset` on: at least `need` and at most `want` of them (`need` <=
  // `want` <= kReadPiece), `got` telling how many. Null when the volume cannot give `need` bytes
  // there.
  const char* At(int64_t offset, size_t need, size_t want, size_t& got) {
    got = 0;
    if (offset < start_ || offset - start_ + int64_t(need) > int64_t(size_)) {
      const int64_t left = src_->Size() - offset;
      if (offset < 0 || left < int64_t(need)) return nullptr;
      start_ = offset;
      size_ = src_->ReadAt(offset, buffer_, size_t(std::min<int64_t>(left, int64_t(kReadPiece))));
      if (size_ < need) {
        size_ = 0;
        return nullptr;
      }
    }
    const size_t skip = size_t(offset - start_);
    got = std::min(want, size_ - skip);
    return buffer_ + skip;
  }

 private:
  char* buffer_;
  UnpackSource* src_ = nullptr;
  int64_t start_ = 0;  // volume offset of buffer_[0]
  size_t size_ = 0;    // bytes held
};

// ---------------------------------------------------------------------------------------------

class Unpacker {
 public:
  Unpacker(UnpackHost& host, const std::string& destination, const UnpackOptions& options,
           UnpackProcessState& state)
      : host_(host), destination_(destination), options_(options), state_(state) {}

  UnpackResult Run(const std::string& source, const std::string& agent_name);

 private:
  enum class Step { kNextVolume, kEnd };

  Step UnpackVolume(const std::string& file, int volume, const std::string& agent_name);
  bool UnpackBlocks(UnpackSource& src, int64_t p, int64_t end);
  bool TakeBlock(const BlockSpan& block);
  bool StartQueue();
  bool ReadBlock(int64_t offset, int64_t length, char* to);
  bool WriteOldest();
  bool DrainQueue();
  bool CopyBlock(int64_t offset, int64_t length, bool compressed, bool try_whole);
  bool InflateWhole(int64_t offset, int64_t length);
  bool Feed(const char* data, size_t len);
  bool StartFile();
  bool FinishBlock();
  bool CloseOpenFile(bool report);
  bool ReportSaveError(const std::string& path, const std::string& error, uint64_t length);
  void WriteAgentCopy(UnpackSource& src, const std::string& file, const std::string& agent_name);
  void Fail(UnpackFailure failure) { result_.failure = failure; }

  UnpackHost& host_;
  const std::string destination_;
  const UnpackOptions& options_;
  UnpackProcessState& state_;
  UnpackResult result_;
  Trailer rec_;
  int64_t block_index_ = 0;
  int64_t descriptor_end_ = 0;
  // Reused for every read and every inflate step; never initialised, always written first.
  std::unique_ptr<char[]> in_{new char[kReadPiece]};
  VolumeWindow window_{in_.get()};
  std::unique_ptr<char[]> out_;
  // The fast inflater for whole blocks, and its buffers, made when the first block needs them.
  WholeBlockInflater whole_;
  std::unique_ptr<char[]> whole_in_;  // a whole block larger than the window
  std::unique_ptr<char[]> whole_out_;
  // Whole blocks inflated on a worker thread ahead of the writing, while a volume's blocks are
  // walked; no_worker_ once the host has given no thread for it.
  std::unique_ptr<InflateQueue> queue_;
  bool no_worker_ = false;

  // The file block being decoded.
  struct Block {
    std::string header;
    bool header_done = false;
    bool header_overlong = false;  // no NUL within kMaxHeader bytes
    bool discard = false;          // empty header: the block is skipped
    std::string target_path;
    std::unique_ptr<UnpackTarget> target;
    bool write_failed = false;
    std::string write_error;
    uint32_t date = 0;
    uint64_t content_length = 0;
  } block_;

  // The file the last block was written into, still open: the next block of the same file goes
  // on writing into it. A large file comes in many blocks, and opening and closing it for each
  // one costs the system a name lookup, and a virus scanner a new look at the whole file.
  struct OpenFile {
    std::string path;
    std::unique_ptr<UnpackTarget> target;
    uint32_t date = 0;            // of its last block
    uint64_t content_length = 0;  // of its last block, for the save error box
  } open_;
};

UnpackResult Unpacker::Run(const std::string& source, const std::string& agent_name) {
  const uint32_t started = host_.TickCount();
  const std::string base = VolumeSetBase(source);
  host_.Progress(0, 0, 0, 1);

  bool keep_going = true;
  std::string file = source;
  for (int volume = 1;; ++volume) {
    if (UnpackVolume(file, volume, agent_name) == Step::kEnd) break;
    if (!(rec_.Flags & kFlagMultiVolume)) break;
    // Volume switch.
    host_.RegisterAutoPlayQuery();
    file = VolumeFileName(base, volume + 1);
    if (options_.force_prompt || !host_.FileExists(file)) {
      host_.EjectMedia(file);
      const std::string text =
          ReplaceText(options_.disk_prompt, "<DISK_NUM>", std::to_string(volume + 1));
      do {
        keep_going =
            host_.OkCancelBox(text, options_.prompt_caption, options_.buttons, options_.charset);
        host_.WaitPumping(500);
      } while (!host_.FileExists(file) && keep_going);
    }
    host_.Progress(1, 0, 0, 0);
    if (!keep_going) break;
  }

  if (!result_.checksum_ok && result_.failure == UnpackFailure::kNone)
    result_.failure = UnpackFailure::kChecksum;  // the package file is missing
  if (!keep_going) {
    result_.main_entry.clear();
    if (result_.failure == UnpackFailure::kNone) result_.failure = UnpackFailure::kCancelled;
  }
  if (result_.failure != UnpackFailure::kNone && result_.failure != UnpackFailure::kCancelled) {
    result_.checksum_ok = false;
    // The engine must never start on a package that was refused or only partly written. After
    // a checksum failure the entry found so far is kept as it stands; the caller tests both.
    if (result_.failure != UnpackFailure::kChecksum) result_.main_entry.clear();
  }
  host_.ViewerLine("UnCompressTime: " + std::to_string(host_.TickCount() - started) + " MS");
  host_.ViewerLine("");
  host_.WaitPumping(500);
  return std::move(result_);
}

Unpacker::Step Unpacker::UnpackVolume(const std::string& file, int volume,
                                      const std::string& agent_name) {
  if (!host_.FileExists(file)) return Step::kNextVolume;
  std::unique_ptr<UnpackSource> src = host_.OpenVolume(file);
  if (!src) {
    // Present but unreadable: nothing can be checked or unpacked.
    rec_ = Trailer{};
    result_.checksum_ok = false;
    Fail(volume == 1 ? UnpackFailure::kChecksum : UnpackFailure::kCorrupt);
    return Step::kEnd;
  }
  ReadTrailer(*src, &rec_);
  const int64_t p = rec_.DataOffset;
  if (volume == 1) host_.ViewerLine("FileInfo.FilesCount=" + std::to_string(rec_.FilesCount));

  const uint32_t sum = PackageChecksum(*src, rec_.TrailerSize);
  result_.checksum_ok = ChecksumPasses(rec_.Checksum, sum);
  if (!result_.checksum_ok) {
    Fail(UnpackFailure::kChecksum);
    return Step::kEnd;
  }

  int64_t end = src->Size();
  if (IsPEImage(*src)) {
    if (const int64_t e = int64_t(ReadEndOffset(*src)); e > 0) end = std::min(e, end);
  }
  host_.ViewerLine("FileLen=" + std::to_string(end));
  if (!rec_.HasMagic()) return Step::kNextVolume;

  if (volume == 1) host_.Progress(0, rec_.FilesCount, 0, 1);
  std::string folder_error;
  if (!host_.CreateFolder(destination_, folder_error)) {
    host_.ErrorBox(destination_ + "<P><P>Unable to create Directory!<P><P>" + folder_error,
                   options_.buttons, options_.charset);
  }

  // Blocks lie between the first descriptor string and the trailer; a length that points past
  // the trailer means the volume is damaged, whatever its checksum said.
  const int64_t data_end = end - rec_.TrailerSize;
  if (p < 0 || p > data_end) {
    Fail(UnpackFailure::kCorrupt);
    return Step::kEnd;
  }
  const bool unpacked = UnpackBlocks(*src, p, end);
  if (!CloseOpenFile(unpacked) || !unpacked) return Step::kEnd;

  if (volume == 1 && !FileNamePart(agent_name, options_.is_lead).empty() &&
      (EndsWithStr(".exe", file, true) || EndsWithStr(".exe.001", file, true))) {
    WriteAgentCopy(*src, file, agent_name);
  }
  return Step::kNextVolume;
}

bool Unpacker::UnpackBlocks(UnpackSource& src, int64_t p, int64_t end) {
  window_.Reset(src);
  auto read_length = [&](int64_t offset, int32_t* stored) {
    host_.PumpMessages();
    size_t got = 0;
    const char* b = window_.At(offset, 4, 4, got);
    if (b) *stored = int32_t(ReadLE32(reinterpret_cast<const unsigned char*>(b)));
    return b != nullptr;
  };
  bool copied = true;
  auto visit = [&](const BlockSpan& block) {
    ++block_index_;
    if (block_index_ == rec_.DescriptorCount) descriptor_end_ = block.data + block.length;
    if (block_index_ > rec_.DescriptorCount) copied = TakeBlock(block);
    return copied;
  };
  const BlockWalkResult walk = WalkBlocks(p, end, rec_.TrailerSize, read_length, visit);
  // The blocks still queued come before whatever ended the walk.
  if (copied) copied = DrainQueue();
  queue_.reset();  // the worker has ended when the volume's blocks have
  if (!copied) return false;
  if (walk.end == BlockWalkEnd::kCorrupt) Fail(UnpackFailure::kCorrupt);
  return walk.end == BlockWalkEnd::kDone;
}

// Takes the next file block in order: a compressed one that fits the whole-block bound goes to
// the worker's queue (after the oldest queued block is written when the queue is full); any other
// is written here once every block queued before it has been.
bool Unpacker::TakeBlock(const BlockSpan& block) {
  if (block.compressed && block.length <= int64_t(kWholeBlockBound) && StartQueue()) {
    if (queue_->full() && !WriteOldest()) return false;
    char* in = queue_->NextInput();
    if (ReadBlock(block.data, block.length, in)) {
      queue_->Queue(block.data, block.length);
      return true;
    }
  }
  return DrainQueue() && CopyBlock(block.data, block.length, block.compressed, true);
}

// The worker's queue, started with the first block for it; false when the host gives no thread.
bool Unpacker::StartQueue() {
  if (!queue_ && !no_worker_) {
    queue_ = std::make_unique<InflateQueue>(host_.NewWorkerThread());
    if (!queue_->ready()) queue_.reset();
    no_worker_ = !queue_;
  }
  return queue_ != nullptr;
}

// Reads a block's bytes into `to`; false when the volume cannot give them.
bool Unpacker::ReadBlock(int64_t offset, int64_t length, char* to) {
  host_.PumpMessages();
  if (size_t(length) <= kReadPiece) {
    size_t got = 0;
    const char* at = window_.At(offset, size_t(length), size_t(length), got);
    if (at && length > 0) std::memcpy(to, at, size_t(length));
    return at != nullptr;
  }
  return ReadExactAt(window_.Source(), offset, to, size_t(length));
}

// Writes the oldest queued block into its file, pumping messages while the worker finishes it.
// A block the worker refused is streamed through zlib here, which names the damage. After a
// failure the worker skips whatever is still queued.
bool Unpacker::WriteOldest() {
  InflateQueue::Job& job = queue_->Oldest([this] { host_.PumpMessages(); });
  bool written;
  if (job.inflated) {
    block_ = Block();
    written = Feed(job.out.get(), job.out_size) && result_.failure == UnpackFailure::kNone &&
              FinishBlock();
  } else {
    written = CopyBlock(job.offset, job.length, true, false);
  }
  queue_->Release();
  host_.PumpMessages();
  if (!written) queue_->Cancel();
  return written;
}

bool Unpacker::DrainQueue() {
  while (queue_ && !queue_->empty())
    if (!WriteOldest()) return false;
  return true;
}

// Writes one file block into its target. A compressed block that fits the whole-block bound is
// read and inflated in one piece; any other, and one the fast inflater refuses, is streamed from
// the volume through zlib, holding no more than one read piece and one output piece, so a block of
// any size, or one that inflates to far more than its own size, costs the same memory. A damaged
// block thus always meets zlib, which names the damage in the box.
bool Unpacker::CopyBlock(int64_t offset, int64_t length, bool compressed, bool try_whole) {
  block_ = Block();
  if (compressed && try_whole && InflateWhole(offset, length)) return FinishBlock();
  if (result_.failure != UnpackFailure::kNone) return false;
  block_ = Block();
  int64_t pos = offset;
  // The next bytes of the block, as many as the window holds; null when the volume ends early.
  auto next_piece = [&](int64_t remaining, size_t& got) {
    const char* at =
        window_.At(pos, 1, size_t(std::min<int64_t>(remaining, int64_t(kReadPiece))), got);
    pos += int64_t(got);
    host_.PumpMessages();
    return at;
  };

  if (!compressed) {
    for (int64_t remaining = length; remaining > 0;) {
      size_t got = 0;
      const char* piece = next_piece(remaining, got);
      if (!piece) {
        Fail(UnpackFailure::kCorrupt);
        return false;
      }
      remaining -= int64_t(got);
      if (!Feed(piece, got)) return false;
    }
    return FinishBlock();
  }

  if (!out_) out_.reset(new char[kOutPiece]);
  StreamInflateIo io;
  io.next_piece = next_piece;
  io.sink = [this](const char* data, size_t size) { return Feed(data, size); };
  const StreamInflateResult inflated = InflateStream(length, out_.get(), kOutPiece, io);
  switch (inflated.end) {
    case StreamInflateEnd::kDone:
      return FinishBlock();
    case StreamInflateEnd::kStopped:
      return false;
    case StreamInflateEnd::kUnreadable:
      Fail(UnpackFailure::kCorrupt);
      if (block_.target) block_.target->Close(0);
      return false;
    case StreamInflateEnd::kDamaged:
      break;
  }
  if (block_.target) block_.target->Close(0);
  host_.ErrorBox(zError(inflated.code), options_.buttons, options_.charset);
  Fail(UnpackFailure::kInflate);
  return false;
}

// The fast way for a compressed block: true when it was read whole, inflated in one piece and
// fed. False with no failure set when it does not fit the bound or the fast inflater refused it
// (nothing has been fed then), or with the failure set when feeding it failed.
bool Unpacker::InflateWhole(int64_t offset, int64_t length) {
  if (length > int64_t(kWholeBlockBound)) return false;
  const unsigned char* in = nullptr;
  if (size_t(length) <= kReadPiece) {
    size_t got = 0;
    in = reinterpret_cast<const unsigned char*>(
        window_.At(offset, size_t(length), size_t(length), got));
  } else {
    if (!whole_in_) whole_in_.reset(new char[kWholeBlockBound]);
    if (ReadExactAt(window_.Source(), offset, whole_in_.get(), size_t(length)))
      in = reinterpret_cast<const unsigned char*>(whole_in_.get());
  }
  host_.PumpMessages();
  if (!in) return false;  // the streaming way tells how the volume ends early
  if (!whole_out_) whole_out_.reset(new char[kWholeBlockBound]);
  size_t size = 0;
  if (!whole_.Inflate(in, size_t(length), reinterpret_cast<unsigned char*>(whole_out_.get()),
                      kWholeBlockBound, &size))
    return false;
  return Feed(whole_out_.get(), size) && result_.failure == UnpackFailure::kNone;
}

// Takes the next piece of a block's decoded bytes: the header up to the first NUL, then content.
bool Unpacker::Feed(const char* data, size_t len) {
  Block& b = block_;
  if (!b.header_done) {
    const char* nul = static_cast<const char*>(std::memchr(data, 0, len));
    const size_t head = nul ? size_t(nul - data) : len;
    if (!b.header_overlong) {
      if (b.header.size() + head > kMaxHeader) {
        b.header_overlong = true;
        b.header.clear();
      } else {
        b.header.append(data, head);
      }
    }
    if (!nul) return true;
    b.header_done = true;
    if (b.header_overlong) {
      // No file name is that long; the block cannot be what it claims to be.
      Fail(UnpackFailure::kCorrupt);
      return false;
    }
    if (!StartFile()) return false;
    data += head + 1;
    len -= head + 1;
  }
  if (b.discard || len == 0) return true;
  b.content_length += len;
  if (b.write_failed) return true;
  if (!b.target->Write(data, len)) {
    b.write_failed = true;
    b.write_error = host_.LastErrorText();
  }
  return true;
}

bool Unpacker::StartFile() {
  Block& b = block_;
  if (b.header.empty()) {
    b.discard = true;
    return true;
  }
  const BlockHeaderItems items = ParseBlockHeader(b.header);
  if (!items.main_entry.empty()) result_.main_entry = items.main_entry;
  const std::string& name = items.name;
  b.date = items.date;
  if (IsUnsafeName(name, options_.is_lead)) {
    host_.ErrorBox(name + "<P><P>Unsafe file name in the package: not extracted!", options_.buttons,
                   options_.charset);
    Fail(UnpackFailure::kUnsafeName);
    return false;
  }
  b.target_path = destination_ + "\\" + name;
  if (open_.target && open_.path == b.target_path) {
    b.target = std::move(open_.target);  // the next block of the file just written
    return true;
  }
  if (!CloseOpenFile(true)) return false;
  bool created = false;
  b.target = host_.OpenTargetToAppend(b.target_path, created);
  if (created) host_.Progress(1, 0, 0, 0);  // one step per file, not per block
  if (!b.target) {
    b.write_failed = true;
    b.write_error = host_.LastErrorText();
  }
  return true;
}

bool Unpacker::FinishBlock() {
  Block& b = block_;
  if (!b.header_done || b.discard) return true;  // no NUL, or an empty header: skipped
  if (b.target && !b.write_failed) {
    // Closed (and dated) when another file starts or the volume ends.
    open_ = OpenFile{b.target_path, std::move(b.target), b.date, b.content_length};
    return true;
  }
  if (b.target) b.target->Close(0);
  b.target.reset();
  return ReportSaveError(b.target_path, b.write_error, b.content_length);
}

// Closes the file left open by the last block and gives it its date. When closing fails, the
// save error is reported if `report` is set (no other failure has been reported yet).
bool Unpacker::CloseOpenFile(bool report) {
  if (!open_.target) return true;
  const bool closed = open_.target->Close(open_.date);
  open_.target.reset();
  if (closed) return true;
  return report ? ReportSaveError(open_.path, host_.LastErrorText(), open_.content_length) : false;
}

// The setup must not go on with a file missing or cut short.
bool Unpacker::ReportSaveError(const std::string& path, const std::string& error, uint64_t length) {
  if (++state_.save_error_count == 1) {
    host_.ErrorBox(path + "<P><P>Unable to save Extracted File!<P><P>" + error +
                       "<P>  Data Size: <T>" + std::to_string(length) +
                       " Bytes<P>  File Size:  <T>" + std::to_string(host_.FileSize(path)) +
                       " Bytes<P>  Bytes Free: <T>" + std::to_string(host_.FreeBytes(path)) +
                       " Bytes",
                   options_.buttons, options_.charset);
  }
  Fail(UnpackFailure::kSaveError);
  return false;
}

// The agent is this very setup file cut after its descriptor strings, with the trailer marking
// it as an agent; the end offset's low half is cleared so the copy's trailer is found at its end.
void Unpacker::WriteAgentCopy(UnpackSource& src, const std::string& file,
                              const std::string& agent_name) {
  const std::string name = FileNamePart(agent_name, options_.is_lead);
  if (IsUnsafeName(name, options_.is_lead)) {
    // The name comes from the package (or an update's settings); a name the system would
    // trim or take for a device would put the agent somewhere other than where it is looked for.
    host_.ViewerLine(std::to_string(host_.ProcessId()) +
                     " Unsafe AU-Agent name, not written: " + name);
    return;
  }
  Trailer rec;
  ReadTrailer(src, &rec);
  rec.ThisIs_AutoUpdateProg = 1;
  rec.TrailerSize = int32_t(kTrailerSize);
  std::string image(size_t(descriptor_end_), '\0');
  if (!ReadExactAt(src, 0, image.data(), image.size())) return;
  if (image.size() >= kEndOffsetLowPos + 4) std::memset(image.data() + kEndOffsetLowPos, 0, 4);
  // A signed setup file's signature stays behind: the copy must not point at it.
  ClearCertificateTable(image);
  const std::string trailer = SerializeTrailer(rec);
  const std::string path = destination_ + "\\" + name;
  if (std::unique_ptr<UnpackTarget> t = host_.OpenTarget(path, false)) {
    const bool ok =
        t->Write(image.data(), image.size()) && t->Write(trailer.data(), trailer.size());
    if (t->Close(0) && ok) host_.CopyFileDate(file, path);
  }
  host_.ViewerLine(std::to_string(host_.ProcessId()) + " New AU-Agent: " + path);
}

}  // namespace

UnpackProcessState& ProcessUnpackState() {
  static UnpackProcessState state;
  return state;
}

UnpackResult UnpackPackage(UnpackHost& host, const std::string& source,
                           const std::string& destination, const std::string& agent_name,
                           const UnpackOptions& options, UnpackProcessState& state) {
  return Unpacker(host, destination, options, state).Run(source, agent_name);
}

}  // namespace velkor
