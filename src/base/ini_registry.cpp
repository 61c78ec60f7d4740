#include "base/ini_registry.h"

#include <cstring>

#include "base/text.h"

namespace velkor {

RegRoot RegRootFromName(const std::string& name) {
  static const struct {
    const char* name;
    const char* abbreviation;
    RegRoot root;
  } kRoots[] = {
      {"HKEY_CLASSES_ROOT", "HKCR", RegRoot::kClassesRoot},
      {"HKEY_CURRENT_USER", "HKCU", RegRoot::kCurrentUser},
      {"HKEY_LOCAL_MACHINE", "HKLM", RegRoot::kLocalMachine},
      {"HKEY_USERS", "HKU", RegRoot::kUsers},
      {"HKEY_CURRENT_CONFIG", "HKCC", RegRoot::kCurrentConfig},
      {"HKEY_DYN_DATA", "HKDD", RegRoot::kDynData},
  };
  const std::string upper = UpperAscii(name);
  for (const auto& r : kRoots)
    if (upper == r.name || upper == r.abbreviation) return r.root;
  return RegRoot::kCurrentUser;
}

RegPath SplitRegPath(const std::string& path) {
  const std::string text = Trim(path);
  RegPath result;
  if (UpperAscii(text.substr(0, 2)) != "HK") {
    result.subkey = text;
    return result;
  }
  std::size_t slash = text.find('\\');
  if (slash == std::string::npos) {
    result.root = RegRootFromName(text);
  } else {
    result.root = RegRootFromName(text.substr(0, slash));
    result.subkey = text.substr(slash + 1);
  }
  return result;
}

std::string RegValueText(std::uint32_t type, const std::string& data) {
  if (type == kRegDword && data.size() == 4) {
    std::uint32_t number;
    std::memcpy(&number, data.data(), 4);  // registry data are little-endian, as is Windows
    return std::to_string(number);
  }
  if (type == kRegMultiSz && data.size() > 2) {
    std::size_t end = data.size();
    while (end > 0 && data[end - 1] == '\0') --end;
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
      if (data[i] == '\0')
        text += "<0>";
      else
        text.push_back(data[i]);
    }
    return text;
  }
  std::size_t nul = data.find('\0');
  return nul == std::string::npos ? data : data.substr(0, nul);
}

std::string WindowsCurrentVersionKeyFor(bool is_nt) {
  return is_nt ? "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
               : "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}

}  // namespace velkor
