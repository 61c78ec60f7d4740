/*
 * Loads a package's trailer and descriptor strings once, in the constructor, and answers later
 * queries from that copy. The strings lie back to back from the trailer's data offset, so they
 * must be read in order, each read moving a shared offset to the start of the next. The accessors
 * for list items take the stored text apart again on each call and cache nothing, so a change to a
 * public string field shows up at once.
 */
#include "package/file_info.h"

#include <cstdint>
#include <vector>

#include "base/bar_list.h"
#include "base/text.h"
#include "package/descriptor_strings.h"
#include "package/language.h"
#include "package/package_reader.h"
#include "package/read_only_file.h"
#include "package/signature.h"
#include "package/token.h"

namespace velkor {

TGFileInfo::TGFileInfo(const std::string& path) {
  ReadOnlyFile file(path);
  if (file.is_open()) *this = TGFileInfo(file);
}

TGFileInfo::TGFileInfo(PositionedReader& file) {
  if (!ReadTrailer(file, &trailer)) return;
  if (!trailer.HasMagic()) return;
  std::int64_t offset = trailer.DataOffset;
  const std::int64_t end = file.Size();
  auto read = [&](std::string* out, std::int64_t limit = INT32_MAX) {
    return ReadDescriptorString(file, &offset, end, out, limit) == DescriptorStringRead::kOk;
  };
  // These two strings are required whatever DescriptorCount says; the count decides only about the
  // third and fourth.
  bool ok = read(&LanguageTable) && read(&PackageInfo);
  if (ok && trailer.DescriptorCount >= 3) ok = read(&InternetInfo);
  // Strings after the fourth are for later readers; the unpacker skips them by the count.
  if (ok && trailer.DescriptorCount >= 4)
    ok = read(&SecurityInfo, static_cast<std::int64_t>(kMaxSecurityInfoSize));
  // DataOffset is a signed 32-bit field, so a larger offset could not be stored in it. The reset
  // clears the trailer as well, and strings already read do not survive the failure of a later
  // one.
  if (!ok || offset > INT32_MAX) {
    // A descriptor that does not fit the file is no descriptor at all.
    *this = TGFileInfo();
    return;
  }
  // With a DescriptorCount above 4 this is the offset of the fifth string, not yet that of the
  // first file block.
  trailer.DataOffset = static_cast<std::int32_t>(offset);
}

std::string TGFileInfo::InfoUrl() const { return ParsePackageInfo(PackageInfo).info_url; }

std::string TGFileInfo::InfoFileName() const {
  return FileNamePart(ParsePackageInfo(PackageInfo).info_file_name);
}

// "update.v2.ini" gives "update.original". Without a dot find returns npos and substr keeps the
// whole name.
std::string TGFileInfo::OriginalFileName() const {
  const std::string name = InfoFileName();
  return name.substr(0, name.find('.')) + ".original";
}

std::string TGFileInfo::AgentExeName() const {
  return ParsePackageInfo(PackageInfo).agent_exe_name;
}

std::string TGFileInfo::PackageToken(bool unscrambled) const {
  const std::string token = ParsePackageInfo(PackageInfo).package_token;
  return unscrambled ? UnscrambleToken(token) : token;
}

bool TGFileInfo::RunHidden() const { return ParsePackageInfo(PackageInfo).run_hidden; }

std::string TGFileInfo::SetupUrl() const { return ParseInternetInfo(InternetInfo).setup_url; }
std::string TGFileInfo::SetupFileName() const {
  return ParseInternetInfo(InternetInfo).setup_file_name;
}
std::string TGFileInfo::SetupSize() const { return ParseInternetInfo(InternetInfo).setup_size; }
bool TGFileInfo::AlwaysDownload() const { return ParseInternetInfo(InternetInfo).always_download; }

std::string TGFileInfo::SetupToken(bool unscrambled) const {
  const std::string token = ParseInternetInfo(InternetInfo).setup_token;
  return unscrambled ? UnscrambleToken(token) : token;
}

std::string TGFileInfo::PublisherKeyText() const {
  return BarListItem(SecurityInfo, kSecurityItemPublisherKey, "");
}

std::string TGFileInfo::SetupHashText() const {
  return BarListItem(SecurityInfo, kSecurityItemSetupHash, "");
}

// The stored forms are passed on, not the unscrambled ones: an invalid token unscrambles to random
// text, which no longer shows that it was invalid.
bool TGFileInfo::SameSetupToken(const TGFileInfo& other) const {
  return SameToken(SetupToken(false), other.SetupToken(false));
}

bool TGFileInfo::SamePackageToken(const TGFileInfo& other) const {
  return SameToken(PackageToken(false), other.PackageToken(false));
}

double TGFileInfo::RequiredSpaceForClusterSize(std::uint64_t cluster_size) const {
  double result = trailer.SpaceTable[0];
  // Thresholds double from 512 at entry 1, and the loop runs on after a match, so the last one
  // reached wins: a cluster of 2048 passes 512, 1024 and 2048 and takes entry 3 if the table goes
  // that far. Sizes beyond the last threshold get the last entry.
  for (std::size_t i = 1; i < kTrailerSpaceTableEntries; ++i)
    if (cluster_size >= (std::uint64_t{256} << i)) result = trailer.SpaceTable[i];
  return result;
}

std::string TGFileInfo::GetLangText(const std::string& key, const std::string& def) const {
  return LangTextFrom(LanguageTable, key, def);
}

// The default is given twice: as text for a key the table lacks, and as a number for text that
// does not parse.
int TGFileInfo::LangCharset() const { return StrToIntDef(GetLangText("Charset", "0"), 0); }

int TGFileInfo::LangFontSize() const { return StrToIntDef(GetLangText("FontSize", "8"), 8); }

std::string TGFileInfo::LangFontName() const { return GetLangText("FontName", "Tahoma"); }

}  // namespace velkor
