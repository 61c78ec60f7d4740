// Names in the code page of the systems a package is made for: converted from the manifest's
// UTF-8 when packing, refused when the code page cannot hold them, and read back as UTF-8 by
// list and extract.

#include <gtest/gtest.h>

#include "code_page.h"
#include "extractor.h"
#include "manifest.h"
#include "pack_fixture.h"
#include "package/descriptor_strings.h"

namespace velkor::pack {
namespace {

namespace fs = std::filesystem;
using testing::PackTest;
using testing::ReadFile;
using testing::WriteFile;

// U+8868 is "\x95\x5C" in code page 932: its second byte is a backslash. U+30DD is "\x83\x7C",
// whose second byte is a bar.
TEST(PackCodePage, NamesConvertBothWays) {
  struct Case {
    const char* utf8;
    int code_page;
    std::string stored;
  } cases[] = {
      {"Lizenz \xC3\xA4rger.txt", 1252, "Lizenz \xE4rger.txt"},
      {"\xE2\x82\xAC-Preis.txt", 1252, "\x80-Preis.txt"},
      {"readme.txt", 932, "readme.txt"},
      {"\xE8\xA1\xA8.txt", 932, "\x95\x5C.txt"},
      {"\xE3\x83\x9D\xE3\x83\xAA\xE3\x82\xB7\xE3\x83\xBC.txt", 932,
       "\x83\x7C\x83\x8A\x83\x56\x81\x5B.txt"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", 932, "\x93\xFA\x96\x7B\x8C\xEA.txt"},
      {"\xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x84.txt", 932, "\xC3\xBD\xC4.txt"},  // half-width kana
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.txt", 1251,
       "\xCF\xF0\xE8\xEC\xE5\xF0.txt"},
      {"\xC5\x81\xC3\xB3\xC5\xBA.txt", 1250, "\xA3\xF3\x9F.txt"},
  };
  for (const Case& c : cases) {
    std::string stored;
    EXPECT_EQ(NameToCodePage(c.utf8, c.code_page, &stored), "") << c.utf8;
    EXPECT_EQ(stored, c.stored) << c.utf8;
    EXPECT_EQ(NameFromCodePage(c.stored, c.code_page), c.utf8) << c.utf8;
  }
}

TEST(PackCodePage, WhatTheCodePageCannotHoldOrIsNoUtf8IsRefused) {
  struct Case {
    std::string utf8;
    int code_page;
    const char* why;
  } cases[] = {
      {"\xCE\xA9mega.txt", 1252, "'\xCE\xA9' (U+03A9) cannot be written in code page 1252"},
      {"\xE8\xA1\xA8.txt", 1252, "'\xE8\xA1\xA8' (U+8868) cannot be written in code page 1252"},
      {"\xC3\x84.txt", 932, "'\xC3\x84' (U+00C4) cannot be written in code page 932"},
      // The yen sign has no place of its own in 932; it must not turn into a backslash.
      {"\xC2\xA5.txt", 932, "(U+00A5) cannot be written"},
      {"\xE2\x82\xAC.txt", 932, "(U+20AC) cannot be written in code page 932"},
      {"bad\xFF.txt", 1252, "invalid UTF-8 at byte 4"},
      {"\xC3(.txt", 932, "invalid UTF-8 at byte 1"},
      {"\xC0\xAF.txt", 1252, "invalid UTF-8"},      // an overlong "/"
      {"\xED\xA0\x80.txt", 1252, "invalid UTF-8"},  // a surrogate
      {"cut\xE8\xA1", 932, "invalid UTF-8 at byte 4"},
      {"a.txt", 437, "code page 437 is not supported"},
  };
  for (const Case& c : cases) {
    std::string stored = "untouched";
    const std::string why = NameToCodePage(c.utf8, c.code_page, &stored);
    EXPECT_NE(why.find(c.why), std::string::npos) << c.utf8 << " -> " << why;
    EXPECT_EQ(stored, "untouched");
  }
}

TEST(PackCodePage, ReadingBackNeverFails) {
  EXPECT_EQ(NameFromCodePage("\x81\xE4", 1252), "\xC2\x81\xC3\xA4");  // an undefined byte
  EXPECT_EQ(NameFromCodePage("a\x95", 932), "a\xEF\xBF\xBD");         // a lead byte alone
  EXPECT_EQ(NameFromCodePage("\xE4", 437), "\xC3\xA4");  // an unknown code page reads as 1252
  EXPECT_EQ(CodePageOfSecurityInfo(""), 1252);
  EXPECT_EQ(CodePageOfSecurityInfo("|key||7|"), 1252);
  EXPECT_EQ(CodePageOfSecurityInfo("|key||7|932|"), 932);
  EXPECT_EQ(CodePageOfSecurityInfo("||||932|"), 932);
  EXPECT_EQ(CodePageOfSecurityInfo("||||437|"), 1252);
  EXPECT_EQ(CodePageOfSecurityInfo("||||x|"), 1252);
}

TEST(PackCodePage, LanguagesSettleTheDefaultOnlyWhenTheyAgree) {
  struct Case {
    std::vector<std::string> languages;
    int code_page;
  } cases[] = {
      {{"JAPANESE"}, 932},
      {{"GERMAN", "ENGLISH", "FRENCH"}, 1252},
      {{"RUSSIAN", "UKRAINIAN"}, 1251},
      {{"ENGLISH", "JAPANESE"}, 0},
      {{"CHINESE"}, 0},
      {{"KOREAN"}, 0},  // its page is not one velkor-pack writes
      {{}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CodePageOfLanguages(c.languages), c.code_page) << c.languages.size();
}

class PackCodePageManifest : public PackTest {
 protected:
  std::string Build(const std::string& text, PackagePlan& plan) {
    IniDocument doc;
    if (auto e = ParseIni(text, "m.ini", doc); !e.empty()) return e;
    return BuildPackagePlan(doc, "m.ini", dir_, "/stubs/x86.exe", "/stubs/x64.exe", plan);
  }
};

// Every name the stub makes a file of is converted; the code page is CodePage=, else the one all
// languages share, else 1252. A refusal names the manifest's line.
TEST_F(PackCodePageManifest, NamesAreStoredInThePackagesCodePage) {
  const std::string head = "[Package]\nOutput=o.exe\nEngine=e.exe\n";
  const std::string japanese = "[Language JAPANESE]\ns0=x\n";
  const std::string table = "\xE8\xA1\xA8.txt";  // U+8868
  struct Case {
    std::string text;
    const char* error;  // "" when the manifest is accepted
    int code_page;
    std::string last_name;  // of the last file
  } cases[] = {
      {head + "[Files]\ne.exe=\nLizenz \xC3\xA4rger.txt=\n", "", 1252, "Lizenz \xE4rger.txt"},
      {head + "[Files]\ne.exe=\n" + table + "=\n" + japanese, "", 932, "\x95\x5C.txt"},
      {head + "CodePage=932\n[Files]\ne.exe=\n" + table + "=\n[Language GERMAN]\ns0=x\n", "", 932,
       "\x95\x5C.txt"},
      {head + "CodePage=1251\n[Files]\ne.exe=\n\xD0\xAF.txt=\n" + japanese, "", 1251, "\xDF.txt"},
      {head + "CodePage=1252\n[Files]\ne.exe=\n" + table + "=\n" + japanese,
       "m.ini:7: '\xE8\xA1\xA8.txt': '\xE8\xA1\xA8' (U+8868) cannot be written in code page 1252 "
       "(CodePage=1252)",
       0, ""},
      {head + "[Files]\ne.exe=\n" + table + "=\n[Language ENGLISH]\n" + japanese,
       "m.ini:6: '\xE8\xA1\xA8.txt': '\xE8\xA1\xA8' (U+8868) cannot be written in code page 1252 "
       "(the package's code page; CodePage= in [Package] sets another)",
       0, ""},
      {head + "[Files]\ne.exe=\nbad\xFF.txt=\n",
       "m.ini:6: invalid UTF-8 at byte 4 of 'bad\xFF.txt'", 0, ""},
      {head + "AgentExeName=\xCE\xA9.exe\n", "m.ini:4: AgentExeName: '\xCE\xA9.exe': ", 0, ""},
      {head + "[Internet]\nSetupFileName=\xCE\xA9.exe\n",
       "m.ini:5: SetupFileName: '\xCE\xA9.exe': ", 0, ""},
      {head + "CodePage=437\n", "m.ini:4: CodePage: expected one of 932, 1250", 0, ""},
      {head + "CodePage=0932x\n", "m.ini:4: CodePage: expected one of", 0, ""},
  };
  for (const Case& c : cases) {
    PackagePlan plan;
    const std::string error = Build(c.text, plan);
    if (*c.error) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      continue;
    }
    ASSERT_EQ(error, "") << c.text;
    EXPECT_EQ(plan.code_page, c.code_page) << c.text;
    EXPECT_EQ(plan.files.back().name, c.last_name) << c.text;
  }

  // The engine, the agent and the update information are names of files too.
  PackagePlan plan;
  ASSERT_EQ(
      Build("[Package]\nOutput=o.exe\nEngine=\xE8\xA1\xA8.exe\nAgentExeName=\xE3\x83\x9D.exe\n"
            "InfoFileName=\xE3\x83\x9D.info\n[Files]\n\xE8\xA1\xA8.exe=\n" +
                japanese,
            plan),
      "");
  EXPECT_EQ(plan.engine, "\x95\x5C.exe");
  EXPECT_EQ(plan.files[0].name, "\x95\x5C.exe");
  EXPECT_EQ(plan.agent_exe_name, "\x83\x7C.exe");
  EXPECT_EQ(plan.info_file_name, "\x83\x7C.info");
}

// Packed, listed and extracted: the files come back under the names the manifest gave.
TEST_F(PackCodePageManifest, PackListAndExtractRoundTrip) {
  struct Case {
    const char* language;
    std::vector<std::string> names;
    int code_page;
  } cases[] = {
      {"GERMAN",
       {"Lizenz \xC3\xA4rger.txt",
        "\xC3\x9C"
        "bersicht.txt"},
       1252},
      {"JAPANESE",
       {"\xE8\xA1\xA8.txt", "\xE3\x83\x9D\xE3\x83\xAA\xE3\x82\xB7\xE3\x83\xBC.txt",
        "\xE8\xA1\xA8 1.txt", "readme.txt"},
       932},
  };
  for (const Case& c : cases) {
    std::string manifest =
        "[Package]\nOutput=out/setup.exe\nStub=stub.exe\nEngine=engine.exe\n"
        "[Files]\nengine.exe=\n";
    Put("engine.exe", "ENGINE");
    for (const std::string& name : c.names) {
      manifest += name + "=content-" + name + "\n";
      WriteFile(dir_ / ("content-" + name), "content of " + name);
    }
    manifest += std::string("[Language ") + c.language + "]\ns0=x\n";
    const fs::path ini = Put("m.ini", manifest);
    PackagePlan plan;
    ASSERT_EQ(LoadManifest(ini, {}, "a", "b", plan), "") << c.language;
    ASSERT_TRUE(WritePackage(plan).ok()) << c.language;

    PackageReport report;
    const auto files = Contents(dir_ / "out/setup.exe", &report);
    EXPECT_TRUE(report.valid());
    EXPECT_EQ(report.code_page, c.code_page);
    // A 1252 package is written as before: no code page recorded, no fourth string.
    EXPECT_EQ(report.volumes[0].descriptor->strings_read, c.code_page == 1252 ? 2 : 4);
    for (const std::string& name : c.names) {
      ASSERT_EQ(files.count(name), 1u) << name;
      EXPECT_EQ(files.at(name), "content of " + name);
    }
    EXPECT_NE(FormatReport(report).find(c.names[0]), std::string::npos);

    const fs::path folder = dir_ / (std::string("x-") + c.language);
    const ExtractReport extracted =
        ExtractPackage((dir_ / "out/setup.exe").string(), folder.string());
    ASSERT_TRUE(extracted.ok()) << extracted.error;
    EXPECT_EQ(extracted.files, int(c.names.size()) + 1);
#ifndef _WIN32
    // A Windows build writes these UTF-8 names through the narrow file functions, which read them
    // in the system's code page; the names an extraction writes are checked on the build machine.
    for (const std::string& name : c.names)
      EXPECT_EQ(ReadFile(folder / name), "content of " + name) << name;
#endif
    fs::remove(dir_ / "out/setup.exe");
  }
}

// A package of an older tool records no code page: its names read as 1252.
TEST_F(PackCodePageManifest, PackagesWithoutACodePageReadAs1252) {
  PackagePlan plan = Plan({{"Lizenz \xE4rger.txt", "data"}});
  ASSERT_TRUE(WritePackage(plan).ok());
  PackageReport report;
  const auto files = Contents(plan.output, &report);
  EXPECT_EQ(report.code_page, 1252);
  EXPECT_EQ(files.count("Lizenz \xC3\xA4rger.txt"), 1u);
  EXPECT_NE(FormatReportJson(report, "t").find("\"code_page\":1252"), std::string::npos);
}

// The internet package's download name is a file the stub writes: in the real file's code page,
// which the internet package records as well.
TEST_F(PackCodePageManifest, InternetPackageNamesTheDownloadInTheRealFilesCodePage) {
  PackagePlan real = Plan({{"a.txt", "data"}});
  real.output = dir_ / "real.exe";
  real.internet_info = InternetInfoFields{"", "", false, "SETUP-9", ""};
  real.code_page = 932;
  ASSERT_TRUE(WritePackage(real).ok());

  InternetPackagePlan plan;
  plan.stub = dir_ / "stub.exe";
  plan.output = dir_ / "out" / "web.exe";
  plan.real_setup = real.output;
  plan.setup_url = "http://downloads.test/product";
  plan.setup_file_name = "\xE8\xA1\xA8-setup.exe";
  const PackResult r = WriteInternetPackage(plan);
  ASSERT_TRUE(r.ok()) << r.error;
  const auto d = ReadDescriptor(plan.output, nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(velkor::ParseInternetInfo(d->strings[2]).setup_file_name, "\x95\x5C-setup.exe");
  EXPECT_EQ(NamesCodePage(*d), 932);

  plan.setup_file_name = "\xC3\x84-setup.exe";  // no such letter in 932
  EXPECT_EQ(WriteInternetPackage(plan).error.rfind("SetupFileName: ", 0), 0u);
}

}  // namespace
}  // namespace velkor::pack
