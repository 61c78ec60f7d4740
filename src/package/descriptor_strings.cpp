/*
 * Converts the package and internet information to bar lists and back, and stores or reads strings
 * behind a 32-bit length. Parsing finds items by the enum positions, while composing spells the
 * same order out by hand, so a new or moved item has to change in both. Reading checks a length
 * against the file before it allocates, and hands over its results only after the last read has
 * succeeded.
 */
#include "package/descriptor_strings.h"

#include <algorithm>

#include "base/bar_list.h"
#include "package/little_endian.h"

namespace velkor {

namespace {

// Item positions of the two bar lists.
enum PackageInfoItem { kInfoUrl, kInfoFileName, kAgentExeName, kPackageToken, kRunHidden };
enum InternetInfoItem { kSetupUrl, kSetupFileName, kAlwaysDownload, kSetupToken, kSetupSize };

const char* Flag(bool on) { return on ? "1" : "0"; }

std::string Item(const std::string& list, int index) { return BarListItem(list, index, ""); }

}  // namespace

// Empty items keep their bars, so later positions hold: with nothing but run_hidden set the result
// is "|||||1|".
std::string ComposePackageInfo(const PackageInfoItems& p) {
  return "|" + p.info_url + "|" + p.info_file_name + "|" + p.agent_exe_name + "|" +
         p.package_token + "|" + Flag(p.run_hidden) + "|";
}

PackageInfoItems ParsePackageInfo(const std::string& text) {
  PackageInfoItems p;
  p.info_url = Item(text, kInfoUrl);
  p.info_file_name = Item(text, kInfoFileName);
  p.agent_exe_name = Item(text, kAgentExeName);
  p.package_token = Item(text, kPackageToken);
  // Only the exact text "1" means true; "", "0" or anything else gives false.
  p.run_hidden = Item(text, kRunHidden) == "1";
  return p;
}

// The size travels as text in both directions; nothing here checks that it is a number.
std::string ComposeInternetInfo(const InternetInfoItems& i) {
  return "|" + i.setup_url + "|" + i.setup_file_name + "|" + Flag(i.always_download) + "|" +
         i.setup_token + "|" + i.setup_size + "|";
}

InternetInfoItems ParseInternetInfo(const std::string& text) {
  InternetInfoItems i;
  i.setup_url = Item(text, kSetupUrl);
  i.setup_file_name = Item(text, kSetupFileName);
  i.always_download = Item(text, kAlwaysDownload) == "1";
  i.setup_token = Item(text, kSetupToken);
  i.setup_size = Item(text, kSetupSize);
  return i;
}

void AppendDescriptorString(std::string& out, std::string_view text) {
  AppendLE32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

DescriptorStringRead ReadDescriptorString(PositionedReader& file, std::int64_t* offset,
                                          std::int64_t end, std::string* out, std::int64_t limit) {
  // Clamping to the file size lets the checks below cover both limits with one comparison.
  end = std::min(end, file.Size());
  unsigned char len_bytes[4];
  // Subtracting from end, not adding to *offset, keeps a huge offset from overflowing. With end
  // below 4 the right side is negative and every offset is refused.
  if (*offset < 0 || *offset > end - 4) return DescriptorStringRead::kTruncated;
  if (!ReadExactAt(file, *offset, len_bytes, 4)) return DescriptorStringRead::kUnreadable;
  const std::int64_t len = static_cast<std::int32_t>(ReadLE32(len_bytes));
  // Tested before the allocation, so a damaged length cannot ask for more memory than the file has
  // bytes. With *offset 100 and end 120, at most 16 bytes are accepted.
  if (len < 0 || len > limit || len > end - *offset - 4) return DescriptorStringRead::kBadLength;
  std::string text(static_cast<std::size_t>(len), '\0');
  if (!ReadExactAt(file, *offset + 4, text.data(), text.size()))
    return DescriptorStringRead::kUnreadable;
  *out = std::move(text);
  *offset += 4 + len;
  return DescriptorStringRead::kOk;
}

}  // namespace velkor
