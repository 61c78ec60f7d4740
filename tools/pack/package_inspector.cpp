/*
 * Reads a package back from disk, volume by volume, and prints what it found as text or JSON.
 * InspectPackage reads the first descriptor, fixes the code page for names, then runs
 * InspectVolume on one volume after another; that checks the checksum and walks the blocks,
 * decoding them and passing their content to the caller's sink. All findings gather in one
 * PackageReport, with problems for what is broken and notes for what is only unusual. FormatReport
 * and FormatReportJson just read that report, so they come after the inspection.
 */
#include "package_inspector.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <sstream>

#include "base/bar_list.h"
#include "base/text.h"
#include "code_page.h"
#include "compression.h"
#include "package/block_inflate.h"
#include "package/blocks.h"
#include "package/descriptor_strings.h"
#include "package/package_reader.h"
#include "package/read_only_file.h"
#include "package/signature.h"
#include "package/volume_name.h"
#include "package_writer.h"
#include "scramble.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// Longest header we keep from a block; a real one is a name and a date.
constexpr size_t kMaxHeader = 65536;

// The offset is tested before the cast, since a value above INT64_MAX would turn negative as a
// signed position. `out` is resized and zero-filled even when the read fails, so callers must look
// at the result before using it.
bool ReadAt(PositionedReader& in, uint64_t offset, size_t count, std::string& out) {
  out.assign(count, '\0');
  return offset <= static_cast<uint64_t>(INT64_MAX) &&
         ReadExactAt(in, static_cast<int64_t>(offset), out.data(), count);
}

std::string Hex32(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::string At(uint64_t offset) { return std::to_string(offset); }

// The fast way for a compressed block within the whole-block bound, as the unpacker takes it:
// read whole, inflated in one piece and handed to `sink` at once. False, with nothing handed on,
// when it does not fit or does not inflate cleanly to its last byte: the streaming way then
// decodes it and names the problem.
template <typename Sink>
bool InflateWhole(PositionedReader& in, uint64_t at, uint64_t size, Sink& sink) {
  struct Buffers {
    velkor::WholeBlockInflater inflater;
    std::unique_ptr<unsigned char[]> out{new unsigned char[velkor::kWholeBlockBound]};
    std::string in;
  };
  // Kept per thread and reused from block to block, so the large output area is allocated once.
  // The sink receives a view into it, which holds only until the next call on the same thread.
  thread_local Buffers buffers;
  if (size > velkor::kWholeBlockBound || !ReadAt(in, at, size_t(size), buffers.in)) return false;
  size_t produced = 0, used = 0;
  // `used` must equal the input size: a stream that ends early leaves bytes over, and such a block
  // is left to the streaming way. The sink runs only after this test, so the second attempt never
  // delivers content twice.
  if (!buffers.inflater.Inflate(reinterpret_cast<const unsigned char*>(buffers.in.data()),
                                buffers.in.size(), buffers.out.get(), velkor::kWholeBlockBound,
                                &produced, &used) ||
      used != buffers.in.size())
    return false;
  sink(std::string_view(reinterpret_cast<const char*>(buffers.out.get()), produced));
  return true;
}

// Decodes one file block: its header, then its content for `content`, piece by piece. False
// (with the problem reported) when it does not inflate.
bool DecodeBlock(PositionedReader& in, const velkor::BlockSpan& span, const std::string& where,
                 BlockInfo& b, PackageReport& report, const ContentSink& content) {
  // The header is the text before the first zero byte of the decoded data; the rest is content.
  // Since the data may arrive in pieces, `in_header` carries the state from one call of the sink
  // to the next, and `parsed` keeps the header from being split into its items twice.
  StreamInflater inflater;
  bool in_header = true, header_too_long = false, parsed = false;
  // Names are converted with the report's code page, so that must be set before the first block is
  // decoded; InspectPackage sees to it.
  auto parse = [&] {
    const velkor::BlockHeaderItems items = velkor::ParseBlockHeader(b.header);
    b.name = NameFromCodePage(items.name, report.code_page);
    b.main_entry = NameFromCodePage(items.main_entry, report.code_page);
    b.date = items.date;
    parsed = true;
  };
  // Takes the decoded bytes in order. If "ab" arrives first and then "c", a zero byte and "xy",
  // the header becomes "abc" and "xy" is the first content, with a content size of 2.
  auto sink = [&](std::string_view out) {
    if (in_header) {
      const size_t zero = out.find('\0');
      const std::string_view head = out.substr(0, zero);
      // A piece that would take the header past kMaxHeader is dropped, so a block without a zero
      // byte cannot fill the memory. The search for the zero goes on, and the problem is reported
      // after the loop.
      if (b.header.size() + head.size() > kMaxHeader)
        header_too_long = true;
      else
        b.header.append(head);
      if (zero == std::string_view::npos) return;
      in_header = false;
      out.remove_prefix(zero + 1);
    }
    // Done before any content is passed on, so the receiver already finds the name and date in
    // `b`.
    if (!parsed) parse();
    b.content_size += out.size();
    // Content behind an empty header is counted but not handed on, because there is no file it
    // would belong to.
    if (content && !b.header.empty() && !out.empty()) content(b, out);
  };
  uint64_t left = b.data_size, at = static_cast<uint64_t>(span.data);
  bool ok = true;
  // Only a compressed block tries the whole-block way. On success `left` becomes 0 and the loop
  // below does nothing.
  const bool whole = span.compressed && InflateWhole(in, at, left, sink);
  if (whole) left = 0;
  while (left > 0 && ok) {
    std::string piece;
    // Pieces of at most 64 KiB keep memory use flat whatever the block's size: 150000 bytes are
    // read as 65536, 65536 and 18928.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, 65536));
    if (!ReadAt(in, at, n, piece)) {
      ok = false;
      break;
    }
    if (span.compressed)
      ok = inflater.Feed(piece, sink);
    else
      sink(piece);
    left -= n;
    at += n;
  }
  // The input can run out before the compressed stream has reached its end, and no single Feed
  // would show that. A block decoded whole is exempt, because `inflater` was never fed.
  if (span.compressed && ok && !whole && !inflater.finished()) ok = false;
  if (!ok) {
    report.problems.push_back(where + ": block at " + At(b.offset) + " does not inflate" +
                              (inflater.error().empty() ? "" : ": " + inflater.error()));
    return false;
  }
  if (header_too_long) report.problems.push_back(where + ": block header too long");
  if (in_header) b.header.clear();  // no byte 0: the stub skips the block
  if (!b.header.empty() && !parsed) parse();
  return true;
}

// Walks the blocks of one volume as the unpacker does, from DataOffset to the trailer. In the
// first volume the first `skip` blocks are the descriptor strings.
void WalkVolume(PositionedReader& in, const DescriptorRead& d, int skip, VolumeReport& vol,
                PackageReport& report, const ContentSink& content) {
  const std::string where = vol.path.filename().string();
  // Remembers how the latest length read went. The walk's result alone does not tell apart the two
  // messages for kCorrupt further down.
  bool length_read = false;
  auto read_length = [&](int64_t offset, int32_t* stored) {
    std::string bytes;
    length_read = ReadAt(in, static_cast<uint64_t>(offset), 4, bytes);
    // The length is kept signed, because its sign matters: the reports show a block as deflated
    // when it is above zero and as stored otherwise.
    if (length_read) *stored = static_cast<int32_t>(GetLE32(bytes, 0));
    return length_read;
  };
  int index = 0;
  auto visit = [&](const velkor::BlockSpan& span) {
    // With `skip` at 2, the first two spans return here at once and the third is the first to be
    // decoded.
    if (++index <= skip) return true;
    BlockInfo b;
    b.offset = static_cast<uint64_t>(span.offset);
    b.length = span.stored_length;
    b.data_size = static_cast<uint64_t>(span.length);
    // A block that does not decode is left out of the volume's list. DecodeBlock has already
    // reported why, and false asks the walk to stop.
    if (!DecodeBlock(in, span, where, b, report, content)) return false;
    // A block without a header is still listed in the volume but not counted as a file block; that
    // count is later compared with FilesCount.
    if (!b.header.empty()) {
      // Each start entry found replaces the one before, so the last one in the package remains.
      if (!b.main_entry.empty()) report.main_entry = b.main_entry;
      if (b.name.find_first_of("\\/:") != std::string::npos)
        report.notes.push_back(where + ": '" + b.name +
                               "' names a folder; the stub writes it only when that folder exists");
      ++report.file_blocks;
    }
    vol.blocks.push_back(std::move(b));
    return true;
  };
  const velkor::BlockWalkResult walk =
      velkor::WalkBlocks(static_cast<uint32_t>(d.trailer.DataOffset), static_cast<int64_t>(d.end),
                         d.trailer.TrailerSize, read_length, visit);
  // A walk may end normally and still stop short of the trailer, so its end position is compared
  // too.
  const auto position = static_cast<uint64_t>(walk.position);
  if (walk.end == velkor::BlockWalkEnd::kCorrupt)
    report.problems.push_back(
        where + ": block at " + At(position) +
        (length_read ? " is longer than the rest of the file" : " runs into the trailer"));
  else if (walk.end == velkor::BlockWalkEnd::kDone && position != d.trailer_pos)
    report.problems.push_back(where + ": the last block ends at " + At(position) +
                              ", the trailer starts at " + At(d.trailer_pos));
}

// Computes a volume's checksum and records whether it passes.
void CheckVolumeSum(const fs::path& path, const velkor::Trailer& trailer, VolumeReport& vol,
                    PackageReport& report) {
  vol.computed_checksum = ComputePackageChecksum(path, trailer.TrailerSize);
  // A checksum that could not be computed counts as a mismatch; the stored value is looked at only
  // when there is one to compare it with.
  vol.checksum_pass =
      vol.computed_checksum && velkor::ChecksumPasses(trailer.Checksum, *vol.computed_checksum);
  if (!vol.checksum_pass)
    report.problems.push_back(path.filename().string() + ": checksum does not match");
}

// Adds one VolumeReport on either way out, also for a volume that cannot be read. The loop in
// InspectPackage depends on this: it looks at the last entry and ends when that has no descriptor.
void InspectVolume(const fs::path& path, bool first, PackageReport& report,
                   const ContentSink& content) {
  VolumeReport vol;
  vol.path = path;
  std::string error;
  vol.descriptor = ReadDescriptor(path, &error, first);
  if (!vol.descriptor) {
    report.problems.push_back(error);
    report.volumes.push_back(std::move(vol));
    return;
  }
  const DescriptorRead& d = *vol.descriptor;
  CheckVolumeSum(path, d.trailer, vol, report);
  ReadOnlyFile in(path.string());
  // A DescriptorCount of 0 stands for two strings, as in ReadStrings. The count is not capped here
  // as it is there, because strings beyond the known ones still take up blocks that must not be
  // taken for files.
  const int skip = first ? (d.trailer.DescriptorCount == 0 ? 2 : d.trailer.DescriptorCount) : 0;
  WalkVolume(in, d, skip, vol, report, content);
  // The move has to wait until the walk is over, because `d` refers to the descriptor inside
  // `vol`.
  report.volumes.push_back(std::move(vol));
}

// Words only the problems that have no value to quote. ReadDescriptor handles the two that show a
// number from the file and sends the others here.
const char* TrailerProblemText(velkor::TrailerProblem problem) {
  switch (problem) {
    case velkor::TrailerProblem::kTooShort:
      return "too short to be a package";
    case velkor::TrailerProblem::kUnreadable:
      return "cannot be read";
    default:
      return "";
  }
}

// Reads the descriptor strings into `d`; "" or why they do not fit.
std::string ReadStrings(PositionedReader& in, bool with_strings, DescriptorRead& d) {
  // A larger count in the trailer is cut to kKnownDescriptorStrings, which keeps the index into
  // `d.strings` below that number.
  const int count = !with_strings ? 0
                    : d.trailer.DescriptorCount == 0
                        ? 2
                        : std::min<int>(d.trailer.DescriptorCount, velkor::kKnownDescriptorStrings);
  int64_t p = static_cast<uint32_t>(d.trailer.DataOffset);
  for (int i = 0; i < count; ++i) {
    // The fourth string, the security info, has a limit of its own; the others may be as long as a
    // signed 32-bit length can say.
    const int64_t limit = i == 3 ? static_cast<int64_t>(velkor::kMaxSecurityInfoSize) : INT32_MAX;
    switch (velkor::ReadDescriptorString(in, &p, static_cast<int64_t>(d.trailer_pos), &d.strings[i],
                                         limit)) {
      case velkor::DescriptorStringRead::kOk:
        break;
      case velkor::DescriptorStringRead::kTruncated:
        return "descriptor strings run into the trailer";
      case velkor::DescriptorStringRead::kBadLength:
        return "descriptor string " + std::to_string(i + 1) + " has a bad length";
      case velkor::DescriptorStringRead::kUnreadable:
        return "cannot be read";
    }
    // Raised string by string, because NamesCodePage and the formatters test it before they use
    // the third or fourth string.
    d.strings_read = i + 1;
  }
  // `p` has moved past each string read, so it now stands right behind the last one. When no
  // strings were asked for, it is still DataOffset.
  d.payload_offset = static_cast<uint64_t>(p);
  return "";
}

}  // namespace

// Each check builds on those before it: the trailer's fields are used only after its place and
// magic are confirmed, and the strings are read only once DataOffset is known to lie before or at
// the trailer. `error` may be null, and is written only on failure.
std::optional<DescriptorRead> ReadDescriptor(const fs::path& path, std::string* error,
                                             bool with_strings) {
  const std::string name = path.filename().string();
  auto fail = [&](const std::string& why) {
    if (error) *error = name + ": " + why;
    return std::nullopt;
  };
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return fail("no such file");
  ReadOnlyFile in(path.string());
  if (!in.is_open()) return fail("cannot be read");
  DescriptorRead d;
  d.file_size = fs::file_size(path, ec);
  if (ec || d.file_size < 4) return fail("too short to be a package");

  const TrailerLocation at = LocateTrailer(in);
  switch (at.problem) {
    case TrailerProblem::kNone:
      break;
    case TrailerProblem::kEndOffsetOutside:
      return fail("end offset " + std::to_string(at.end_offset) + " lies outside the file");
    case TrailerProblem::kBadSizeField:
      return fail("no package trailer (size field " + std::to_string(at.stored_size) + ")");
    default:
      return fail(TrailerProblemText(at.problem));
  }
  d.end = static_cast<uint64_t>(at.end);
  d.has_end_offset = at.has_end_offset;
  d.trailer_pos = static_cast<uint64_t>(at.position);
  d.trailer = at.record;
  if (!d.trailer.HasMagic()) return fail("no package trailer (wrong magic)");
  // An offset equal to the trailer's position passes: the data area is then empty.
  if (d.trailer.DataOffset < 0 || static_cast<uint64_t>(d.trailer.DataOffset) > d.trailer_pos)
    return fail("data offset " + std::to_string(d.trailer.DataOffset) +
                " lies outside the package");
  if (auto e = ReadStrings(in, with_strings, d); !e.empty()) return fail(e);
  return d;
}

// The code page is an item of the fourth string. When fewer were read, the lookup gets an empty
// text instead.
int NamesCodePage(const DescriptorRead& d) {
  return CodePageOfSecurityInfo(d.strings_read >= 4 ? d.strings[3] : "");
}

PackageReport InspectPackage(const fs::path& path, const ContentSink& content) {
  PackageReport report;
  std::string error;
  // InspectVolume reads a descriptor again for the volume it is given, but the code page and the
  // launcher flag are needed before any block is decoded. Without a first descriptor the report
  // holds one problem and no volumes.
  const auto first = ReadDescriptor(path, &error);
  if (!first) {
    report.problems.push_back(error);
    return report;
  }
  report.code_page = NamesCodePage(*first);
  fs::path base = path;
  fs::path volume1 = path;
  if (first->trailer.Flags & kFlagSpanCd) {
    // The launcher carries descriptors only; the payload starts in "<name>.001".
    VolumeReport launcher;
    launcher.path = path;
    launcher.descriptor = first;
    launcher.is_launcher = true;
    // InspectVolume is not run on the launcher, so its checksum is verified here. Volume 1 is then
    // inspected as a first volume, with descriptor strings of its own that the walk skips.
    CheckVolumeSum(path, first->trailer, launcher, report);
    report.volumes.push_back(std::move(launcher));
    volume1 = VolumeName(path, 1);
  } else {
    // Later volumes are named from the base of the set, not from `path` itself.
    base = velkor::VolumeSetBase(path.string());
  }
  InspectVolume(volume1, true, report, content);
  // Each volume's own flag says whether another one follows, so the number of volumes need not be
  // known beforehand. A volume that cannot be read has no descriptor and ends the loop, its
  // problem already recorded.
  for (int v = 2; report.volumes.back().descriptor &&
                  (report.volumes.back().descriptor->trailer.Flags & kFlagMultiVolume);
       ++v) {
    InspectVolume(VolumeName(base, v), false, report, content);
  }
  // This `d` belongs to the last volume. If that could not be read, the blocks were not all
  // counted and the comparison would mislead, so it is left out.
  const auto& d = report.volumes.back().descriptor;
  if (d && report.file_blocks != first->trailer.FilesCount && !(first->trailer.Flags & kFlagSpanCd))
    report.notes.push_back("FilesCount is " + std::to_string(first->trailer.FilesCount) + " but " +
                           std::to_string(report.file_blocks) + " file blocks were found");
  return report;
}

namespace {

// Quotation marks set off a token that was decoded; one that does not decode is shown as it is
// stored, with a remark.
std::string TokenText(const std::string& scrambled) {
  if (scrambled.empty()) return "";
  const auto plain = UnscrambleTokenChecked(scrambled);
  return plain ? "\"" + *plain + "\"" : "(not a valid token: " + scrambled + ")";
}

// The volume must have a descriptor; FormatReport passes over those without one.
void FormatTrailer(std::ostream& o, const VolumeReport& v) {
  const DescriptorRead& d = *v.descriptor;
  const velkor::Trailer& t = d.trailer;
  o << "  FileSize: " << d.file_size << "\n";
  o << "  EndOffset: " << (d.has_end_offset ? std::to_string(d.end) : "not set") << "\n";
  o << "  DescriptorCount: " << int(t.DescriptorCount) << "\n";
  o << "  DataOffset: " << t.DataOffset << "\n";
  o << "  FilesCount: " << t.FilesCount << "\n";
  o << "  Checksum: " << Hex32(t.Checksum) << ", computed "
    << (v.computed_checksum ? Hex32(*v.computed_checksum) : "-") << ": "
    << (v.checksum_pass ? "pass" : "FAIL") << "\n";
  o << "  SpaceTable:";
  for (uint32_t s : t.SpaceTable) o << " " << s;
  o << "\n";
  // The double negation turns a masked bit into 0 or 1; a flag with the value 8 would otherwise
  // print as 8.
  o << "  Flags: ConfirmTempDrive=" << !!(t.Flags & kFlagConfirmTempDrive)
    << " MultiVolume=" << !!(t.Flags & kFlagMultiVolume) << " SpanCd=" << !!(t.Flags & kFlagSpanCd)
    << " ShowActivityBar=" << !!(t.Flags & kFlagShowActivityBar)
    << " TraceLog=" << !!(t.Flags & kFlagTraceLog) << "\n";
  o << "  InternetPackage=" << !!t.InternetPackage << " AskBeforeDownload=" << !!t.AskBeforeDownload
    << " HasAgent=" << !!t.HasAgent << " ThisIs_AutoUpdateProg=" << !!t.ThisIs_AutoUpdateProg
    << "\n";
}

// Key and hash are parsed only to learn whether they are well formed; the text printed is the
// stored one. If missing they show as "none", whereas version and code page are then left out.
void FormatSecurityInfo(std::ostream& o, const std::string& info) {
  const std::string key = BarListItem(info, velkor::kSecurityItemPublisherKey, "");
  const std::string hash = BarListItem(info, velkor::kSecurityItemSetupHash, "");
  velkor::P256PublicKey parsed_key;
  velkor::Sha256Digest parsed_hash;
  o << "  SecurityInfo: PublisherKey="
    << (key.empty()                                    ? "none"
        : velkor::ParsePublicKeyText(key, &parsed_key) ? key
                                                       : "(not a key: " + key + ")")
    << " SetupHash="
    << (hash.empty()                                  ? "none"
        : velkor::ParseSha256Text(hash, &parsed_hash) ? hash
                                                      : "(not a digest: " + hash + ")");
  const std::string version = BarListItem(info, velkor::kSecurityItemProductVersion, "");
  if (!version.empty()) o << " ProductVersion=" << version;
  const std::string code_page = BarListItem(info, velkor::kSecurityItemCodePage, "");
  if (!code_page.empty()) o << " CodePage=" << code_page;
  o << "\n";
}

void FormatStrings(std::ostream& o, const DescriptorRead& d) {
  const auto& s = d.strings;
  const velkor::PackageInfoItems p = velkor::ParsePackageInfo(s[1]);
  // Taken from this descriptor and not from the report, so a launcher and the first volume each
  // use their own code page.
  const int code_page = NamesCodePage(d);
  o << "  LanguageTable: " << s[0] << "\n";
  o << "  PackageInfo: InfoUrl=" << p.info_url
    << " InfoFileName=" << NameFromCodePage(p.info_file_name, code_page)
    << " AgentExeName=" << NameFromCodePage(p.agent_exe_name, code_page)
    << " PackageToken=" << TokenText(p.package_token) << " RunHidden=" << p.run_hidden << "\n";
  if (d.strings_read >= 3) {
    const velkor::InternetInfoItems i = velkor::ParseInternetInfo(s[2]);
    o << "  InternetInfo: SetupUrl=" << i.setup_url
      << " SetupFileName=" << NameFromCodePage(i.setup_file_name, code_page)
      << " AlwaysDownload=" << i.always_download << " SetupToken=" << TokenText(i.setup_token)
      << " SetupSize=" << i.setup_size << "\n";
  }
  if (d.strings_read >= 4) FormatSecurityInfo(o, s[3]);
}

// The two sizes are the block's bytes in the file and its content without the header. A stored
// block of 100 bytes with a 20-byte header therefore shows "100 -> 79", the zero byte being the
// difference.
void FormatBlocks(std::ostream& o, const VolumeReport& v) {
  for (const BlockInfo& b : v.blocks) {
    o << "  Block @" << b.offset << ": " << (b.header.empty() ? "(no header, skipped)" : b.name);
    if (!b.main_entry.empty()) o << "  [start: " << b.main_entry << "]";
    o << "  " << FormatDosDateTime(b.date) << "  " << (b.length > 0 ? "deflated" : "stored") << "  "
      << b.data_size << " -> " << b.content_size << "\n";
  }
}

}  // namespace

std::string FormatReport(const PackageReport& report, bool with_problems) {
  std::ostringstream o;
  bool first = true;
  for (const VolumeReport& v : report.volumes) {
    o << "Volume: " << v.path.string();
    if (v.is_launcher) o << " (span launcher)";
    o << "\n";
    if (!v.descriptor) {
      o << "  unreadable\n";
      continue;
    }
    FormatTrailer(o, v);
    // The descriptor strings live in the first volume (and the span launcher).
    if (first || v.is_launcher) FormatStrings(o, *v.descriptor);
    // A launcher leaves `first` set, so the volume after it prints its strings as well.
    if (!v.is_launcher) first = false;
    FormatBlocks(o, v);
  }
  o << "Volumes: " << report.volumes.size() << "\n";
  o << "File blocks: " << report.file_blocks << "\n";
  for (const auto& n : report.notes) o << "Note: " << n << "\n";
  if (with_problems)
    for (const auto& p : report.problems) o << "Problem: " << p << "\n";
  // The verdict is printed even when the caller leaves out the list of problems.
  o << (report.valid() ? "Package is valid\n" : "Package is NOT valid\n");
  return o.str();
}

namespace {

// A JSON string: quotes, backslashes and control bytes escaped; other bytes as they are (names
// and texts are the package's own bytes).
std::string Json(const std::string& text) {
  std::string out = "\"";
  // The bytes are taken as unsigned, because where char is signed a byte such as 0xE9 would be
  // negative and end up among the control bytes.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A masked flag converts to bool on the way in, so any bit that is set gives "true".
std::string Bool(bool b) { return b ? "true" : "false"; }

// A missing token gives an empty JSON string and one that does not decode gives null, so a program
// reading the report can tell them apart.
std::string Plain(const std::string& scrambled) {
  const auto plain =
      scrambled.empty() ? std::optional<std::string>("") : UnscrambleTokenChecked(scrambled);
  return plain ? Json(*plain) : "null";
}

// Writes members that each begin with a comma, so it must be called inside an open object that
// already has a member; JsonVolume calls it right after the flags.
void JsonStrings(std::ostream& o, const DescriptorRead& d) {
  const velkor::PackageInfoItems p = velkor::ParsePackageInfo(d.strings[1]);
  const int code_page = NamesCodePage(d);
  o << ",\"code_page\":" << code_page << ",\"language_table\":" << Json(d.strings[0])
    << ",\"package_info\":{\"info_url\":" << Json(p.info_url)
    << ",\"info_file_name\":" << Json(NameFromCodePage(p.info_file_name, code_page))
    << ",\"agent_exe_name\":" << Json(NameFromCodePage(p.agent_exe_name, code_page))
    << ",\"package_token\":" << Plain(p.package_token) << ",\"run_hidden\":" << Bool(p.run_hidden)
    << "}";
  if (d.strings_read >= 3) {
    const velkor::InternetInfoItems i = velkor::ParseInternetInfo(d.strings[2]);
    o << ",\"internet_info\":{\"setup_url\":" << Json(i.setup_url)
      << ",\"setup_file_name\":" << Json(NameFromCodePage(i.setup_file_name, code_page))
      << ",\"always_download\":" << Bool(i.always_download)
      << ",\"setup_token\":" << Plain(i.setup_token) << ",\"setup_size\":" << Json(i.setup_size)
      << "}";
  }
  if (d.strings_read >= 4)
    o << ",\"security_info\":{\"publisher_key\":"
      << Json(BarListItem(d.strings[3], velkor::kSecurityItemPublisherKey, ""))
      << ",\"setup_hash\":" << Json(BarListItem(d.strings[3], velkor::kSecurityItemSetupHash, ""))
      << ",\"product_version\":"
      << Json(BarListItem(d.strings[3], velkor::kSecurityItemProductVersion, "")) << "}";
}

// A volume without a descriptor still gets its path, the launcher mark and an empty block list.
// The members between them are then absent, which a reader of the JSON has to allow for.
void JsonVolume(std::ostream& o, const VolumeReport& v, bool with_strings) {
  o << "{\"path\":" << Json(v.path.string()) << ",\"launcher\":" << Bool(v.is_launcher);
  if (v.descriptor) {
    const DescriptorRead& d = *v.descriptor;
    const velkor::Trailer& t = d.trailer;
    o << ",\"file_size\":" << d.file_size
      << ",\"end_offset\":" << (d.has_end_offset ? std::to_string(d.end) : "null")
      << ",\"descriptor_count\":" << int(t.DescriptorCount) << ",\"data_offset\":" << t.DataOffset
      << ",\"files_count\":" << t.FilesCount << ",\"checksum\":{\"stored\":" << t.Checksum
      << ",\"computed\":" << (v.computed_checksum ? std::to_string(*v.computed_checksum) : "null")
      << ",\"pass\":" << Bool(v.checksum_pass) << "},\"space_table\":[";
    // The comma goes before each item but the first, as JSON allows none after the last.
    for (size_t i = 0; i < t.SpaceTable.size(); ++i) o << (i ? "," : "") << t.SpaceTable[i];
    o << "],\"flags\":{\"confirm_temp_drive\":" << Bool(t.Flags & kFlagConfirmTempDrive)
      << ",\"multi_volume\":" << Bool(t.Flags & kFlagMultiVolume)
      << ",\"span_cd\":" << Bool(t.Flags & kFlagSpanCd)
      << ",\"show_activity_bar\":" << Bool(t.Flags & kFlagShowActivityBar)
      << ",\"trace_log\":" << Bool(t.Flags & kFlagTraceLog)
      << ",\"internet_package\":" << Bool(t.InternetPackage)
      << ",\"ask_before_download\":" << Bool(t.AskBeforeDownload)
      << ",\"has_agent\":" << Bool(t.HasAgent) << ",\"is_agent\":" << Bool(t.ThisIs_AutoUpdateProg)
      << "}";
    if (with_strings) JsonStrings(o, d);
  }
  o << ",\"blocks\":[";
  for (size_t i = 0; i < v.blocks.size(); ++i) {
    const BlockInfo& b = v.blocks[i];
    o << (i ? "," : "") << "{\"offset\":" << b.offset << ",\"name\":" << Json(b.name)
      << ",\"start\":" << Json(b.main_entry) << ",\"date\":" << Json(FormatDosDateTime(b.date))
      << ",\"deflated\":" << Bool(b.length > 0) << ",\"data_size\":" << b.data_size
      << ",\"content_size\":" << b.content_size << "}";
  }
  o << "]}";
}

void JsonList(std::ostream& o, const std::vector<std::string>& items) {
  o << "[";
  for (size_t i = 0; i < items.size(); ++i) o << (i ? "," : "") << Json(items[i]);
  o << "]";
}

}  // namespace

// Writes a single object and a line feed. Unlike the text report it does not leave out the
// problems on request; with none found, the list is an empty array.
std::string FormatReportJson(const PackageReport& report, const std::string& tool_version) {
  std::ostringstream o;
  o << "{\"tool\":" << Json("velkor-pack " + tool_version) << ",\"valid\":" << Bool(report.valid())
    << ",\"file_blocks\":" << report.file_blocks << ",\"volumes\":[";
  bool first = true;
  for (size_t i = 0; i < report.volumes.size(); ++i) {
    const VolumeReport& v = report.volumes[i];
    o << (i ? "," : "");
    // The strings go where FormatReport puts them: into a launcher and into the first volume that
    // is not one.
    JsonVolume(o, v, first || v.is_launcher);
    if (!v.is_launcher) first = false;
  }
  o << "],\"notes\":";
  JsonList(o, report.notes);
  o << ",\"problems\":";
  JsonList(o, report.problems);
  o << "}\n";
  return o.str();
}

}  // namespace velkor::pack
