#pragma once
// The descriptor strings that follow the stub image: each a signed 32-bit length and its bytes.
// String 1 is the language table, 2 the package information, 3 the internet information (internet
// packages and packages with a key), 4 the security information (package/signature.h). Strings 2
// and 3 are bar lists whose items are positional; they are composed and taken apart only here.
#include <cstdint>
#include <string>
#include <string_view>

#include "package/positioned_reader.h"

namespace velkor {

// Strings a reader of this format knows; a package may carry more, which readers skip.
inline constexpr int kKnownDescriptorStrings = 4;

// Descriptor string 2.
struct PackageInfoItems {
  std::string info_url;
  std::string info_file_name;  // as written (may carry a folder part)
  std::string agent_exe_name;
  std::string package_token;  // as stored: scrambled
  bool run_hidden = false;
};
std::string ComposePackageInfo(const PackageInfoItems& items);
PackageInfoItems ParsePackageInfo(const std::string& text);

// Descriptor string 3.
struct InternetInfoItems {
  std::string setup_url;
  std::string setup_file_name;
  bool always_download = false;
  std::string setup_token;  // as stored: scrambled
  std::string setup_size;   // decimal text
};
std::string ComposeInternetInfo(const InternetInfoItems& items);
InternetInfoItems ParseInternetInfo(const std::string& text);

// Appends `text` as one descriptor string (its length, then its bytes).
void AppendDescriptorString(std::string& out, std::string_view text);

enum class DescriptorStringRead {
  kOk,
  kTruncated,   // the length field does not fit before `end`
  kBadLength,   // negative, above `limit`, or reaching past `end`
  kUnreadable,  // a read failed
};
// Reads the descriptor string at *offset into *out and advances *offset past it. Nothing at or
// after `end` is read; `limit` bounds strings whose content is known to be small. On failure
// *offset and *out stay as they were.
DescriptorStringRead ReadDescriptorString(PositionedReader& file, std::int64_t* offset,
                                          std::int64_t end, std::string* out,
                                          std::int64_t limit = INT32_MAX);

}  // namespace velkor
