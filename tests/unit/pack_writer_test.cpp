// What the writer writes reads back: descriptor strings, blocks, files, volumes, checksums.

#include <gtest/gtest.h>

#include "base/bar_list.h"
#include "pack_fixture.h"
#include "scramble.h"

namespace velkor::pack::testing {
namespace {

class PackWriter : public PackTest {};

TEST_F(PackWriter, PlainPackageReadsBackFileForFile) {
  PackagePlan plan =
      Plan({{"notes.txt", TextBytes(10000)}, {"noise.bin", NoiseBytes(5000)}, {"empty.dat", ""}});
  plan.engine_args = "/quiet /x";
  plan.block_size = 4096;
  plan.info_url = "http://updates.test/p";
  plan.info_file_name = "p.ini";
  plan.agent_exe_name = "agent.exe";
  plan.has_agent = true;
  plan.package_token = "PROD-77";
  plan.run_hidden = true;
  plan.languages = {{"GERMAN", {{"s0", "Installation"}, {"s1", ""}}}};
  const PackResult r = WritePackage(plan);
  ASSERT_TRUE(r.ok()) << r.error;
  // notes.txt: 3 blocks, noise.bin: 2, empty.dat: 1, engine: 1.
  EXPECT_EQ(r.file_blocks, 7);
  ASSERT_EQ(r.written, std::vector<fs::path>{plan.output});

  PackageReport report;
  const auto files = Contents(plan.output, &report);
  ASSERT_TRUE(report.valid()) << FormatReport(report);
  EXPECT_TRUE(report.notes.empty()) << FormatReport(report);
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"engine.exe", "ENGINE-IMAGE"},
                                                       {"notes.txt", TextBytes(10000)},
                                                       {"noise.bin", NoiseBytes(5000)},
                                                       {"empty.dat", ""}}));
  EXPECT_EQ(report.main_entry, "engine.exe* /quiet /x");

  const VolumeReport& v = report.volumes.at(0);
  const DescriptorRead& d = *v.descriptor;
  EXPECT_EQ(d.trailer.DataOffset, 1536);
  // FilesCount counts file blocks, not files: the four files here are stored in 1 + 3 + 2 + 1 = 7
  // blocks.
  EXPECT_EQ(d.trailer.FilesCount, 7);
  EXPECT_EQ(d.trailer.DescriptorCount, 2);
  EXPECT_EQ(d.trailer.Flags, 0);
  EXPECT_EQ(d.trailer.HasAgent, 1);
  EXPECT_TRUE(d.has_end_offset);
  EXPECT_EQ(d.end, fs::file_size(plan.output));
  // The outer separator | frames the language and the inner ~ parts its name from its texts. The
  // empty s1 stays in the table as "s1=" rather than being dropped.
  EXPECT_EQ(d.strings[0], "|~GERMAN~s0=Installation~s1=~|");
  EXPECT_EQ(BarListItem(d.strings[1], 0, ""), "http://updates.test/p");
  EXPECT_EQ(BarListItem(d.strings[1], 1, ""), "p.ini");
  EXPECT_EQ(BarListItem(d.strings[1], 2, ""), "agent.exe");
  // Items count from 0. The token is stored scrambled, so it is compared after unscrambling and
  // not as text in the string.
  EXPECT_EQ(UnscrambleTokenChecked(BarListItem(d.strings[1], 3, "")), "PROD-77");
  EXPECT_EQ(BarListItem(d.strings[1], 4, ""), "1");
  EXPECT_EQ(d.strings_read, 2);
  // The engine comes first whatever the order of the files; the stored image stays untouched.
  ASSERT_EQ(v.blocks.size(), 7u);
  // The header holds the date as a decimal number: 1512795197 is 0x5A2B6C3D, which the next line
  // expects from the parsed header. The * behind the name marks the file to start, and its
  // arguments follow.
  EXPECT_EQ(v.blocks[0].header, "|engine.exe* /quiet /x|1512795197|");
  EXPECT_EQ(v.blocks[0].date, 0x5A2B6C3Du);
  // The sign of the length tells how a block is held: above zero it is deflated, at zero or below
  // it is stored as it was. Data that does not shrink must take the second form, or the package
  // would grow.
  for (const BlockInfo& b : v.blocks) {
    if (b.name == "noise.bin") {
      EXPECT_LE(b.length, 0) << "noise does not shrink: stored";
    }
    if (b.name == "notes.txt") {
      EXPECT_GT(b.length, 0) << "text shrinks: deflated";
    }
    EXPECT_LE(b.content_size, 4096u);
  }
  // The comparison stops at 248 because the writer puts the end offset into a slot of the image's
  // header, so the whole image would not match.
  EXPECT_EQ(ReadFile(plan.output).substr(0, 248), FakeStubImage().substr(0, 248));
}

TEST_F(PackWriter, DataAppendedAfterThePackageIsIgnored) {
  PackagePlan plan = Plan({{"a.txt", TextBytes(3000)}});
  ASSERT_TRUE(WritePackage(plan).ok());
  const std::string original = ReadFile(plan.output);
  // The end offset in the image header tells the reader where the package ends, and it looks for
  // the trailer there. Searching back from the end of the file would meet the stray trailer first.
  WriteFile(plan.output,
            original + NoiseBytes(777) + SerializeTrailer(NewTrailer()));  // even a stray trailer
  PackageReport report;
  const auto files = Contents(plan.output, &report);
  ASSERT_TRUE(report.valid()) << FormatReport(report);
  EXPECT_EQ(files.at("a.txt"), TextBytes(3000));
  EXPECT_EQ(report.volumes[0].descriptor->end, original.size());
}

// A stub of plain S bytes has no image header and so no slot for the end offset. The writer must
// leave its 700 bytes untouched, and the reader then has to find the trailer at the very end of
// the file.
TEST_F(PackWriter, WithoutAnImageHeaderNoEndOffsetIsWritten) {
  Put("stub.exe", std::string(700, 'S'));
  PackagePlan plan = Plan({{"a.txt", "abc"}});
  ASSERT_TRUE(WritePackage(plan).ok());
  PackageReport report;
  Contents(plan.output, &report);
  ASSERT_TRUE(report.valid()) << FormatReport(report);
  EXPECT_FALSE(report.volumes[0].descriptor->has_end_offset);
  EXPECT_EQ(ReadFile(plan.output).substr(0, 700), std::string(700, 'S'));
}

TEST_F(PackWriter, CorruptionIsCaughtByTheChecksum) {
  PackagePlan plan = Plan({{"a.txt", TextBytes(3000)}});
  ASSERT_TRUE(WritePackage(plan).ok());
  std::string bytes = ReadFile(plan.output);
  // Offset 1700 lies beyond the first 512 bytes, which the checksum leaves out for a stub image
  // with an end offset.
  bytes[1700] ^= 0x40;
  WriteFile(plan.output, bytes);
  PackageReport report;
  Contents(plan.output, &report);
  EXPECT_FALSE(report.valid());
  EXPECT_FALSE(report.volumes[0].checksum_pass);
}

TEST(PackSpaceTable, RoundsEveryFileUpToEachClusterSize) {
  // Entry i is for clusters of 256 << i; entry 0 (cluster unknown) assumes 64 KiB.
  const auto t = ComputeSpaceTable({1, 4097, 0});
  // With 512-byte clusters 1 byte takes one cluster and 4097 bytes take nine, 512 + 4608; with
  // 8192-byte clusters both take one. The empty file needs no cluster and adds nothing.
  const std::array<uint32_t, 9> expected = {65536 + 65536, 512 + 4608,    1024 + 5120,
                                            2048 + 6144,   4096 + 8192,   8192 + 8192,
                                            16384 + 16384, 32768 + 32768, 65536 + 65536};
  EXPECT_EQ(t, expected);
  // Two files of 3000000000 bytes need 6000000000, more than 32 bits hold. A wrapped entry would
  // read about 1.7 GB and let the files seem to fit where they do not.
  const auto big = ComputeSpaceTable({3000000000u, 3000000000u});
  for (uint32_t entry : big) EXPECT_EQ(entry, 0xFFFFFFFFu) << "saturates instead of wrapping";
}

TEST_F(PackWriter, SpaceTableCountsTheAgentCopy) {
  PackagePlan plan = Plan({{"a.txt", std::string(5000, 'a')}});
  ASSERT_TRUE(WritePackage(plan).ok());
  const auto without = ReadDescriptor(plan.output, nullptr)->trailer.SpaceTable;
  EXPECT_EQ(without[4], 4096u + 8192u);  // engine.exe and a.txt on 4 KiB clusters
  plan.has_agent = true;
  plan.agent_exe_name = "agent.exe";
  ASSERT_TRUE(WritePackage(plan).ok());
  EXPECT_EQ(ReadDescriptor(plan.output, nullptr)->trailer.SpaceTable[4], 4096u + 8192u + 4096u);
}

TEST_F(PackWriter, OutputDependsOnlyOnTheInput) {
  PackagePlan plan = Plan({{"a.txt", TextBytes(50000)}, {"b.bin", NoiseBytes(20000)}});
  // Blocks of 3000 bytes give 17 for a.txt, 7 for b.bin and 1 for the engine, enough for four
  // threads to finish them out of order.
  plan.block_size = 3000;
  // With a token in the plan, its scrambling must also give the same bytes on both runs; a random
  // salt would break the comparison.
  plan.package_token = "T";
  plan.threads = 1;
  ASSERT_TRUE(WritePackage(plan).ok());
  const std::string one_thread = ReadFile(plan.output);
  plan.threads = 4;
  ASSERT_TRUE(WritePackage(plan).ok());
  EXPECT_EQ(ReadFile(plan.output), one_thread) << "blocks must be written in order";

  plan.level = 0;
  ASSERT_TRUE(WritePackage(plan).ok());
  PackageReport report;
  EXPECT_EQ(Contents(plan.output, &report).at("a.txt"), TextBytes(50000));
  for (const BlockInfo& b : report.volumes[0].blocks) EXPECT_LE(b.length, 0);
}

TEST_F(PackWriter, MultiVolumeSetFollowsTheVolumeNamingRule) {
  PackagePlan plan = Plan({{"a.txt", TextBytes(30000)}, {"b.bin", NoiseBytes(9000)}});
  // The 9000 bytes of noise stay stored, and with the data starting at 1536 they cannot fit into
  // two volumes of 5000, so at least three files come out.
  plan.volume_size = 5000;
  plan.level = 9;
  const PackResult r = WritePackage(plan);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_GE(r.written.size(), 3u);
  EXPECT_EQ(r.written[0], plan.output);
  // The first volume keeps the output's own name, and the numbering goes on with .002, not .001.
  EXPECT_EQ(r.written[1], dir_ / "out" / "setup.exe.002");
  EXPECT_EQ(r.written[2], dir_ / "out" / "setup.exe.003");
  for (const auto& p : r.written) EXPECT_LE(fs::file_size(p), 5000u) << p;

  PackageReport report;
  const auto files = Contents(plan.output, &report);
  ASSERT_TRUE(report.valid()) << FormatReport(report);
  ASSERT_EQ(report.volumes.size(), r.written.size());
  EXPECT_EQ(files.at("a.txt"), TextBytes(30000));
  EXPECT_EQ(files.at("b.bin"), NoiseBytes(9000));
  for (size_t i = 0; i < report.volumes.size(); ++i) {
    const velkor::Trailer& t = report.volumes[i].descriptor->trailer;
    // The flag means that another volume follows: it is set in each volume but the last, where i +
    // 1 equals the number of volumes.
    EXPECT_EQ((t.Flags & kFlagMultiVolume) != 0, i + 1 < report.volumes.size()) << i;
    // Each volume repeats the block count of the whole set, not its own.
    EXPECT_EQ(t.FilesCount, r.file_blocks);
    if (i > 0) {
      EXPECT_EQ(t.DataOffset, 0) << "further volumes hold file blocks only";
      EXPECT_FALSE(report.volumes[i].blocks.empty());
    }
  }
  // Unpacking may also be started from a name ending in ".001".
  fs::copy_file(plan.output, dir_ / "out" / "setup.exe.001");
  PackageReport from001;
  // The set's base name is found by dropping .001, so the copy leads to setup.exe.002 and on, the
  // same further volumes as before.
  EXPECT_EQ(Contents(dir_ / "out" / "setup.exe.001", &from001).at("b.bin"), NoiseBytes(9000));
  EXPECT_TRUE(from001.valid()) << FormatReport(from001);
}

TEST_F(PackWriter, MissingVolumeMakesTheSetInvalid) {
  PackagePlan plan = Plan({{"b.bin", NoiseBytes(9000)}});
  plan.volume_size = 4000;
  const PackResult r = WritePackage(plan);
  ASSERT_TRUE(r.ok()) << r.error;
  fs::remove(r.written.at(1));
  PackageReport report = InspectPackage(plan.output);
  EXPECT_FALSE(report.valid());
}

// In a span set the output file is a launcher, and the data volumes are numbered from .001 beside
// it. A plain multi-volume set starts its data in the output file and goes on with .002.
TEST_F(PackWriter, SpanSetHasALauncherAndVolumesFrom001) {
  PackagePlan plan = Plan({{"a.txt", TextBytes(20000)}, {"b.bin", NoiseBytes(6000)}});
  plan.span = true;
  plan.volume_size = 6000;
  plan.has_agent = true;
  plan.agent_exe_name = "agent.exe";
  plan.show_activity_bar = true;
  const PackResult r = WritePackage(plan);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_GE(r.written.size(), 3u);
  EXPECT_EQ(r.written[0], plan.output);
  EXPECT_EQ(r.written[1], dir_ / "out" / "setup.exe.001");
  EXPECT_EQ(r.written[2], dir_ / "out" / "setup.exe.002");

  PackageReport report;
  const auto files = Contents(plan.output, &report);
  ASSERT_TRUE(report.valid()) << FormatReport(report);
  EXPECT_EQ(files.at("a.txt"), TextBytes(20000));
  EXPECT_EQ(files.at("b.bin"), NoiseBytes(6000));
  const VolumeReport& launcher = report.volumes[0];
  EXPECT_TRUE(launcher.is_launcher);
  EXPECT_EQ(launcher.descriptor->trailer.Flags, kFlagSpanCd | kFlagShowActivityBar);
  EXPECT_EQ(launcher.descriptor->trailer.HasAgent, 1);
  // The first volume is a whole setup file too: the agent copy is cut from it.
  const VolumeReport& first = report.volumes[1];
  EXPECT_EQ(first.descriptor->trailer.Flags, kFlagMultiVolume | kFlagShowActivityBar);
  // An agent cut from the first volume takes its descriptor strings along, so they must match the
  // launcher's.
  EXPECT_EQ(first.descriptor->strings, launcher.descriptor->strings);
  EXPECT_TRUE(first.descriptor->has_end_offset);
  EXPECT_EQ(ReadFile(r.written[1]).substr(0, 248), FakeStubImage().substr(0, 248));
}

TEST_F(PackWriter, InternetPackageCarriesTheRealFilesToken) {
  PackagePlan real = Plan({{"a.txt", TextBytes(4000)}});
  real.output = dir_ / "real.exe";
  // Just the token is given in the real package; address, file name and size stay empty here and
  // are filled in by the internet package.
  real.internet_info = InternetInfoFields{"", "", false, "SETUP-9", ""};
  real.languages = {{"ENGLISH", {{"s0", "Product"}}}};
  real.has_agent = true;
  real.agent_exe_name = "agent.exe";
  real.trace_log = true;
  ASSERT_TRUE(WritePackage(real).ok());

  InternetPackagePlan plan;
  plan.stub = dir_ / "stub.exe";
  plan.output = dir_ / "out" / "web.exe";
  plan.real_setup = real.output;
  plan.setup_url = "http://downloads.test/product//";
  plan.ask_before_download = true;
  const PackResult r = WriteInternetPackage(plan);
  ASSERT_TRUE(r.ok()) << r.error;

  PackageReport report = InspectPackage(plan.output);
  ASSERT_TRUE(report.valid()) << FormatReport(report);
  EXPECT_EQ(report.file_blocks, 0);
  const DescriptorRead& d = *report.volumes[0].descriptor;
  const auto real_descriptor = ReadDescriptor(real.output, nullptr);
  ASSERT_TRUE(real_descriptor);
  const DescriptorRead& rd = *real_descriptor;
  EXPECT_EQ(d.trailer.DescriptorCount, 3);
  EXPECT_EQ(d.trailer.InternetPackage, 1);
  EXPECT_EQ(d.trailer.AskBeforeDownload, 1);
  EXPECT_EQ(d.trailer.HasAgent, 1);
  EXPECT_EQ(d.trailer.Flags, kFlagTraceLog);
  EXPECT_EQ(d.strings[0], rd.strings[0]);
  EXPECT_EQ(d.strings[1], rd.strings[1]);
  EXPECT_EQ(BarListItem(d.strings[2], 0, ""), "http://downloads.test/product");
  EXPECT_EQ(BarListItem(d.strings[2], 1, ""), "real.exe");
  EXPECT_EQ(BarListItem(d.strings[2], 2, ""), "0");
  EXPECT_EQ(UnscrambleTokenChecked(BarListItem(d.strings[2], 3, "")), "SETUP-9");
  EXPECT_EQ(UnscrambleTokenChecked(BarListItem(rd.strings[2], 3, "")), "SETUP-9");
  EXPECT_EQ(BarListItem(d.strings[2], 4, ""), std::to_string(fs::file_size(real.output)));
}

TEST_F(PackWriter, InternetPackageRefusesUnsuitableRealFiles) {
  PackagePlan no_token = Plan({{"a.txt", "x"}});
  no_token.output = dir_ / "plain.exe";
  ASSERT_TRUE(WritePackage(no_token).ok());
  PackagePlan multi = Plan({{"b.bin", NoiseBytes(6000)}});
  multi.output = dir_ / "multi.exe";
  multi.volume_size = 4000;
  multi.internet_info = InternetInfoFields{"", "", false, "T", ""};
  ASSERT_TRUE(WritePackage(multi).ok());
  PackagePlan good = Plan({{"a.txt", "x"}});
  good.output = dir_ / "good.exe";
  good.internet_info = InternetInfoFields{"", "", false, "T", ""};
  ASSERT_TRUE(WritePackage(good).ok());
  const fs::path real_ok = good.output;
  // Four cases spoil the real file: no token, split into volumes, not a package, not there. The
  // last has a good file but an address of one slash, which is empty once closing slashes are cut.
  struct Case {
    fs::path real;
    std::string url;
    const char* error;
  } cases[] = {
      {dir_ / "plain.exe", "http://h", "real setup file carries no SetupToken"},
      {dir_ / "multi.exe", "http://h", "real setup file is a multi-volume"},
      {dir_ / "stub.exe", "http://h", "real setup file: stub.exe: no package trailer"},
      {dir_ / "absent.exe", "http://h", "real setup file: absent.exe: no such file"},
      {real_ok, "/", "no setup address given"},
  };
  for (const Case& c : cases) {
    InternetPackagePlan plan;
    plan.stub = dir_ / "stub.exe";
    plan.output = dir_ / "out" / "web.exe";
    plan.real_setup = c.real;
    plan.setup_url = c.url;
    const PackResult r = WriteInternetPackage(plan);
    // Searching with rfind at position 0 tests for a prefix; the message may go on with details
    // behind the expected text.
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(PackWriter, ErrorsLeaveNothingBehind) {
  // Each case starts from a valid plan and changes one thing, so the message belongs to that
  // change.
  struct Case {
    const char* what;
    std::function<void(PackagePlan&)> change;
    const char* error;
  } cases[] = {
      {"missing file",
       [&](PackagePlan& s) {
         s.files.push_back({"gone.txt", dir_ / "gone.txt", 0});
       },
       "file not found: "},
      {"folder in name", [&](PackagePlan& s) { s.files[1].name = "sub/a.txt"; },
       "'sub/a.txt' has a folder part"},
      {"same name twice",
       [&](PackagePlan& s) {
         // Names are compared without regard to case, as Windows does: A.TXT clashes with a.txt.
         s.files.push_back({"A.TXT", s.files[1].source, 0});
       },
       "file named twice: A.TXT"},
      {"engine not packed", [](PackagePlan& s) { s.engine = "other.exe"; },
       "engine other.exe is not one"},
      {"bar in a field", [](PackagePlan& s) { s.info_url = "http://a|b"; },
       "InfoUrl must not contain '|'"},
      {"agent without name", [](PackagePlan& s) { s.has_agent = true; },
       "HasAgent needs AgentExeName"},
      {"volume too small", [](PackagePlan& s) { s.volume_size = 1000; },
       "volume size 1000 is too small"},
      {"stub missing", [&](PackagePlan& s) { s.stub = dir_ / "none.exe"; }, "stub image not found"},
      {"stub is a package", [&](PackagePlan& s) { s.stub = dir_ / "built.exe"; },
       "stub image already carries"},
      {"no output folder", [&](PackagePlan& s) { s.output = dir_ / "nowhere" / "x.exe"; },
       "output folder does not exist"},
      {"level", [](PackagePlan& s) { s.level = 13; }, "compression level must be 0 to 12"},
  };
  // A finished package serves as the stub in one case. It must exist before the loop, where the
  // changes are applied and the plans written.
  PackagePlan built = Plan({});
  built.output = dir_ / "built.exe";
  ASSERT_TRUE(WritePackage(built).ok());
  for (const Case& c : cases) {
    PackagePlan plan = Plan({{"a.txt", TextBytes(2000)}});
    plan.volume_size = 0;
    c.change(plan);
    const PackResult r = WritePackage(plan);
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.what << ": " << r.error;
    EXPECT_TRUE(r.written.empty());
    EXPECT_TRUE(OutFiles().empty()) << c.what;
  }
}

// Both separators must be missing from the texts, or the table would split in the wrong place. No
// language at all gives the single *; texts with ~ and ^ keep | outside and move the inner
// separator to !.
TEST(PackLanguageTable, SeparatorsAvoidTheTexts) {
  struct Case {
    std::vector<LanguageEntry> languages;
    const char* table;
  } cases[] = {
      {{}, "*"},
      {{{"ENGLISH", {{"s0", "Setup"}}}, {"GERMAN", {{"s0", "Installation"}}}},
       "|~ENGLISH~s0=Setup~|~GERMAN~s0=Installation~|"},
      // Button captions hold "|": the table moves to the next free separator.
      {{{"GERMAN", {{"BtnText", "|&OK|&Abbrechen|"}}}}, "^~GERMAN~BtnText=|&OK|&Abbrechen|~^"},
      {{{"FRENCH", {{"s1", "a~b"}, {"s2", "c^d"}}}}, "|!FRENCH!s1=a~b!s2=c^d!|"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(BuildLanguageTable(c.languages, &error), c.table);
    EXPECT_EQ(error, "");
  }
  std::string error;
  // This text uses up the candidates for the separators, so the table comes back empty and the
  // error is filled. An empty result cannot be mistaken for a valid table, as even no languages
  // give *.
  EXPECT_EQ(BuildLanguageTable({{"GERMAN", {{"s0", "|~^!@#$&`%"}}}}, &error), "");
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace velkor::pack::testing
