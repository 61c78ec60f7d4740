/*
 * Builds a setup package as a stub image, descriptor strings, a run of file blocks and a trailer,
 * over one volume or several. WritePackage checks the whole plan before it creates an output, then
 * BlockWriter cuts files into blocks, encodes them in batches and hands them in order to
 * VolumeSet, which starts new volumes and tracks their sizes. Trailers come last because they need
 * the block count and the number of volumes, and the outputs are committed after that.
 * WriteInternetPackage uses the same VolumeSet for a package without blocks, taking most of its
 * descriptor data from a finished setup file. Most helpers return an empty string for success and
 * a message otherwise.
 */
#include "package_writer.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "base/bar_list.h"
#include "base/text.h"
#include "code_page.h"
#include "compression.h"
#include "package/blocks.h"
#include "package/descriptor_strings.h"
#include "package/signature.h"
#include "package/volume_name.h"
#include "package_inspector.h"
#include "pending_files.h"
#include "scramble.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// Upper bound of a block's content: its length must fit the signed 32-bit block length with room
// to spare, and the stub holds a whole block in memory.
constexpr uint64_t kMaxBlockSize = 256u << 20;

// An empty file succeeds with an empty string. If the file cannot be opened, out is left as it
// was; otherwise its earlier content is replaced.
bool ReadWholeFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// An empty result means the value is acceptable. The bar would split the value into two items of
// its list, so it is refused here rather than escaped.
std::string FieldError(const std::string& field, const std::string& value) {
  if (value.find('|') != std::string::npos) return field + " must not contain '|'";
  if (value.find('\0') != std::string::npos) return field + " must not contain a NUL byte";
  return "";
}

// The name as the system compares names: ASCII letters without regard to case, the bytes of a
// double-byte character as they are.
std::string NameKey(const std::string& name, const PackagePlan& package) {
  // The test can be null, in which case each byte is treated as a character of its own.
  const LeadByteTest is_lead = LeadByteTestOf(package.code_page);
  std::string key = name;
  for (size_t i = 0; i < key.size(); ++i) {
    if (is_lead && is_lead(static_cast<unsigned char>(key[i]))) {
      // Together with the loop's own increment this steps over both bytes of the pair. The second
      // byte may have the value of a lowercase letter, and raising it would turn the character
      // into a different one. A lead byte at the very end just ends the loop.
      ++i;
      continue;
    }
    key[i] = UpperAsciiChar(key[i]);
  }
  return key;
}

// An empty engine setting matches no file, so such a package gets no start header and no
// reordering. The comparison uses the same key as the duplicate check, so both agree on which
// names are equal.
bool IsEngine(const std::string& name, const PackagePlan& package) {
  return !package.engine.empty() && NameKey(name, package) == NameKey(package.engine, package);
}

// Volume `number` of the package: the output itself first, unless a span launcher is.
fs::path VolumePath(const PackagePlan& package, int number) {
  // With span set, the output path belongs to the launcher, and volume 1 already takes a numbered
  // name from VolumeName. Without it, numbered names begin at volume 2.
  return number == 1 && !package.span ? package.output : VolumeName(package.output, number);
}

struct EncodedBlock {
  std::string bytes;  // length field + data
  bool failed = false;
};

// A null compressor means level 0 and always gives a stored block. The input is the block header,
// its NUL and the content, so it is never empty and a stored length is always below zero.
EncodedBlock EncodeBlock(BlockCompressor* compressor, const std::string& raw) {
  EncodedBlock e;
  std::optional<std::string> packed;
  if (compressor) {
    packed = compressor->Compress(raw);
    if (!packed) {
      e.failed = true;
      return e;
    }
  }
  // The sign of the length tells a reader which form follows. For 100 raw bytes, a packed size of
  // 60 is written as 60, while a packed size of 100 gains nothing and gives -100 followed by the
  // raw bytes. An encoded block is therefore never longer than its raw bytes plus 4, which
  // BlockWriter::WriteFile relies on when it sizes chunks.
  if (packed && packed->size() < raw.size()) {
    AppendLE32(e.bytes, static_cast<uint32_t>(packed->size()));
    e.bytes += *packed;
  } else {
    // Deflate did not shrink it (or level 0): a stored block, negative length.
    AppendLE32(e.bytes, static_cast<uint32_t>(-static_cast<int32_t>(raw.size())));
    e.bytes += raw;
  }
  return e;
}

// The volumes being written: bodies first, trailers once the whole set is known.
class VolumeSet {
 public:
  VolumeSet(PendingFiles& outputs, uint64_t volume_size)
      : outputs_(outputs), volume_size_(volume_size) {}

  // Starts a volume whose body begins with `prefix`; DataOffset is `data_offset`.
  bool Open(const fs::path& final_path, const std::string& prefix, int32_t data_offset, bool pe) {
    // The previous volume's stream has to be closed first, as one stream serves all volumes in
    // turn. Its entry stays in volumes_ for Finish.
    Close();
    const int index = outputs_.Create(final_path);
    if (index < 0) return false;
    out_.open(outputs_.temp(index), std::ios::binary | std::ios::app);
    out_.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    // The recorded size starts with the prefix, so that Fits and the trailer position count the
    // stub and its strings. Further volumes pass an empty prefix and start at 0.
    volumes_.push_back({index, prefix.size(), 0, data_offset, pe});
    return static_cast<bool>(out_);
  }

  // Why opening or writing `path` failed, with the system's reason.
  std::string WriteError(const fs::path& path) const {
    // A failed Create leaves its reason in outputs_, which is more exact than the system reason
    // and so comes first.
    return !outputs_.error().empty() ? outputs_.error()
                                     : "cannot write " + path.string() + ": " + SystemReason();
  }

  // Room for the trailer is held back here because Finish appends it without checking the limit. A
  // volume size of 0 means no limit. Needs at least one opened volume, since it looks at the last
  // one.
  bool Fits(uint64_t bytes) const {
    return volume_size_ == 0 || volumes_.back().size + bytes + kTrailerSize <= volume_size_;
  }

  // Writes to the volume opened last. The size must grow by exactly what was written, because
  // FinishVolume derives the trailer position, the end offset and the checksum position from it.
  bool Append(const std::string& bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    volumes_.back().size += bytes.size();
    ++volumes_.back().blocks;
    return static_cast<bool>(out_);
  }

  void Close() {
    if (out_.is_open()) out_.close();
  }

  // Appends every trailer, end offset and checksum. `span_launcher` marks volume 0 as the launcher.
  std::string Finish(const velkor::Trailer& common, bool span_launcher) {
    // The last body must be flushed and closed before FinishVolume opens the same file through a
    // stream of its own.
    Close();
    for (size_t i = 0; i < volumes_.size(); ++i) {
      // With a launcher and two volumes, index 0 gets the span flag, index 1 the multi-volume flag
      // and index 2 neither, which marks it as the last. Without a launcher, index 0 is an
      // ordinary volume.
      const bool launcher = span_launcher && i == 0;
      const bool more = !launcher && i + 1 < volumes_.size();
      if (auto e = FinishVolume(volumes_[i], VolumeTrailer(common, volumes_[i], launcher, more));
          !e.empty())
        return e;
    }
    return "";
  }

 private:
  struct Vol {
    int index;
    // Bytes of prefix and blocks written so far, without the trailer.
    uint64_t size;
    int blocks;
    int32_t data_offset;
    bool pe;
  };

  static velkor::Trailer VolumeTrailer(const velkor::Trailer& common, const Vol& v, bool launcher,
                                       bool more) {
    velkor::Trailer t = common;
    t.DataOffset = v.data_offset;
    // Both volume flags are cleared first, so what a volume says about its place in the set
    // depends only on the arguments and not on the shared trailer.
    t.Flags &= static_cast<uint8_t>(~(kFlagMultiVolume | kFlagSpanCd));
    if (launcher) {
      t.Flags |= kFlagSpanCd;
      // The launcher holds no blocks, so it must not announce the count that the real volumes
      // share.
      t.FilesCount = 0;
    } else if (more) {
      t.Flags |= kFlagMultiVolume;
    }
    return t;
  }

  // Trailer and end offset first, then the checksum over the finished bytes.
  std::string FinishVolume(const Vol& v, const velkor::Trailer& trailer) {
    const fs::path& path = outputs_.temp(v.index);
    // The trailer is counted in, so the end offset points just past it and not at its start.
    const uint64_t total = v.size + kTrailerSize;
    {
      // The inner scope closes this stream, which puts the trailer and the end offset on disk
      // before the checksum reads the file back through its path.
      std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(0, std::ios::end);
      const std::string bytes = velkor::SerializeTrailer(trailer);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (v.pe) {
        // The package length: readers find the trailer from it even with data appended.
        const std::string end = velkor::EncodeEndOffset(total);
        // This overwrites bytes inside the stub image at the front of the file, so it must happen
        // before the checksum is taken. Volumes without a PE image at the front have no such field
        // and skip it.
        f.seekp(kEndOffsetHigh);
        f.write(end.data(), static_cast<std::streamsize>(end.size()));
      }
      if (!f) return "cannot write " + path.string() + ": " + SystemReason();
    }
    const auto sum = ComputePackageChecksum(path, kTrailerSize);
    if (!sum) return "cannot read back " + path.string();
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes(4, '\0');
    PutLE32(bytes, 0, *sum);
    // The subtraction leads back to the start of the trailer, which is v.size, and the checksum
    // field lies at a fixed distance from there. Only these four bytes change after the sum has
    // been computed.
    f.seekp(static_cast<std::streamoff>(total - kTrailerSize + kChecksumOffsetInTrailer));
    f.write(bytes.data(), 4);
    if (!f) return "cannot write " + path.string() + ": " + SystemReason();
    return "";
  }

  PendingFiles& outputs_;
  uint64_t volume_size_;
  std::ofstream out_;
  std::vector<Vol> volumes_;
};

struct FilePlan {
  PackFile file;
  uint64_t size = 0;
  uint32_t date = 0;
  std::string first_header, header;  // the engine's first block carries "*"
};

bool CarriesPackage(std::string_view image) {
  // Without this check the subtraction in the next step would wrap around for an image shorter
  // than a trailer.
  if (image.size() < static_cast<size_t>(kTrailerSize)) return false;
  const velkor::Trailer t = velkor::ParseTrailer(image.substr(image.size() - kTrailerSize));
  return t.TrailerSize == kTrailerSize && t.HasMagic();
}

// Checks shared by both kinds of package. On success image holds the complete stub, which the
// callers then use as the start of the prefix.
std::string ValidateCommon(const fs::path& stub, const fs::path& output, std::string& image) {
  if (output.empty()) return "no output file given";
  if (stub.empty()) return "no stub image given";
  std::error_code ec;
  if (!fs::is_regular_file(stub, ec)) return "stub image not found: " + stub.string();
  if (!ReadWholeFile(stub, image))
    return "cannot read stub image " + stub.string() + ": " + SystemReason();
  // A stub that already ends in a trailer would put a second package behind the first one.
  if (CarriesPackage(image)) return "stub image already carries a package: " + stub.string();
  // The image size becomes DataOffset, a signed 32-bit field. This limit is what makes the later
  // casts to int32_t lossless.
  if (image.size() > 0x7FFFFFFF) return "stub image too large: " + stub.string();
  // A bare file name has an empty parent path, which is no directory to test, so the current
  // folder stands in for it.
  const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) return "output folder does not exist: " + folder.string();
  return "";
}

// The plan's settings and the texts that go into bar lists.
std::string CheckPackageSettings(const PackagePlan& package) {
  if (package.level < 0 || package.level > 12) return "compression level must be 0 to 12";
  if (package.block_size == 0 || package.block_size > kMaxBlockSize)
    return "block size must be 1 to " + std::to_string(kMaxBlockSize) + " bytes";
  for (const auto& [field, value] :
       {std::pair<std::string, std::string>{"InfoUrl", package.info_url},
        {"InfoFileName", package.info_file_name},
        {"AgentExeName", package.agent_exe_name},
        {"EngineArgs", package.engine_args}})
    if (auto e = FieldError(field, value); !e.empty()) return e;
  // The star is the mark that sets the engine's first block header apart, so it cannot also be
  // part of the arguments carried there.
  if (package.engine_args.find('*') != std::string::npos) return "EngineArgs must not contain '*'";
  if (!package.agent_exe_name.empty())
    if (auto e = CheckFileName(package.agent_exe_name, LeadByteTestOf(package.code_page));
        !e.empty())
      return "AgentExeName: " + e;
  if (!IsSupportedCodePage(package.code_page))
    return "code page " + std::to_string(package.code_page) +
           " is not supported (supported: " + SupportedCodePagesText() + ")";
  if (package.has_agent && package.agent_exe_name.empty()) return "HasAgent needs AgentExeName";
  if (package.internet_info) {
    const InternetInfoFields& ii = *package.internet_info;
    for (const auto& [field, value] :
         {std::pair<std::string, std::string>{"SetupUrl", ii.setup_url},
          {"SetupFileName", ii.setup_file_name},
          {"SetupToken", ii.setup_token},
          {"SetupSize", ii.setup_size}})
      if (auto e = FieldError(field, value); !e.empty()) return e;
  }
  return "";
}

// One file's plan: its size, its date and its block headers.
std::string PlanFile(const PackFile& f, const PackagePlan& package, FilePlan& plan) {
  std::error_code ec;
  if (!fs::is_regular_file(f.source, ec)) return "file not found: " + f.source.string();
  plan.file = f;
  plan.size = fs::file_size(f.source, ec);
  if (ec) return "cannot read " + f.source.string() + ": " + ec.message();
  // A date given in the plan wins over the one derived from the source file.
  plan.date = f.date ? *f.date : DosDateTimeOfFile(f.source, package.source_date_epoch);
  plan.header = velkor::ComposeBlockHeader(f.name, plan.date);
  plan.first_header = IsEngine(f.name, package)
                          ? velkor::ComposeStartBlockHeader(f.name, package.engine_args, plan.date)
                          : plan.header;
  // The header's separator is one the name does not hold; a name holding every candidate
  // could not be read back.
  if (velkor::ParseBlockHeader(plan.first_header).name != f.name)
    return "'" + f.name + "' cannot be written as a block header";
  return "";
}

// Files: flat names, no duplicates (the stub would append them into one file), engine first.
std::string PlanFiles(const PackagePlan& package, std::vector<FilePlan>& plans) {
  std::set<std::string> seen;
  bool engine_found = package.engine.empty();
  for (const PackFile& f : package.files) {
    if (auto e = CheckFileName(f.name, LeadByteTestOf(package.code_page)); !e.empty()) return e;
    // Names that differ only in ASCII case count as the same file, so "Setup.exe" and "SETUP.EXE"
    // are refused together.
    if (!seen.insert(NameKey(f.name, package)).second) return "file named twice: " + f.name;
    FilePlan plan;
    if (auto e = PlanFile(f, package, plan); !e.empty()) return e;
    if (IsEngine(f.name, package)) {
      engine_found = true;
      // The engine moves to the front while the other files keep the order of the plan. Duplicates
      // are already refused, so at most one file takes this path. Block order follows this list,
      // which makes the engine's block the first in the package.
      plans.insert(plans.begin(), std::move(plan));
    } else {
      plans.push_back(std::move(plan));
    }
  }
  if (!engine_found) return "engine " + package.engine + " is not one of the package's files";
  return "";
}

// Descriptor string 4 is written for a key or a product version.
bool HasSecurityString(const PackagePlan& package, const std::string& key_text) {
  // A code page other than the default also calls for the string. PackagePrefix and the descriptor
  // count in the trailer both depend on this answer, so they must keep using the same test.
  return !key_text.empty() || package.product_version.has_value() ||
         package.code_page != kDefaultCodePage;
}

// The stub image followed by the descriptor strings.
std::string PackagePrefix(const std::string& image, const PackagePlan& package,
                          const std::string& key_text, const std::string& languages,
                          std::mt19937& rng) {
  std::string prefix = image;
  velkor::AppendDescriptorString(prefix, languages);
  // This string and the internet string below scramble their tokens with the same generator, so
  // the order of the two calls is part of what a given seed produces.
  velkor::AppendDescriptorString(prefix, BuildPackageInfo(package, rng));
  if (package.internet_info) {
    const InternetInfoFields& ii = *package.internet_info;
    velkor::InternetInfoItems items;
    items.setup_url = ii.setup_url;
    items.setup_file_name = ii.setup_file_name;
    items.always_download = ii.always_download;
    items.setup_token = ii.setup_token.empty() ? "" : ScrambleToken(ii.setup_token, rng);
    items.setup_size = ii.setup_size;
    velkor::AppendDescriptorString(prefix, velkor::ComposeInternetInfo(items));
  } else if (HasSecurityString(package, key_text)) {
    // Strings are positional: an empty internet string before the key.
    velkor::AppendDescriptorString(prefix, "");
  }
  if (HasSecurityString(package, key_text)) {
    std::string security = velkor::BuildSecurityInfo(key_text, "");
    // The product version item is written, possibly empty, whenever a code page follows, as items
    // are found by position. Version 7 with the default page adds "7|", version 7 with page 932
    // adds "7|932|", and page 932 alone adds "|932|".
    if (package.product_version || package.code_page != kDefaultCodePage)
      security += (package.product_version ? std::to_string(*package.product_version) : "") + "|";
    if (package.code_page != kDefaultCodePage) security += std::to_string(package.code_page) + "|";
    velkor::AppendDescriptorString(prefix, security);
  }
  return prefix;
}

// The trailer fields every volume shares; FilesCount is filled in once the blocks are written.
velkor::Trailer CommonTrailer(const PackagePlan& package, bool has_security,
                              const std::vector<FilePlan>& plans, uint64_t prefix_size) {
  std::vector<uint64_t> sizes;
  for (const auto& p : plans) sizes.push_back(p.size);
  // The agent copy is the stub with its strings and a trailer but no blocks, so its size is known
  // as soon as the prefix is built.
  if (package.has_agent) sizes.push_back(prefix_size + kTrailerSize);  // the agent copy
  velkor::Trailer t = velkor::NewTrailer();
  // Must match the number of strings PackagePrefix appended: two are always there, the internet
  // string makes three, and a security string makes four even when the internet string is empty.
  t.DescriptorCount = has_security ? 4 : package.internet_info ? 3 : 2;
  t.SpaceTable = ComputeSpaceTable(sizes);
  t.Flags = static_cast<uint8_t>((package.confirm_temp_drive ? kFlagConfirmTempDrive : 0) |
                                 (package.show_activity_bar ? kFlagShowActivityBar : 0) |
                                 (package.trace_log ? kFlagTraceLog : 0));
  t.HasAgent = package.has_agent ? 1 : 0;
  return t;
}

// Splits files into blocks, compresses a batch of them at a time on every core and appends them
// in order, moving on to the next volume when one is full; memory stays bounded by the batch.
class BlockWriter {
 public:
  BlockWriter(const PackagePlan& package, VolumeSet& volumes, uint64_t total)
      : package_(package),
        volumes_(volumes),
        total_(total),
        threads_(package.threads ? package.threads
                                 : std::max(1u, std::thread::hardware_concurrency())) {}

  // Queues the blocks of one file. Some may still be waiting in the batch on return, so the caller
  // has to call Flush after the last file.
  std::string WriteFile(const FilePlan& plan) {
    uint64_t chunk = package_.block_size;
    if (package_.volume_size) {
      // A stored block of this file must fit an empty further volume.
      const uint64_t overhead = kTrailerSize + 4 + plan.first_header.size() + 1;
      if (package_.volume_size <= overhead)
        return "volume size " + std::to_string(package_.volume_size) +
               " is too small for a block of " + plan.file.name;
      chunk = std::min(chunk, package_.volume_size - overhead);
    }
    std::ifstream in(plan.file.source, std::ios::binary);
    if (!in) return "cannot read " + plan.file.source.string() + ": " + SystemReason();
    uint64_t left = plan.size;
    bool first = true;
    // The body runs at least once, so an empty file still gets one block with a header and no
    // content. A file of 25 bytes with a chunk of 10 gives blocks of 10, 10 and 5 bytes.
    do {
      const size_t n = static_cast<size_t>(std::min(left, chunk));
      std::string raw = (first ? plan.first_header : plan.header) + '\0';
      const size_t at = raw.size();
      raw.resize(at + n);
      in.read(raw.data() + at, static_cast<std::streamsize>(n));
      // The size was taken during planning, so a file that has become shorter since then is
      // noticed here and does not end up padded with zero bytes.
      if (static_cast<size_t>(in.gcount()) != n)
        return "file changed while reading: " + plan.file.source.string();
      left -= n;
      done_ += n;
      if (package_.progress) package_.progress(done_, total_);
      first = false;
      batch_.push_back(std::move(raw));
      // With 8 threads a batch is encoded once it holds 32 blocks. The product of this count and
      // the block size is what decides peak memory.
      if (batch_.size() >= 4 * threads_)
        if (auto e = Flush(); !e.empty()) return e;
    } while (left > 0);
    return "";
  }

  // Encodes in parallel but appends from the calling thread only, so VolumeSet needs no locking.
  // An empty batch does nothing.
  std::string Flush() {
    const std::vector<EncodedBlock> encoded = EncodeBatch();
    for (const EncodedBlock& e : encoded)
      if (auto error = Append(e); !error.empty()) return error;
    batch_.clear();
    return "";
  }

  int blocks() const { return blocks_; }

 private:
  std::vector<EncodedBlock> EncodeBatch() const {
    std::vector<EncodedBlock> encoded(batch_.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
      // Each worker has its own compressor, so none is shared between threads.
      std::unique_ptr<BlockCompressor> compressor;
      if (package_.level > 0) compressor = std::make_unique<BlockCompressor>(package_.level);
      // The atomic counter hands every index to exactly one worker, which writes only its own
      // slot. Results therefore stay in batch order whichever thread finishes first.
      for (size_t i; (i = next++) < batch_.size();)
        encoded[i] = EncodeBlock(compressor.get(), batch_[i]);
    };
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread works too. With 8 threads and 3 blocks, two
    // extra threads are started.
    for (unsigned t = 1; t < std::min<size_t>(threads_, batch_.size()); ++t)
      pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return encoded;
  }

  std::string Append(const EncodedBlock& e) {
    if (e.failed) return "compression failed";
    // A block is never divided between volumes; one that does not fit moves to the next volume as
    // a whole. The new volume needs no second check, as WriteFile limited the chunk to what an
    // empty one can hold.
    if (!volumes_.Fits(e.bytes.size())) {
      ++volume_number_;
      if (!volumes_.Open(VolumePath(package_, volume_number_), "", 0, false))
        return volumes_.WriteError(VolumePath(package_, volume_number_));
    }
    if (!volumes_.Append(e.bytes)) return volumes_.WriteError(VolumePath(package_, volume_number_));
    ++blocks_;
    return "";
  }

  const PackagePlan& package_;
  VolumeSet& volumes_;
  const uint64_t total_;
  uint64_t done_ = 0;
  const unsigned threads_;
  std::vector<std::string> batch_;
  // Starts at 1 because WritePackage has already opened volume 1 by the time blocks arrive.
  int volume_number_ = 1;
  // Counts blocks and not files, so a file cut into three adds three. The number is complete only
  // after the last Flush.
  int blocks_ = 0;
};

}  // namespace

std::string CheckFileName(const std::string& name, LeadByteTest is_lead) {
  if (name.empty()) return "empty file name";
  // A double-byte character's second byte may be a "\\" or "|" and is still no separator.
  const std::string chars = is_lead ? WithoutTrailBytes(name, is_lead) : name;
  if (chars.find_first_of("/\\:") != std::string::npos)
    return "'" + name + "' has a folder part; the stub creates no folders";
  if (name == "." || name == "..") return "'" + name + "' is not a file name";
  if (chars.find_first_of("*|\"<>?") != std::string::npos)
    return "'" + name + "' contains a character not allowed in file names";
  for (unsigned char c : name)
    if (c < 32) return "'" + name + "' contains a control character";
  return "";
}

// On failure returns an empty string and sets error if it is given, while an empty list is valid
// and gives "*". Callers can tell the two apart by either sign.
std::string BuildLanguageTable(const std::vector<LanguageEntry>& languages, std::string* error) {
  if (languages.empty()) return "*";  // a one-character table holds no entry
  // Each entry is a bar list with a separator of its own that none of its texts contain; the
  // table's separator must then occur in no entry. "|" appears in button caption lists, so both
  // are chosen from candidates.
  static const std::string kCandidates = "|~^!@#$&`%";
  std::vector<std::string> entries;
  std::string all;
  for (const LanguageEntry& lang : languages) {
    std::string content = lang.name;
    for (const auto& [k, v] : lang.texts) content += k + "=" + v;
    if (content.find('\0') != std::string::npos) {
      if (error) *error = "language " + lang.name + ": texts must not contain a NUL byte";
      return "";
    }
    char sep = 0;
    // The bar is left out here to keep it free for the table itself.
    for (char c : kCandidates.substr(1))
      if (content.find(c) == std::string::npos) {
        sep = c;
        break;
      }
    if (!sep) {
      if (error) *error = "language " + lang.name + ": its texts use every separator character";
      return "";
    }
    std::string entry(1, sep);
    entry += lang.name + sep;
    for (const auto& [k, v] : lang.texts) entry += k + "=" + v + sep;
    entries.push_back(entry);
    all += entry;
  }
  // An entry for "en" with the text Ok=Yes is "~en~Ok=Yes~", and the table becomes
  // "|~en~Ok=Yes~|". If the text is "A|B" instead, both the bar and "~" occur in the entries, so
  // the table falls through to "^".
  for (char c : kCandidates) {
    if (all.find(c) != std::string::npos) continue;
    std::string table(1, c);
    for (const auto& e : entries) table += e + c;
    return table;
  }
  if (error) *error = "the language texts use every separator character";
  return "";
}

std::string LoadPublicKeyText(const fs::path& file, std::string* key_text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read public key file " + file.string() + ": " + SystemReason();
  // One byte more than the limit is requested, so an oversized file shows up as a longer text
  // without being read in full.
  std::string text(velkor::kMaxSignatureFileSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  const std::string trimmed = Trim(text);
  velkor::P256PublicKey key;
  // The parsed key is used only as a check. What goes into the package is the trimmed text, and
  // key_text is not touched when the check fails.
  if (text.size() > velkor::kMaxSignatureFileSize || !velkor::ParsePublicKeyText(trimmed, &key))
    return file.string() + " is not a public key written by velkor-pack keygen";
  *key_text = trimmed;
  return "";
}

std::string BuildPackageInfo(const PackagePlan& package, std::mt19937& rng) {
  velkor::PackageInfoItems items;
  items.info_url = package.info_url;
  items.info_file_name = package.info_file_name;
  items.agent_exe_name = package.agent_exe_name;
  items.package_token =
      package.package_token.empty() ? "" : ScrambleToken(package.package_token, rng);
  items.run_hidden = package.run_hidden;
  return velkor::ComposePackageInfo(items);
}

std::array<uint32_t, kSpaceEntries> ComputeSpaceTable(const std::vector<uint64_t>& sizes) {
  std::array<uint32_t, kSpaceEntries> table{};
  for (int i = 0; i < kSpaceEntries; ++i) {
    // Entry 0 serves drives whose cluster size is unknown: assume the largest cluster.
    const uint64_t cluster = 256ull << (i == 0 ? 8 : i);
    uint64_t total = 0;
    // Each file is rounded up by itself, since files do not share clusters. An empty file adds
    // nothing.
    for (uint64_t s : sizes) total += (s + cluster - 1) / cluster * cluster;
    table[i] =
        static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));  // saturate, never wrap
  }
  return table;
}

fs::path VolumeName(const fs::path& base, int number) {
  return velkor::VolumeFileName(base.string(), number);
}

PackResult WritePackage(const PackagePlan& package) {
  PackResult result;
  auto fail = [&](std::string why) {
    result.error = std::move(why);
    result.written.clear();
    return result;
  };
  std::string image;
  if (auto e = ValidateCommon(package.stub, package.output, image); !e.empty()) return fail(e);
  if (auto e = CheckPackageSettings(package); !e.empty()) return fail(e);
  std::vector<FilePlan> plans;
  if (auto e = PlanFiles(package, plans); !e.empty()) return fail(e);
  std::string key_text;
  if (!package.public_key.empty())
    if (auto e = LoadPublicKeyText(package.public_key, &key_text); !e.empty()) return fail(e);
  std::string error;
  const std::string languages = BuildLanguageTable(package.languages, &error);
  if (!error.empty()) return fail(error);

  // The plan's seed is the generator's only input, so equal plans draw the same sequence for their
  // tokens.
  std::mt19937 rng(package.seed);
  const std::string prefix = PackagePrefix(image, package, key_text, languages, rng);
  velkor::Trailer common =
      CommonTrailer(package, HasSecurityString(package, key_text), plans, prefix.size());
  // Only the prefix is tested here. If the first block does not fit behind it, volume 1 simply
  // ends there and the block goes to volume 2.
  if (package.volume_size && prefix.size() + kTrailerSize > package.volume_size)
    return fail("volume size " + std::to_string(package.volume_size) +
                " is too small: the stub image and descriptor strings alone need " +
                std::to_string(prefix.size() + kTrailerSize) + " bytes");

  PendingFiles outputs;
  VolumeSet volumes(outputs, package.volume_size);
  const auto data_offset = static_cast<int32_t>(image.size());
  const bool pe = velkor::IsPEImageHead(image);
  // The launcher has to be opened before volume 1, because Finish takes index 0 as the launcher.
  // Both get the full prefix, and blocks go to the volume opened last.
  if (package.span && !volumes.Open(package.output, prefix, data_offset, pe))
    return fail(volumes.WriteError(package.output));
  if (!volumes.Open(VolumePath(package, 1), prefix, data_offset, pe))
    return fail(volumes.WriteError(VolumePath(package, 1)));
  uint64_t total = 0;
  for (const FilePlan& plan : plans) total += plan.size;
  BlockWriter blocks(package, volumes, total);
  for (const FilePlan& plan : plans)
    if (auto e = blocks.WriteFile(plan); !e.empty()) return fail(e);
  // Writes the last, partly filled batch. Without it the blocks still queued would be missing from
  // both the volumes and the count read next.
  if (auto e = blocks.Flush(); !e.empty()) return fail(e);

  result.file_blocks = blocks.blocks();
  common.FilesCount = result.file_blocks;
  if (auto e = volumes.Finish(common, package.span); !e.empty()) return fail(e);
  // The volumes were written under temporary paths until now, so Commit must wait until every
  // trailer and checksum is in place.
  if (auto e = outputs.Commit(); !e.empty()) return fail(e);
  for (size_t i = 0; i < outputs.size(); ++i) result.written.push_back(outputs.final_path(i));
  return result;
}

namespace {

// The real setup file must be one whole file of a package that an internet stub can stand for.
std::string CheckRealSetup(const DescriptorRead& real) {
  if (real.trailer.Flags & (kFlagMultiVolume | kFlagSpanCd))
    return "real setup file is a multi-volume or span set; the download is one file";
  if (real.trailer.InternetPackage) return "real setup file is itself an internet package";
  // The count is tested first, so string 3 is parsed only if it was read. InternetInfoFor and
  // WriteInternetPackage use the first three strings without checking again and depend on this.
  if (real.strings_read < 3 || velkor::ParseInternetInfo(real.strings[2]).setup_token.empty())
    return "real setup file carries no SetupToken; write it with [Internet] SetupToken";
  return "";
}

int RealCodePage(const DescriptorRead& real) {
  return CodePageOfSecurityInfo(real.strings_read >= 4 ? real.strings[3] : "");
}

// Descriptor string 3 of the internet package; "" or the problem with the address or name.
std::string InternetInfoFor(const InternetPackagePlan& package, const DescriptorRead& real,
                            velkor::InternetInfoItems& items) {
  std::string url = package.setup_url;
  while (!url.empty() && url.back() == '/') url.pop_back();  // the stub adds "/" itself
  if (url.empty()) return "no setup address given";
  const std::string utf8_name = package.setup_file_name.empty()
                                    ? package.real_setup.filename().string()
                                    : package.setup_file_name;
  // The stub writes the download under this name: in the real file's code page, like its names.
  const int code_page = RealCodePage(real);
  std::string name;
  // The name is converted before it is checked, because CheckFileName works on bytes of the target
  // code page and needs that page's lead byte test.
  if (auto e = NameToCodePage(utf8_name, code_page, &name); !e.empty())
    return "SetupFileName: " + e;
  if (auto e = CheckFileName(name, LeadByteTestOf(code_page)); !e.empty())
    return "SetupFileName: " + e;
  if (auto e = FieldError("SetupUrl", url); !e.empty()) return e;
  items.setup_url = url;
  items.setup_file_name = name;
  items.always_download = package.always_download;
  // The token is passed on as the real file's string holds it and is not scrambled a second time,
  // unlike in PackagePrefix.
  items.setup_token = velkor::ParseInternetInfo(real.strings[2]).setup_token;
  items.setup_size = std::to_string(real.file_size);
  return "";
}

// The key the internet package carries: the one given, else the real file's; "" or the problem.
std::string InternetKeyText(const InternetPackagePlan& package, const DescriptorRead& real,
                            std::string& key_text) {
  // The real file's key is only the default; a key file given in the plan replaces it, and an
  // unusable one is an error and not a reason to fall back.
  key_text = BarListItem(real.strings[3], velkor::kSecurityItemPublisherKey, "");
  if (!package.public_key.empty())
    if (auto e = LoadPublicKeyText(package.public_key, &key_text); !e.empty()) return e;
  // The digest is parsed only to check its form. WriteInternetPackage stores the text itself.
  velkor::Sha256Digest digest;
  if (!package.setup_hash_text.empty() &&
      !velkor::ParseSha256Text(package.setup_hash_text, &digest))
    return "setup digest is not of the form sha256:<64 hex digits>";
  return "";
}

velkor::Trailer InternetTrailer(const InternetPackagePlan& package, const DescriptorRead& real,
                                bool security, uint64_t prefix_size) {
  velkor::Trailer t = velkor::NewTrailer();
  t.DescriptorCount = security ? 4 : 3;
  // Only these three settings carry over. The real file's volume flags describe its own layout and
  // are left behind.
  t.Flags = real.trailer.Flags & (kFlagConfirmTempDrive | kFlagShowActivityBar | kFlagTraceLog);
  t.InternetPackage = 1;
  t.AskBeforeDownload = package.ask_before_download ? 1 : 0;
  t.HasAgent = real.trailer.HasAgent;
  // The package has no files to unpack, so the agent copy is the only thing that needs disk space.
  if (t.HasAgent) t.SpaceTable = ComputeSpaceTable({prefix_size + kTrailerSize});
  return t;
}

}  // namespace

PackResult WriteInternetPackage(const InternetPackagePlan& package) {
  PackResult result;
  auto fail = [&](std::string why) {
    result.error = std::move(why);
    return result;
  };
  std::string image;
  if (auto e = ValidateCommon(package.stub, package.output, image); !e.empty()) return fail(e);
  std::string error;
  const auto real = ReadDescriptor(package.real_setup, &error);
  if (!real) return fail("real setup file: " + error);
  if (auto e = CheckRealSetup(*real); !e.empty()) return fail(e);
  velkor::InternetInfoItems internet;
  if (auto e = InternetInfoFor(package, *real, internet); !e.empty()) return fail(e);
  std::string key_text;
  if (auto e = InternetKeyText(package, *real, key_text); !e.empty()) return fail(e);

  // Language texts, package info and agent settings come from the real file: the internet stub is
  // the same product's front end, and carries its key.
  std::string prefix = image;
  velkor::AppendDescriptorString(prefix, real->strings[0]);
  velkor::AppendDescriptorString(prefix, real->strings[1]);
  velkor::AppendDescriptorString(prefix, velkor::ComposeInternetInfo(internet));
  const int code_page = RealCodePage(*real);
  const bool security =
      !key_text.empty() || !package.setup_hash_text.empty() || code_page != kDefaultCodePage;
  if (security) {
    std::string info = velkor::BuildSecurityInfo(key_text, package.setup_hash_text);
    // The leading bar leaves the product version empty, which gives the same "|932|" ending that
    // PackagePrefix writes for page 932 without a version.
    if (code_page != kDefaultCodePage) info += "|" + std::to_string(code_page) + "|";
    velkor::AppendDescriptorString(prefix, info);
  }
  const velkor::Trailer t = InternetTrailer(package, *real, security, prefix.size());

  PendingFiles outputs;
  // A volume size of 0 sets no limit, and as no block is ever appended, the output is the prefix
  // followed directly by its trailer.
  VolumeSet volumes(outputs, 0);
  if (!volumes.Open(package.output, prefix, static_cast<int32_t>(image.size()),
                    velkor::IsPEImageHead(image)))
    return fail(volumes.WriteError(package.output));
  if (auto e = volumes.Finish(t, false); !e.empty()) return fail(e);
  if (auto e = outputs.Commit(); !e.empty()) return fail(e);
  result.written.push_back(package.output);
  return result;
}

}  // namespace velkor::pack
