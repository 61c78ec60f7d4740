/*
 * Checks INI and registry access against the real system: each INI test writes a file into its own
 * scratch folder and reads it back, and the registry tests read values that a fixture has stored
 * under the current user. Reads report no error; they give back the caller's default, so the tests
 * pass a default that differs from the stored value wherever the two could be confused. Writes
 * report success as a bool. The whole-file writer is also checked byte for byte, since reading one
 * value back would not show damage to other lines.
 */
#include "win/ini_registry_win.h"

#include <gtest/gtest.h>

#include "common/test_env_win.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

using test::ScratchDir;
using test::WriteWholeFile;

TEST(IniFiles, ReadThroughTheProfileFunctions) {
  ScratchDir dir("ini");
  const std::string ini = dir.File("state.original");
  ASSERT_TRUE(WriteWholeFile(ini,
                             "[Main]\r\n"
                             "  Key1 =  value with blanks \t \r\n"
                             "Num=12x\r\n"
                             "Neg=-5\r\n"
                             "Big=9223372036854775807\r\n"
                             "Empty=\r\n"
                             "[Other]\r\n"
                             "Key1=other\r\n"));
  // Blanks and tabs around the value are dropped, while those inside it stay.
  EXPECT_EQ(ReadIniString(ini, "Main", "Key1", "d"), "value with blanks");
  EXPECT_EQ(ReadIniString(ini, "MAIN", "key1", "d"), "value with blanks");
  EXPECT_EQ(ReadIniString(ini, "Other", "Key1", "d"), "other");
  // A key that is present but empty yields the empty string, unlike the missing key, section and
  // file below, which yield the default.
  EXPECT_EQ(ReadIniString(ini, "Main", "Empty", "d"), "");
  EXPECT_EQ(ReadIniString(ini, "Main", "Missing", "d"), "d");
  EXPECT_EQ(ReadIniString(ini, "NoSection", "Key1", "d"), "d");
  EXPECT_EQ(ReadIniString(dir.File("missing.ini"), "Main", "Key1", "d"), "d");

  // The whole value has to be a number: "12x" gives the default 7, not 12. An empty value gives
  // the default too.
  EXPECT_EQ(ReadIniInt(ini, "Main", "Num", 7), 7);
  EXPECT_EQ(ReadIniInt(ini, "Main", "Missing", 7), 7);
  EXPECT_EQ(ReadIniInt(ini, "Main", "Neg", 7), -5);
  EXPECT_EQ(ReadIniInt(ini, "Main", "Big", 7), 9223372036854775807LL);
  EXPECT_EQ(ReadIniInt(ini, "Main", "Empty", 7), 7);
  // The lowest 64-bit number is written as a subtraction because 9223372036854775808 does not fit
  // a signed 64-bit literal before the minus is applied.
  EXPECT_EQ(ReadIniInt(ini, "Main", "Missing", -9223372036854775807LL - 1),
            -9223372036854775807LL - 1);
}

TEST(IniFiles, WriteCreatesAndReplaces) {
  ScratchDir dir("iniw");
  const std::string ini = dir.File("new.ini");
  EXPECT_TRUE(WriteIniString(ini, "AutoUpdate", "InfoUrl", "http://x/y"));
  // 3913228800 is above 2147483647, so it would come back changed if either direction went through
  // a signed 32-bit integer.
  EXPECT_TRUE(WriteIniInt(ini, "AutoUpdate", "ProbeSecondsLast", 3913228800));
  EXPECT_TRUE(WriteIniInt(ini, "AutoUpdate", "Neg", -42));
  EXPECT_EQ(ReadIniString(ini, "AutoUpdate", "InfoUrl", ""), "http://x/y");
  EXPECT_EQ(ReadIniInt(ini, "AutoUpdate", "ProbeSecondsLast", 0), 3913228800);
  EXPECT_EQ(ReadIniInt(ini, "AutoUpdate", "Neg", 0), -42);

  EXPECT_TRUE(WriteIniString(ini, "AutoUpdate", "InfoUrl", "http://z"));
  EXPECT_EQ(ReadIniString(ini, "AutoUpdate", "InfoUrl", ""), "http://z");
  // Writing an empty value keeps the key instead of deleting it; a deleted key would read as the
  // default.
  EXPECT_TRUE(WriteIniString(ini, "AutoUpdate", "InfoUrl", ""));
  EXPECT_EQ(ReadIniString(ini, "AutoUpdate", "InfoUrl", "default"), "");  // present, empty

  // The file is created when needed, but its folder is not.
  EXPECT_FALSE(WriteIniString(dir.File("no\\folder\\x.ini"), "S", "K", "v"));
}

// The agent's setup-state file is rewritten whole: the other lines stay as the installation
// wrote them, each value is read back at once (the profile functions keep a cache of the file),
// and nothing is left beside the file.
TEST(IniFiles, WholeWritesChangeOneLineAndAreReadAtOnce) {
  ScratchDir dir("iniwhole");
  const std::string ini = dir.File("tool.original");
  ASSERT_TRUE(WriteWholeFile(ini,
                             "; by the installation\r\n[OriginalSetup]\r\nVersionOriginal = 5\r\n"
                             "\r\n[MsgBox]\r\nConfirm=Frage\r\n"));
  EXPECT_EQ(ReadIniString(ini, "OriginalSetup", "VersionOriginal", ""), "5");
  for (const char* version : {"6", "7", "8"}) {
    EXPECT_TRUE(WriteIniStringWhole(ini, "OriginalSetup", "VersionOriginal", version));
    EXPECT_EQ(ReadIniString(ini, "OriginalSetup", "VersionOriginal", ""), version);
  }
  EXPECT_TRUE(WriteIniStringWhole(ini, "OriginalSetup", "Stamp", "3"));
  EXPECT_TRUE(WriteIniStringWhole(ini, "Other", "Key", "v"));
  // The changed line loses the blanks around its equals sign. The new key goes directly after the
  // last key of its section, before the blank line, and the new section goes to the end of the
  // file.
  EXPECT_EQ(test::ReadWholeFile(ini),
            "; by the installation\r\n[OriginalSetup]\r\nVersionOriginal=8\r\nStamp=3\r\n"
            "\r\n[MsgBox]\r\nConfirm=Frage\r\n[Other]\r\nKey=v\r\n");
  EXPECT_EQ(ReadIniString(ini, "Other", "Key", ""), "v");
  EXPECT_FALSE(test::FileExists(ini + kReplacingSuffix));

  const std::string created = dir.File("created.original");
  EXPECT_TRUE(WriteIniStringWhole(created, "OriginalSetup", "Stamp", "1"));
  EXPECT_EQ(ReadIniString(created, "OriginalSetup", "Stamp", ""), "1");
  EXPECT_FALSE(WriteIniStringWhole(dir.File("no\\folder\\x.ini"), "S", "K", "v"));

  // A file in UTF-16 goes through the profile writer, which knows that form.
  const std::string wide = dir.File("wide.original");
  // The length 22 is given because the text contains zero bytes: 2 for the byte order mark and 2
  // for each of 10 characters. The digit 1 is written as \x31 since "\01" would be read as one
  // octal escape.
  ASSERT_TRUE(
      WriteWholeFile(wide, std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\x31\0\r\0\n\0", 22)));
  EXPECT_TRUE(WriteIniStringWhole(wide, "A", "k", "2"));
  EXPECT_EQ(ReadIniString(wide, "A", "k", ""), "2");
}

// A file that another program holds without sharing is never replaced by one that lost the
// lines it could not read.
TEST(IniFiles, WholeWriteOfAHeldFileFailsAndChangesNothing) {
  ScratchDir dir("iniheld");
  const std::string ini = dir.File("tool.original");
  const std::string text = "[OriginalSetup]\r\nVersionOriginal=5\r\n[MsgBox]\r\nConfirm=Frage\r\n";
  ASSERT_TRUE(WriteWholeFile(ini, text));
  {
    // Share mode 0 makes other attempts to open the file fail while the handle lives. The inner
    // scope closes it before the file is read for comparison.
    const ScopedHandle held(CreateFileA(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(WriteIniStringWhole(ini, "OriginalSetup", "VersionOriginal", "6"));
  }
  EXPECT_EQ(test::ReadWholeFile(ini), text);
  EXPECT_FALSE(test::FileExists(ini + kReplacingSuffix));
}

TEST(IniFiles, LongValuesAreCut) {
  ScratchDir dir("inilong");
  const std::string ini = dir.File("long.ini");
  ASSERT_TRUE(WriteWholeFile(ini, "[S]\r\nK=" + std::string(12000, 'v') + "\r\n"));
  // A long INI value is shortened to its first 10240 characters, whereas a registry value that is
  // too long gives the default.
  EXPECT_EQ(ReadIniString(ini, "S", "K", ""), std::string(10240, 'v'));
}

// A private key under HKEY_CURRENT_USER with one value of each kind, removed afterwards.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's keys.
    subkey_ = "Software\\VelkorTest\\Reg" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, key_.receive(), nullptr),
              ERROR_SUCCESS);
    // Lengths are explicit so that terminating and embedded zero bytes are stored: "default value"
    // is 13 characters plus 1.
    Set("", REG_SZ, std::string("default value\0", 14));
    Set("Text", REG_SZ, std::string("hello\0", 6));
    Set("AllBits", REG_DWORD, std::string("\xff\xff\xff\xff", 4));
    Set("Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    Set("Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9));
    Set("Binary", REG_BINARY, std::string("AB\0CD", 5));
    Set("Qword", REG_QWORD, std::string("12345678", 8));
    // With its terminator this takes 10242 bytes, one more than the read buffer holds.
    Set("Huge", REG_SZ, std::string(10241, 'h') + '\0');
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, subkey_.c_str()); }

  void Set(const char* name, DWORD type, const std::string& data) {
    // A failed assertion leaves only this function, so SetUp goes on to the next value; the test
    // body is then skipped.
    ASSERT_EQ(RegSetValueExA(key_.get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }

  std::string subkey_;
  ScopedRegKey key_;
};

TEST_F(Registry, ValuesByTypeAndPathForm) {
  const std::string path = "HKCU\\" + subkey_;
  // A DWORD reads as an unsigned decimal, the inner zero of a multi-string as "<0>", and an
  // expandable string keeps its variable. Binary data ends at its first zero byte, and a QWORD
  // gives its raw bytes as text.
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"", "default value"},   {"Text", "hello"}, {"AllBits", "4294967295"}, {"Multi", "a<0>b"},
      {"Expand", "%TEMP%\\x"}, {"Binary", "AB"},  {"Qword", "12345678"},     {"Missing", "none"},
      {"Huge", "none"},  // does not fit the 10241-byte buffer
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadRegString(path, c.value, "none"), c.expected) << c.value;
    // Both registry views share this part of the current user's tree, so the results must agree.
    EXPECT_EQ(ReadRegString(path, c.value, "none", true), c.expected) << c.value << " (64-bit)";
  }

  // Root names match in either case, and surrounding blanks are ignored. A path with no root, or
  // with an unknown one such as HKXX, is looked up under the current user.
  for (const std::string& form : {"HKEY_CURRENT_USER\\" + subkey_, "hkcu\\" + subkey_,
                                  "  " + subkey_ + " ", "HKXX\\" + subkey_}) {
    EXPECT_EQ(ReadRegString(form, "Text", "none"), "hello") << form;
  }
  // A known root is honoured: the key exists only under the current user, so there is no fallback
  // to it from HKLM.
  EXPECT_EQ(ReadRegString("HKLM\\" + subkey_, "Text", "none"), "none");
  EXPECT_EQ(ReadRegString("HKCU\\Software\\VelkorTest\\NoSuchKey", "Text", "none"), "none");
}

TEST(RegistrySystem, ReadsMachineValues) {
  // The 64-bit view matters here: a 32-bit program would otherwise be redirected to the value
  // naming "Program Files (x86)".
  EXPECT_EQ(ReadRegString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                          "ProgramFilesDir", "", true),
            "C:\\Program Files");
  EXPECT_EQ(RegRootKey(RegRoot::kLocalMachine), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegRootKey(RegRootFromName("HKU")), HKEY_USERS);
}

}  // namespace
}  // namespace velkor
