/*
 * INI reads go through ReadIniString, whose text ReadIniInt turns into a number. Writes end in
 * WriteIniString, except that WriteIniStringWhole first decides whether the complete file can be
 * rebuilt in memory and replaced. Registry reads split the path text into a root and a subkey, map
 * the root with RegRootKey and convert the raw bytes by their type. Nothing is remembered here
 * between calls.
 */
#include "win/ini_registry_win.h"

#include "base/ini_text.h"
#include "base/string_alloc.h"
#include "base/text.h"
#include "base/trace.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/system_info_win.h"

namespace velkor {

namespace {

// Values are read into buffers of this size, so the longest value is one byte shorter.
constexpr DWORD kValueBufferSize = 10241;

}  // namespace

std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& default_value) {
  std::string buf;
  std::string value;
  if (TryResize(buf, kValueBufferSize)) {
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), default_value.c_str(),
                                       buf.data(), kValueBufferSize, file.c_str());
    // The count leaves out the terminating NUL, and the clamp keeps the copy below within the
    // buffer whatever number comes back.
    if (n >= kValueBufferSize) n = kValueBufferSize - 1;
    if (TryAssign(value, buf.data(), n)) return value;
  }
  // A fault here must not take the caller down with it: settings reads go on with "".
  DebugTrace("EXCEPTION --- Utils.ReadIniString()  " + LastErrorText());
  return "";
}

std::int64_t ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
                        std::int64_t default_value) {
  // The default travels as text: with a missing key and a default of 5 the read gives "5", which
  // parses back to 5. Text that is not a number, or the "" of a failed read, falls to the second
  // default.
  return StrToInt64Def(ReadIniString(file, section, key, std::to_string(default_value)),
                       default_value);
}

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) !=
         FALSE;
}

bool WriteIniInt(const std::string& file, const std::string& section, const std::string& key,
                 std::int64_t value) {
  return WriteIniString(file, section, key, std::to_string(value));
}

bool WriteIniStringWhole(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& value) {
  // A missing file counts as size 0, just like an empty one, so the new text is then built from
  // nothing.
  const std::int64_t size = FileExists(file) ? FileSizeOf(file) : 0;
  // Tested before the read, so a large file is not loaded: 1048576 bytes still takes the
  // whole-file way, one byte more does not.
  if (size > kMaxWholeIniFile) return WriteIniString(file, section, key, value);
  const std::string text = size > 0 ? ReadFileToString(file) : std::string();
  // Held by another program: never replaced by a file that has lost the rest of its lines.
  if (size > 0 && text.empty()) return false;
  // Either byte order mark, FF FE or FE FF, counts. The key and value here are single-byte text
  // and cannot be spliced into two-byte characters.
  const bool utf16 = text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                                          (text[0] == '\xFE' && text[1] == '\xFF'));
  if (utf16) return WriteIniString(file, section, key, value);
  return ReplaceFileWhole(file, SetIniValueInText(text, section, key, value));
}

HKEY RegRootKey(RegRoot root) {
  switch (root) {
    case RegRoot::kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegRoot::kCurrentUser:
      return HKEY_CURRENT_USER;
    case RegRoot::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegRoot::kUsers:
      return HKEY_USERS;
    case RegRoot::kPerformanceData:
      return HKEY_PERFORMANCE_DATA;
    case RegRoot::kCurrentConfig:
      return HKEY_CURRENT_CONFIG;
    case RegRoot::kDynData:
      return HKEY_DYN_DATA;
  }
  // Reached only by a value that none of the cases lists.
  return HKEY_CURRENT_USER;
}

std::string ReadRegString(const std::string& path, const std::string& value_name,
                          const std::string& default_value, bool use_64bit_view) {
  const RegPath split = SplitRegPath(path);
  ScopedRegKey key;
  // The flag matters to a 32-bit process on 64-bit Windows, which is otherwise redirected to the
  // 32-bit view of some keys.
  REGSAM access = KEY_READ | (use_64bit_view ? KEY_WOW64_64KEY : 0);
  if (RegOpenKeyExA(RegRootKey(split.root), split.subkey.c_str(), 0, access, key.receive()) !=
      ERROR_SUCCESS)
    return default_value;
  std::string data(kValueBufferSize, '\0');
  DWORD type = 0;
  DWORD size = kValueBufferSize;
  // `size` goes in as the room available and comes back as the bytes stored. A value larger than
  // the buffer makes the call fail, so the caller gets the default and not a shortened value,
  // unlike an INI read.
  if (RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return default_value;
  data.resize(size < kValueBufferSize ? size : kValueBufferSize);
  return RegValueText(type, data);
}

}  // namespace velkor
