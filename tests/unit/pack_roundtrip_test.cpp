// Packages from the writer, read by the stub's own reader: descriptor strings, tokens, checksum,
// space table, for every layout, with and without data appended after the package.

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "package/file_info.h"
#include "package/package_reader.h"

namespace velkor::pack::testing {
namespace {

// Writes packages with WritePackage and WriteInternetPackage and reads them back through
// TGFileInfo, ReadTrailer and PackageChecksum, so the two sides must agree on the format. Full()
// makes the plan, ExpectEveryVolumePasses tests trailer and checksum of the files it is given, and
// ExpectDescriptor tests strings and flags. Extra bytes are appended after writing and before
// reading, so the same checks cover files that grew later. Several values are spelled out in both
// Full() and ExpectDescriptor and have to change together.
class PackRoundTrip : public PackTest {
 protected:
  PackagePlan Full() {
    PackagePlan plan = Plan({{"a.txt", TextBytes(30000)}, {"b.bin", NoiseBytes(7000)}});
    plan.block_size = 8192;
    plan.info_url = "http://updates.test/product";
    // The reader gives this name back without its folder, along with product-update.original from
    // the same stem.
    plan.info_file_name = "info/product-update.ini";
    plan.agent_exe_name = "agent.exe";
    plan.has_agent = true;
    plan.package_token = "PRODUCT-TOKEN-1";
    plan.run_hidden = true;
    plan.confirm_temp_drive = true;
    plan.trace_log = true;
    plan.languages = {{"GERMAN", {{"s0", "Installation"}, {"BtnText", "|&OK|&Abbrechen|"}}},
                      {"ENGLISH", {{"s0", "Setup"}}}};
    plan.internet_info = InternetInfoFields{"", "", false, "SETUP-TOKEN-1", ""};
    return plan;
  }

  // Every file of the set passes the stub's trailer and checksum test.
  static void ExpectEveryVolumePasses(const std::vector<fs::path>& files) {
    for (const fs::path& f : files) {
      Trailer t;
      ASSERT_TRUE(ReadTrailer(f.string(), &t)) << f;
      EXPECT_TRUE(t.HasMagic()) << f;
      EXPECT_EQ(t.TrailerSize, 74) << f;
      const uint32_t computed = PackageChecksum(f.string(), t.TrailerSize);
      // The skip value is ruled out first, since a match on it would say nothing about the bytes.
      EXPECT_NE(computed, kChecksumSkip) << f;
      EXPECT_EQ(computed, t.Checksum) << f;
    }
  }

  // The descriptor the stub reads from a first volume carries what the PackagePlan said.
  static void ExpectDescriptor(const TGFileInfo& info, const PackagePlan& plan, std::string_view language_table) {
    EXPECT_TRUE(info.HasPackage());
    EXPECT_EQ(info.LanguageTable, language_table);
    EXPECT_EQ(info.InfoUrl(), plan.info_url);
    EXPECT_EQ(info.InfoFileName(), "product-update.ini");
    EXPECT_EQ(info.OriginalFileName(), "product-update.original");
    EXPECT_EQ(info.AgentExeName(), "agent.exe");
    EXPECT_EQ(info.PackageToken(true), "PRODUCT-TOKEN-1");
    EXPECT_EQ(info.SetupToken(true), "SETUP-TOKEN-1");
    EXPECT_TRUE(info.RunHidden());
    EXPECT_TRUE(info.ConfirmTempDrive());
    EXPECT_TRUE(info.TraceLog());
    EXPECT_TRUE(info.HasAgent());
    // Full() leaves these two unset, so they show that the flags it sets do not spill over into
    // others.
    EXPECT_FALSE(info.ShowActivityBar());
    EXPECT_FALSE(info.ThisIs_AutoUpdateProg());
  }
};

TEST_F(PackRoundTrip, EveryLayoutReadsBackThroughTheStubsReader) {
  struct Layout {
    const char* name;
    uint64_t volume_size;
    bool span;
    bool append;
  } layouts[] = {
      {"plain", 0, false, false},
      {"plain with data appended", 0, false, true},
      {"multi-volume", 6000, false, false},
      {"multi-volume with data appended to the first volume", 6000, false, true},
      {"span", 0, true, false},
      {"span over several volumes, data appended", 6000, true, true},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    // Starts each layout empty, so no volume of an earlier one lies beside the new files.
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    PackagePlan plan = Full();
    plan.volume_size = l.volume_size;
    plan.span = l.span;
    const PackResult r = WritePackage(plan);
    ASSERT_TRUE(r.ok()) << r.error;
    // A span set holds the outer file and at least one volume, so there it takes more than 2 files
    // to mean several volumes. The 7000 noise bytes of b.bin cannot fit into 6000, which forces
    // the split.
    ASSERT_EQ(r.written.size() > (l.span ? 2u : 1u), l.volume_size != 0);
    if (l.append) {
      // Signing tools and download wrappers add bytes after the package of a stub image.
      const fs::path first = l.span ? r.written[1] : r.written[0];
      // The old content is read in full before WriteFile truncates the file.
      WriteFile(first, ReadFile(first) + NoiseBytes(3333, 9));
    }
    ExpectEveryVolumePasses(r.written);

    const std::string table = BuildLanguageTable(plan.languages, nullptr);
    const TGFileInfo own(plan.output.string());
    ExpectDescriptor(own, plan, table);
    EXPECT_EQ(own.SpanCd(), l.span);
    if (l.span) {
      // With span the outer file is not marked multi-volume even when several volumes follow; that
      // flag and the block count are checked on the first volume.
      EXPECT_FALSE(own.MultiVolume());
      const TGFileInfo first(r.written[1].string());  // what the second span level unpacks
      ExpectDescriptor(first, plan, table);
      EXPECT_FALSE(first.SpanCd());
      EXPECT_EQ(first.MultiVolume(), r.written.size() > 2);
      EXPECT_EQ(first.trailer.FilesCount, r.file_blocks);
    } else {
      EXPECT_EQ(own.MultiVolume(), r.written.size() > 1);
      // FilesCount holds blocks, not files: a file cut into several blocks counts several times.
      EXPECT_EQ(own.trailer.FilesCount, r.file_blocks);
    }
    // The space table as the stub picks its entries: engine 12 bytes, a.txt 30000, b.bin 7000, and
    // the agent copy (stub image + descriptor strings + trailer).
    const uint64_t agent = 1536 + 8 + own.LanguageTable.size() + own.PackageInfo.size() + 4 +
                           own.InternetInfo.size() + 74;
    // Files are rounded up one by one, not as a total: at 4096, 12 becomes 4096, 30000 becomes
    // 32768 and 7000 becomes 8192.
    auto rounded = [&](uint64_t cluster) {
      auto up = [&](uint64_t n) { return (n + cluster - 1) / cluster * cluster; };
      return static_cast<double>(up(12) + up(30000) + up(7000) + up(agent));
    };
    EXPECT_EQ(own.RequiredSpaceForClusterSize(4096), rounded(4096));
    EXPECT_EQ(own.RequiredSpaceForClusterSize(512), rounded(512));
    // A cluster size of 0 has to give the same figure as 65536.
    EXPECT_EQ(own.RequiredSpaceForClusterSize(0), rounded(65536));

    const auto files = Contents(plan.output);
    EXPECT_EQ(files.at("a.txt"), TextBytes(30000));
    EXPECT_EQ(files.at("b.bin"), NoiseBytes(7000));
  }
}

TEST_F(PackRoundTrip, InternetPackageMatchesItsRealSetupFile) {
  PackagePlan real = Full();
  real.output = dir_ / "real-setup.exe";
  ASSERT_TRUE(WritePackage(real).ok());
  InternetPackagePlan plan;
  plan.stub = dir_ / "stub.exe";
  plan.output = dir_ / "out" / "web.exe";
  plan.real_setup = real.output;
  // The trailing slash is dropped by the time the reader returns the address.
  plan.setup_url = "http://downloads.test/product/";
  plan.always_download = true;
  const PackResult r = WriteInternetPackage(plan);
  ASSERT_TRUE(r.ok()) << r.error;
  WriteFile(plan.output, ReadFile(plan.output) + "appended");
  ExpectEveryVolumePasses({plan.output});

  const TGFileInfo web(plan.output.string());
  const TGFileInfo downloaded(real.output.string());
  EXPECT_TRUE(web.InternetPackage());
  EXPECT_FALSE(web.AskBeforeDownload());
  EXPECT_EQ(web.SetupUrl(), "http://downloads.test/product");
  EXPECT_EQ(web.SetupFileName(), "real-setup.exe");
  EXPECT_TRUE(web.AlwaysDownload());
  EXPECT_EQ(web.SetupSize(), std::to_string(fs::file_size(real.output)));
  EXPECT_TRUE(web.SameSetupToken(downloaded));
  // The web plan sets neither token nor agent name, so these must come from the real setup file.
  EXPECT_EQ(web.PackageToken(true), "PRODUCT-TOKEN-1");
  EXPECT_EQ(web.AgentExeName(), "agent.exe");
  EXPECT_TRUE(web.HasAgent());
  EXPECT_EQ(web.trailer.FilesCount, 0);

  // A real file of another product does not match.
  PackagePlan other = Full();
  other.output = dir_ / "other.exe";
  // The rest of Full() stays the same, so the differing setup token is what has to break the
  // match.
  other.internet_info->setup_token = "SETUP-TOKEN-2";
  ASSERT_TRUE(WritePackage(other).ok());
  EXPECT_FALSE(web.SameSetupToken(TGFileInfo(other.output.string())));
}

}  // namespace
}  // namespace velkor::pack::testing
