/*
 * Checks how a registry path written as text is split into a root and a subkey, and how the raw
 * bytes of a value become text according to their type. Names, paths and bytes are passed in
 * directly, so the tests need no registry key. The fallback to the current user for unknown roots
 * is tested for the bare name and again for a whole path.
 */
#include "base/ini_registry.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(RegistryPath, RootNames) {
  struct Case {
    const char* name;
    RegRoot root;
  } cases[] = {
      {"HKEY_CLASSES_ROOT", RegRoot::kClassesRoot}, {"HKCR", RegRoot::kClassesRoot},
      {"HKEY_CURRENT_USER", RegRoot::kCurrentUser}, {"hkcu", RegRoot::kCurrentUser},
      {"Hkey_Local_Machine", RegRoot::kLocalMachine}, {"hklm", RegRoot::kLocalMachine},
      {"HKEY_USERS", RegRoot::kUsers},               {"HKU", RegRoot::kUsers},
      {"HKEY_CURRENT_CONFIG", RegRoot::kCurrentConfig}, {"HKCC", RegRoot::kCurrentConfig},
      {"HKEY_DYN_DATA", RegRoot::kDynData},          {"hkdd", RegRoot::kDynData},
      // Unknown names, the performance-data root included, fall back to the current user.
      {"HKEY_PERFORMANCE_DATA", RegRoot::kCurrentUser}, {"HKXX", RegRoot::kCurrentUser},
      {"", RegRoot::kCurrentUser},                   {" HKLM", RegRoot::kCurrentUser},
  };
  // The name must match whole, in any case. Blanks are not trimmed at this level, so " HKLM" is
  // unknown; the path split below accepts leading blanks.
  for (const Case& c : cases) EXPECT_EQ(RegRootFromName(c.name), c.root) << "'" << c.name << "'";
}

TEST(RegistryPath, Split) {
  struct Case {
    const char* path;
    RegRoot root;
    const char* subkey;
  } cases[] = {
      {"HKLM", RegRoot::kLocalMachine, ""},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", RegRoot::kLocalMachine,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"},
      {"Software\\Test", RegRoot::kCurrentUser, "Software\\Test"},
      {"  hkcr\\http\\shell \t", RegRoot::kClassesRoot, "http\\shell"},
      {"HKXX\\Software", RegRoot::kCurrentUser, "Software"},
      {"hKlM\\a\\b", RegRoot::kLocalMachine, "a\\b"},
      {"", RegRoot::kCurrentUser, ""},
  };
  // HKXX is dropped from the subkey although it names no known root, while Software\Test keeps its
  // first part; both end up under the current user.
  for (const Case& c : cases) {
    RegPath p = SplitRegPath(c.path);
    EXPECT_EQ(p.root, c.root) << c.path;
    EXPECT_EQ(p.subkey, c.subkey) << c.path;
  }
}

TEST(RegistryValue, TextByType) {
  using std::string;
  struct Case {
    const char* name;
    std::uint32_t type;
    // Held as a string with an explicit length, since a plain literal would end at its first NUL
    // and lose the bytes these cases are about.
    string data;
    const char* text;
  } cases[] = {
      {"dword all bits", kRegDword, string("\xff\xff\xff\xff", 4), "4294967295"},
      {"dword little-endian", kRegDword, string("\x01\x02\x00\x00", 4), "513"},
      {"dword of 8 bytes is raw", kRegDword, string("ab\0cdefg", 8), "ab"},
      {"multi-sz", kRegMultiSz, string("a\0b\0\0", 5), "a<0>b"},
      {"multi-sz empty item inside", kRegMultiSz, string("a\0\0b\0\0", 6), "a<0><0>b"},
      {"multi-sz of 2 bytes", kRegMultiSz, string("a\0", 2), "a"},
      {"string with NUL", 1, string("value\0", 6), "value"},
      {"string without NUL", 1, string("value"), "value"},
      {"expandable kept unexpanded", 2, string("%TEMP%\\x\0", 9), "%TEMP%\\x"},
      {"binary", 3, string("\x41\x42\0\x43", 4), "AB"},
      {"empty", 1, string(), ""},
  };
  // Four bytes of a dword are read low byte first: 1 + 2 * 256 = 513. For a multi-string the
  // closing NULs go and the inner ones become <0>, so the five bytes of a, NUL, b, NUL, NUL give
  // a<0>b. The other rows, the dword of 8 bytes included, end at the first NUL.
  for (const Case& c : cases) EXPECT_EQ(RegValueText(c.type, c.data), c.text) << c.name;
}

}  // namespace
}  // namespace velkor
