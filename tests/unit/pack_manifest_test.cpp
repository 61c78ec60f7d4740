// The INI manifest: parsing, overrides and the checks that turn mistakes into one clear line.

#include <gtest/gtest.h>

#include "manifest.h"
#include "pack_fixture.h"

namespace velkor::pack::testing {
namespace {

// Takes manifest text through its stages: ParseIni splits it into sections and entries that
// remember their line, ApplyOverride changes that document, and BuildPackagePlan checks names and
// values and fills a PackagePlan. LoadManifest does the same for a file with a list of overrides.
// Each of these returns an empty string on success and the error otherwise, so the tests compare
// with "" or match the start of a message. Malformed syntax is refused while parsing, unknown keys
// and bad values while building.
TEST(PackIni, ReadsSectionsKeysAndValues) {
  IniDocument doc;
  ASSERT_EQ(ParseIni("\xEF\xBB\xBF; comment\r\n[Package]\r\n  Engine =  setup.exe \r\n# more\n"
                     "EngineArgs=\"  /a /b \"\nInfoUrl=\n[Files]\na.txt=src/a.txt\n",
                     "m.ini", doc),
            "");
  ASSERT_EQ(doc.sections.size(), 2u);
  const auto& e = doc.sections[0].entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].key, "Engine");
  EXPECT_EQ(e[0].value, "setup.exe");
  EXPECT_EQ(e[0].line, 3);
  EXPECT_EQ(e[1].value, "  /a /b ");  // quotes keep inner blanks
  EXPECT_EQ(e[2].value, "");
  EXPECT_EQ(doc.sections[1].entries[0].value, "src/a.txt");
}

TEST(PackIni, RejectsMalformedLinesWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Engine=a\n", "m.ini:1: key outside a section"},
      {"[Package]\nEngine\n", "m.ini:2: expected key=value"},
      {"[Package\n", "m.ini:1: section line without ']'"},
      {"[Package]\nEngine=a\nengine=b\n", "m.ini:3: key engine given twice"},
      {"[Package]\n[package]\n", "m.ini:2: section [package] given twice"},
      {"[Package]\n=x\n", "m.ini:2: empty key"},
  };
  // Just the start of the message is compared, so the wording behind it may vary. Repeats are
  // found without regard to case and reported at the second occurrence.
  for (const Case& c : cases) {
    IniDocument doc;
    EXPECT_EQ(ParseIni(c.text, "m.ini", doc).rfind(c.error, 0), 0u)
        << c.text << " -> " << ParseIni(c.text, "m.ini", doc);
  }
}

TEST(PackIni, OverridesReplaceOrAdd) {
  IniDocument doc;
  ASSERT_EQ(ParseIni("[Package]\nCompressionLevel=6\n", "m.ini", doc), "");
  EXPECT_EQ(ApplyOverride("package/compressionlevel=9", doc), "");
  // The key ends at the first '=', so the value keeps its own " = ". The section does not exist
  // yet and is added.
  EXPECT_EQ(ApplyOverride("Language GERMAN/s0=Hallo = Welt", doc), "");
  EXPECT_EQ(doc.sections[0].entries.size(), 1u);
  EXPECT_EQ(doc.sections[0].entries[0].value, "9");
  EXPECT_EQ(doc.sections[1].name, "Language GERMAN");
  EXPECT_EQ(doc.sections[1].entries[0].value, "Hallo = Welt");
  // In turn: no '/', no '=', an empty section and an empty key.
  for (const char* bad : {"Package.Level=9", "Package/Level", "/Level=1", "Package/=1"})
    EXPECT_NE(ApplyOverride(bad, doc), "") << bad;
}

TEST(PackIni, Sizes) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {{"0", true, 0},         {"1457664", true, 1457664},
               {"64K", true, 65536},   {"2m", true, 2u << 20},
               {"1G", true, 1u << 30}, {"", false, 0},
               {"1.5M", false, 0},     {"-1", false, 0},
               {"K", false, 0},        {"999999999999G", false, 0}};
  for (const Case& c : cases) {
    // No case expects 12345, so a success that leaves v untouched fails. 999999999999G is about
    // 1.07e21 bytes, more than 64 bits hold, and must be refused instead of wrapping.
    uint64_t v = 12345;
    EXPECT_EQ(ParseSize(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

class PackManifest : public PackTest {
 protected:
  // Returns the first error, from parsing or from building. Relative paths resolve against dir_.
  // The two stub paths are plain names that no test creates, so building a plan must not depend on
  // opening them.
  std::string Build(const std::string& text, PackagePlan& plan) {
    IniDocument doc;
    if (auto e = ParseIni(text, "m.ini", doc); !e.empty()) return e;
    return BuildPackagePlan(doc, "m.ini", dir_, "/stubs/x86.exe", "/stubs/x64.exe", plan);
  }
};

TEST_F(PackManifest, EveryKeyReachesThePlan) {
  fs::create_directories(dir_ / "payload");
  // b.dat is written before a.dat, so creation order cannot pass for the name order expected
  // below.
  Put("payload/b.dat", "b");
  Put("payload/a.dat", "a");
  PackagePlan plan;
  ASSERT_EQ(
      Build(
          "[Package]\nOutput=out/setup.exe\nArch=x64\nFolder=payload\nEngine=engine.exe\n"
          "EngineArgs=/x\nCompressionLevel=9\nBlockSize=64K\nVolumeSize=1M\nSpan=1\n"
          "ConfirmTempDrive=1\nShowActivityBar=yes\nTraceLog=true\nHasAgent=1\n"
          "InfoUrl=http://h/u\nInfoFileName=u.ini\nAgentExeName=agent.exe\nPackageToken=T-1\n"
          "RunHidden=1\n[Files]\nengine.exe=bin/eng.exe\nreadme.txt=\n"
          "[Internet]\nSetupToken=S-1\nSetupUrl=http://h/s\nSetupFileName=s.exe\nAlwaysDownload=1\n"
          "[Language german]\ns0=Titel\nbtntext=|&OK|\n",
          plan),
      "");
  EXPECT_EQ(plan.output, dir_ / "out/setup.exe");
  EXPECT_EQ(plan.stub, "/stubs/x64.exe");
  // The two [Files] entries come first, then the two found in Folder. This test creates neither
  // bin/eng.exe nor readme.txt, so a plan may name sources that are not there.
  ASSERT_EQ(plan.files.size(), 4u);
  EXPECT_EQ(plan.files[0].source, dir_ / "bin/eng.exe");
  EXPECT_EQ(plan.files[1].source, dir_ / "readme.txt");  // empty value: the name itself
  EXPECT_EQ(plan.files[2].name, "a.dat");                // folder contents in name order
  EXPECT_EQ(plan.files[3].name, "b.dat");
  EXPECT_EQ(plan.engine_args, "/x");
  EXPECT_EQ(plan.level, 9);
  EXPECT_EQ(plan.block_size, 65536u);
  EXPECT_EQ(plan.volume_size, 1u << 20);
  // The manifest gives these as 1, yes and true, so all three spellings have to work.
  EXPECT_TRUE(plan.span && plan.confirm_temp_drive && plan.show_activity_bar && plan.trace_log &&
              plan.has_agent && plan.run_hidden);
  EXPECT_EQ(plan.info_url, "http://h/u");
  EXPECT_EQ(plan.info_file_name, "u.ini");
  EXPECT_EQ(plan.agent_exe_name, "agent.exe");
  EXPECT_EQ(plan.package_token, "T-1");
  ASSERT_TRUE(plan.internet_info);
  EXPECT_EQ(plan.internet_info->setup_token, "S-1");
  EXPECT_TRUE(plan.internet_info->always_download);
  ASSERT_EQ(plan.languages.size(), 1u);
  EXPECT_EQ(plan.languages[0].name, "GERMAN");
  // Index 1 is btntext: the texts keep the manifest's order.
  EXPECT_EQ(plan.languages[0].texts[1].second, "|&OK|");

  PackagePlan plain;
  // An absolute Output has to stay as given and not end up below dir_.
  const fs::path absolute = dir_ / "elsewhere" / "o.exe";
  ASSERT_EQ(Build("[Package]\nOutput=" + absolute.string() + "\nEngine=e.exe\n", plain), "");
  EXPECT_EQ(plain.stub, "/stubs/x86.exe");  // the shipped 32-bit stub by default
  EXPECT_EQ(plain.output, absolute);
}

TEST_F(PackManifest, MistakesAreRefusedWithOneLine) {
  fs::create_directories(dir_ / "nested/sub");
  const std::string head = "[Package]\nOutput=o.exe\nEngine=e.exe\n";
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {head + "Compression=9\n", "m.ini:4: unknown key Compression in [Package]"},
      {head + "[Extras]\n", "m.ini:4: unknown section [Extras]"},
      {head + "[Language KLINGON]\n", "m.ini:4: unknown language 'KLINGON'"},
      {head + "[Language GERMAN]\ns9=x\n", "m.ini:5: unknown key s9 in [Language GERMAN]"},
      {head + "[Internet]\nToken=x\n", "m.ini:5: unknown key Token in [Internet]"},
      {head + "Span=maybe\n", "m.ini:4: Span: expected 0 or 1"},
      {head + "CompressionLevel=13\n", "m.ini:4: CompressionLevel: expected 0 to 12"},
      {head + "BlockSize=0\n", "m.ini:4: BlockSize: expected a size"},
      {head + "Arch=arm\n", "m.ini:4: Arch: expected x86 or x64"},
      {head + "Version=0\n", "m.ini:4: Version: expected a version from 1 to 2147483647"},
      {head + "Version=2K\n", "m.ini:4: Version: expected a version"},
      {head + "Version=2147483648\n", "m.ini:4: Version: expected a version"},
      {head + "[Files]\nsub/a.txt=x\n", "m.ini:5: 'sub/a.txt' has a folder part"},
      {head + "[Files]\nsub\\a.txt=x\n", "m.ini:5: 'sub\\a.txt' has a folder part"},
      {head + "Folder=nested\n", "m.ini:4: Folder: "},
      {head + "Folder=absent\n", "m.ini:4: Folder: no such folder"},
      {"[Package]\nEngine=e.exe\n", "m.ini: no Output given"},
      {"[Package]\nOutput=o.exe\n", "m.ini: no Engine given"},
      {"[Files]\n", "m.ini: no [Package] section"},
  };
  // Some values lie just outside their range: level 13 with a top of 12, and 2147483648, one above
  // the largest signed 32-bit number. Errors about something absent carry no line number.
  for (const Case& c : cases) {
    PackagePlan plan;
    const std::string error = Build(c.text, plan);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST_F(PackManifest, LoadAppliesOverridesBeforeChecking) {
  const fs::path m = Put("m.ini", "[Package]\nOutput=o.exe\nEngine=e.exe\n");
  PackagePlan plan;
  const fs::path out = dir_ / "y.exe";
  EXPECT_EQ(LoadManifest(m, {"Package/CompressionLevel=0", "Package/Output=" + out.string()}, "a",
                         "b", plan),
            "");
  EXPECT_EQ(plan.level, 0);
  EXPECT_EQ(plan.output, out);
  PackagePlan bad;
  // An override comes from no line, so the error names just the file. It is caught because the
  // checks run after the overrides are applied.
  EXPECT_EQ(LoadManifest(m, {"Package/Colour=red"}, "a", "b", bad)
                .rfind(m.string() + ": unknown key Colour", 0),
            0u);
  EXPECT_EQ(LoadManifest(dir_ / "none.ini", {}, "a", "b", bad).rfind("cannot read manifest", 0),
            0u);
}

}  // namespace
}  // namespace velkor::pack::testing
