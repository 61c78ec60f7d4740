// Unpacking well-formed packages: blocks, headers, volumes, the agent copy, write failures.
#include <gtest/gtest.h>

#include "package/unpack.h"
#include "unpack_fixture.h"

namespace velkor::unpack_test {
namespace {

// Has no trailing backslash, because Dest() adds it, as the unpacker does: an empty destination in
// the folder error test below yields "\a".
constexpr char kDest[] = "C:\\SETUP_1";

// One simulated process: the host's files and faults, the options, and the state that outlives a
// single unpack. Tests make a fresh Runner per case so that an error box shown in one case cannot
// silence the box in the next. Fill in host.files and options before calling Go().
struct Runner {
  MemoryHost host;
  UnpackOptions options;
  UnpackProcessState state;
  UnpackResult Go(const std::string& source, const std::string& agent = "") {
    return UnpackPackage(host, source, kDest, agent, options, state);
  }
};

std::string Dest(const std::string& name) { return std::string(kDest) + "\\" + name; }

// Both descriptor counts must give the same files and progress, so the strings may affect only
// where the first block starts.
TEST(UnpackPackage, SkipsTheDescriptorStringsOnce) {
  for (int count : {2, 3}) {
    SCOPED_TRACE(count);
    PackagePlan plan;
    plan.descriptor_count = count;
    plan.blocks = {FileBlock(Header("Engine.exe*"), "MZengine"), FileBlock(Header("a.txt"), "A")};
    Runner run;
    run.host.files["C:\\in\\setup.dat"] = BuildPackage(plan);
    const UnpackResult r = run.Go("C:\\in\\setup.dat");
    EXPECT_TRUE(r.checksum_ok);
    EXPECT_EQ(r.failure, UnpackFailure::kNone);
    // The star belongs to the entry, not to the file name: main_entry keeps it while the file on
    // disk is plain Engine.exe.
    EXPECT_EQ(r.main_entry, "Engine.exe*");
    // Only the two file blocks became files: none of the descriptor strings did.
    std::map<std::string, std::string> expected = {{"C:\\in\\setup.dat", ""},
                                                   {Dest("Engine.exe"), "MZengine"},
                                                   {Dest("a.txt"), "A"}};
    // Only the size of expected is used. The package itself stays in the host's map, so two
    // unpacked files make three entries.
    ASSERT_EQ(run.host.files.size(), expected.size());
    EXPECT_EQ(run.host.files[Dest("Engine.exe")], "MZengine");
    EXPECT_EQ(run.host.files[Dest("a.txt")], "A");
    EXPECT_EQ(run.host.progress,
              (std::vector<std::string>{"0:0:0:1", "0:2:0:1", "1", "1"}));
    EXPECT_TRUE(run.host.errors.empty());
  }
}

TEST(UnpackPackage, AppendsBlocksOfTheSameNameWithOneProgressStep) {
  PackagePlan plan;
  // "other" stands between the two parts of big.bin, so the file has to be reopened and appended
  // to; truncating it on the second open would lose "first,". The explicit length 7 keeps the NUL
  // inside the string literal.
  plan.blocks = {FileBlock(Header("big.bin"), "first,"), FileBlock(Header("other"), "x"),
                 FileBlock(Header("big.bin"), std::string("se\0cond", 7), true)};
  Runner run;
  run.host.files["setup.dat"] = BuildPackage(plan);
  run.Go("setup.dat");
  // 6 bytes from the first part and 7 from the last make 13.
  EXPECT_EQ(run.host.files[Dest("big.bin")], std::string("first,se\0cond", 13));
  // Three blocks but two names, so the reopened file adds no step.
  EXPECT_EQ(run.host.Steps(), 2);
}

// Blocks of every size lie across the edges of the unpacker's 256 KiB read window, their lengths
// too, some stored and some compressed: each file must come out whole, and a run of small blocks
// must not cost a read of its own per block.
TEST(UnpackPackage, BlocksAcrossTheReadWindow) {
  // 262144 is exactly the window; 262139 and 262145 lie just below and just above it. The tiny
  // sizes between the large ones shift where the following length fields and headers fall.
  const size_t kSizes[] = {1, 70000, 262139, 3, 262144, 5, 99999, 262145, 17, 300000, 2};
  std::string noise(300000, '\0');
  uint32_t x = 7;
  // Keeps the top byte of a 32-bit generator whose multiplication wraps by design. The result is
  // the same in each run and hardly compresses, so compressed blocks stay about as long as their
  // content.
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  PackagePlan plan;
  std::vector<std::string> contents;
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    // Takes up to 6 bytes off the length to vary the alignment: for i = 1, 13 % 7 = 6 and 70000
    // becomes 69994. The min keeps the unsigned subtraction from wrapping: for i = 3 the size is 3
    // and the cut 4, so the content is empty instead of running to the end of the noise.
    contents.push_back(noise.substr(i * 13, kSizes[i] - std::min(kSizes[i], i * 13 % 7)));
    plan.blocks.push_back(FileBlock(Header("f" + std::to_string(i)), contents.back(), i % 2 == 0));
  }
  for (int i = 0; i < 400; ++i) {
    // Offsets reach 399 * 31 = 12369 and lengths 1399, well inside the noise, so substr never
    // shortens these.
    contents.push_back(noise.substr(size_t(i) * 31, 1000 + size_t(i)));
    plan.blocks.push_back(FileBlock(Header("s" + std::to_string(i)), contents.back(), i % 3 == 0));
  }
  // Makes the unpacker read the volume for the sum as well as for the blocks; the bound on reads
  // at the end allows for both passes.
  plan.compute_checksum = true;
  Runner run;
  run.host.files["setup.dat"] = BuildPackage(plan);
  const UnpackResult r = run.Go("setup.dat");
  // A failed checksum leaves nothing unpacked, so going on would only add a mismatch for each of
  // the 411 files.
  ASSERT_TRUE(r.checksum_ok);
  EXPECT_TRUE(run.host.errors.empty());
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string name =
        i < std::size(kSizes) ? "f" + std::to_string(i) : "s" + std::to_string(i - std::size(kSizes));
    EXPECT_EQ(run.host.files[Dest(name)], contents[i]) << name;
  }
  // The checksum pass and the blocks each read the volume in pieces of up to 256 KiB.
  const int pieces = int(run.host.files["setup.dat"].size() / (256 * 1024)) + 1;
  // About 1.7 MB of content gives roughly 7 pieces and a bound near 48 reads, while one read per
  // block would already take 411.
  EXPECT_LT(run.host.volume_reads, 4 * pieces + 20);
}

// A file that comes in several blocks is opened once for the blocks that follow one another, and
// gets the date of its last block when it is closed; closing is where a full disk may show.
TEST(UnpackPackage, ConsecutiveBlocksOfAFileShareOneOpen) {
  PackagePlan plan;
  plan.blocks = {FileBlock(Header("big.bin", "1"), "one,"),
                 FileBlock(Header("big.bin", "2"), "two,", true),
                 FileBlock(Header("big.bin", "3"), "three,"), FileBlock(Header("Engine.exe*"), "MZ"),
                 FileBlock(Header("big.bin", "4"), "four")};
  {
    Runner run;
    run.host.files["setup.dat"] = BuildPackage(plan);
    const UnpackResult r = run.Go("setup.dat");
    EXPECT_TRUE(r.checksum_ok);
    EXPECT_EQ(r.main_entry, "Engine.exe*");
    EXPECT_EQ(run.host.files[Dest("big.bin")], "one,two,three,four");
    // Five blocks, three opens: the first three share one, Engine.exe ends it, and the fourth part
    // of big.bin needs a new one.
    EXPECT_EQ(run.host.opened,
              (std::vector<std::string>{Dest("big.bin"), Dest("Engine.exe"), Dest("big.bin")}));
    // The second close of big.bin sets the date again, so 4 replaces the 3 from the first close.
    EXPECT_EQ(run.host.dates[Dest("big.bin")], 4u);
    EXPECT_EQ(run.host.Steps(), 2);
  }
  struct Case {
    const char* name;
    std::string unclosable;
  };
  const Case cases[] = {{"closed when another file starts", Dest("big.bin")},
                        {"closed at the end of the volume", Dest("Engine.exe")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runner run;
    run.host.files["setup.dat"] = BuildPackage(plan);
    // The writes succeed and only the close fails, which must count as a save error just as a
    // failed write does.
    run.host.unclosable.insert(c.unclosable);
    const UnpackResult r = run.Go("setup.dat");
    EXPECT_EQ(r.failure, UnpackFailure::kSaveError);
    EXPECT_FALSE(r.checksum_ok);
    // A save error empties the entry, so the caller gets no engine to start from an incomplete set
    // of files.
    EXPECT_EQ(r.main_entry, "");
    ASSERT_EQ(run.host.errors.size(), 1u);
    // rfind with position 0 tests for a prefix. The reason and sizes that follow are compared in
    // full in OneBoxPerProcessAndNoEngine.
    EXPECT_EQ(run.host.errors[0].rfind(c.unclosable + "<P><P>Unable to save Extracted File!", 0), 0u)
        << run.host.errors[0];
  }
}

// A star makes the block the main entry wherever it stands in the header. After the name, the
// entry is the name with its arguments; in the date item, it is the whole header text. A date that
// does not parse, such as "12x" or "1*", leaves the file undated but still written.
TEST(UnpackPackage, HeaderForms) {
  struct Case {
    const char* label;
    std::string header;
    std::string file;        // "" when nothing is written
    std::string main_entry;
    // Unsigned, because 4000000000 does not fit in a signed 32-bit value.
    uint32_t date;           // 0: no date set
  } cases[] = {
      {"star with arguments", Header("Engine.exe* /S -x"), "Engine.exe", "Engine.exe* /S -x", 0},
      {"dated file", Header("a.txt", "1478912345"), "a.txt", "", 1478912345u},
      {"date above 2^31", Header("a.txt", "4000000000"), "a.txt", "", 4000000000u},
      {"date not a number", Header("a.txt", "12x"), "a.txt", "", 0},
      {"star in the date item", "|a.txt|1*|", "a.txt", "|a.txt|1*|", 0},
      {"empty header", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackagePlan plan;
    plan.blocks = {FileBlock(c.header, "content")};
    Runner run;
    run.host.files["s.dat"] = BuildPackage(plan);
    const UnpackResult r = run.Go("s.dat");
    EXPECT_EQ(r.main_entry, c.main_entry);
    // The source package is one entry, so 1 means that nothing was written.
    EXPECT_EQ(run.host.files.size(), c.file.empty() ? 1u : 2u);
    if (!c.file.empty()) {
      EXPECT_EQ(run.host.files[Dest(c.file)], "content");
      // An undated file is tested with count(), since indexing the map would insert a zero date
      // and hide the difference between unset and zero.
      if (c.date)
        EXPECT_EQ(run.host.dates[Dest(c.file)], c.date);
      else
        EXPECT_EQ(run.host.dates.count(Dest(c.file)), 0u);
    }
  }
}

TEST(UnpackPackage, BlockWithoutNulIsSkipped) {
  PackagePlan plan;
  // The length is negative for a stored block, and "|a|0|" is 5 bytes, hence -5. With no NUL there
  // is no end to the header, so the block is passed over without a failure and the next one is
  // still read.
  plan.blocks = {RawBlock(-5, "|a|0|"), FileBlock(Header("b"), "")};
  Runner run;
  run.host.files["s.dat"] = BuildPackage(plan);
  EXPECT_EQ(run.Go("s.dat").failure, UnpackFailure::kNone);
  EXPECT_EQ(run.host.files.count(Dest("a")), 0u);
  // An empty content still creates its file.
  ASSERT_EQ(run.host.files.count(Dest("b")), 1u);
  // Indexing a missing entry would also give "", so this proves something only after the count
  // above has passed.
  EXPECT_EQ(run.host.files[Dest("b")], "");
}

TEST(UnpackPackage, StoredBlockWithDateZeroIsWrittenUnchanged) {
  std::string content;
  // The first byte is 0, right after the NUL that ends the header, so splitting at any but the
  // first NUL would lose content. The pattern runs through all 256 byte values.
  for (int i = 0; i < 200000; ++i) content += char(i * 7);
  PackagePlan plan;
  plan.blocks = {FileBlock(Header("raw.bin"), content, true)};
  Runner run;
  run.host.files["s.dat"] = BuildPackage(plan);
  run.Go("s.dat");
  EXPECT_EQ(run.host.files[Dest("raw.bin")], content);
  EXPECT_EQ(run.host.dates.count(Dest("raw.bin")), 0u);
}

TEST(UnpackPackage, Checksum) {
  struct Case {
    const char* label;
    // When true, the package gets its real sum and the value in stored plays no part; when false,
    // stored goes in as it is.
    bool compute;
    uint32_t stored;
    bool pe;
    bool ok;
  } cases[] = {
      {"right sum", true, 0, false, true},
      {"right sum, image with end offset and bytes after the package", true, 0, true, true},
      {"wrong sum", false, 99, false, false},
      {"stored 1234 skips the test", false, kSkipChecksum, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackagePlan plan;
    plan.pe_image = c.pe;
    // The 100 bytes lie behind the package, so the unpacker cannot take the end of the file as the
    // end of the trailer in this case.
    plan.appended = c.pe ? std::string(100, 'z') : "";
    plan.compute_checksum = c.compute;
    plan.checksum = c.stored;
    // Large enough to be read in several pieces.
    std::string content(150000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 131 >> 3);
    plan.blocks = {FileBlock(Header("Engine.exe*"), content, true)};
    Runner run;
    run.host.files["s.dat"] = BuildPackage(plan);
    const UnpackResult r = run.Go("s.dat");
    EXPECT_EQ(r.checksum_ok, c.ok);
    // Skipping the test counts as success: checksum_ok is true and the block is unpacked although
    // no sum was compared.
    EXPECT_EQ(r.failure, c.ok ? UnpackFailure::kNone : UnpackFailure::kChecksum);
    // A package that fails its checksum is not unpacked at all.
    EXPECT_EQ(run.host.files.count(Dest("Engine.exe")), c.ok ? 1u : 0u);
  }
}

// A source that cannot be found has no failure value of its own here; the caller sees the same
// result as for a damaged package.
TEST(UnpackPackage, MissingSourceFailsAsChecksum) {
  Runner run;
  const UnpackResult r = run.Go("nowhere.exe");
  EXPECT_FALSE(r.checksum_ok);
  EXPECT_EQ(r.failure, UnpackFailure::kChecksum);
  EXPECT_EQ(r.main_entry, "");
}

TEST(UnpackPackage, ViewerLines) {
  PackagePlan plan;
  plan.blocks = {FileBlock(Header("a"), "1"), FileBlock(Header("b"), "2")};
  // Differs from the two blocks on purpose: the viewer line repeats the number stored in the
  // package and does not count files.
  plan.files_count = 7;
  Runner run;
  const std::string pkg = BuildPackage(plan);
  run.host.files["s.dat"] = pkg;
  run.Go("s.dat");
  EXPECT_EQ(run.host.viewer, (std::vector<std::string>{
                                 "FileInfo.FilesCount=7", "FileLen=" + std::to_string(pkg.size()),
                                 "UnCompressTime: 7 MS", ""}));
}

// Three volumes; a file continues from volume 1 into volume 2.
struct Volumes {
  std::string v1, v2, v3;
  Volumes() {
    PackagePlan a;
    a.flags = kMultiVolume;
    a.blocks = {FileBlock(Header("Engine.exe*"), "E"), FileBlock(Header("data"), "part1-")};
    // Engine.exe, data, v2.txt and v3.txt: "data" counts once although two volumes hold parts of
    // it.
    a.files_count = 4;
    v1 = BuildPackage(a);
    PackagePlan b;
    b.descriptor_count = 0;
    b.flags = kMultiVolume;
    b.blocks = {FileBlock(Header("data"), "part2"), FileBlock(Header("v2.txt"), "two")};
    v2 = BuildPackage(b);
    PackagePlan c;
    c.descriptor_count = 0;
    c.blocks = {FileBlock(Header("v3.txt"), "three")};
    v3 = BuildPackage(c);
  }
};

// The number at the end of the source name is counted up, from .001 to .002 and .003. The part of
// "data" in volume 2 is appended to what volume 1 wrote.
TEST(UnpackVolumes, FollowsNumberedVolumes) {
  Volumes vols;
  Runner run;
  run.host.files["D:\\pkg.exe.001"] = vols.v1;
  run.host.files["D:\\pkg.exe.002"] = vols.v2;
  run.host.files["D:\\pkg.exe.003"] = vols.v3;
  const UnpackResult r = run.Go("D:\\pkg.exe.001");
  EXPECT_TRUE(r.checksum_ok);
  EXPECT_EQ(r.main_entry, "Engine.exe*");
  EXPECT_EQ(run.host.files[Dest("data")], "part1-part2");
  EXPECT_EQ(run.host.files[Dest("v2.txt")], "two");
  EXPECT_EQ(run.host.files[Dest("v3.txt")], "three");
  EXPECT_TRUE(run.host.prompts.empty());
  EXPECT_TRUE(run.host.ejected.empty());
  // One for each switch to a further volume, even when no prompt is needed.
  EXPECT_EQ(run.host.autoplay_registrations, 2);
  // Four new files and one step for each of the two volume switches.
  EXPECT_EQ(run.host.Steps(), 6);
}

TEST(UnpackVolumes, MissingVolumeCancelled) {
  Volumes vols;
  Runner run;
  // A first volume without a number is followed by the same name with .002 appended.
  run.host.files["D:\\pkg.exe"] = vols.v1;
  // The placeholder is replaced in either letter case, and other markup such as <b> passes through
  // unchanged.
  run.options.disk_prompt = "Insert <b>disk #<disk_num></b>, then <DISK_NUM>";
  const UnpackResult r = run.Go("D:\\pkg.exe");
  EXPECT_EQ(run.host.ejected, std::vector<std::string>{"D:\\pkg.exe.002"});
  EXPECT_EQ(run.host.prompts, std::vector<std::string>{"Insert <b>disk #2</b>, then 2"});
  EXPECT_EQ(r.main_entry, "");
  // Cancelling is not damage, so the checksum result stays true; failure and the empty main_entry
  // tell the caller to stop, even though volume 1 was already unpacked.
  EXPECT_TRUE(r.checksum_ok);
  EXPECT_EQ(r.failure, UnpackFailure::kCancelled);
}

TEST(UnpackVolumes, PromptRepeatsUntilTheVolumeAppears) {
  Volumes vols;
  Runner run;
  run.host.files["D:\\pkg.exe"] = vols.v1;
  int asked = 0;
  // Returning true means OK. The first call adds nothing, so volume 2 is asked for again; the
  // second supplies it, and the third supplies volume 3, which makes three prompts for two
  // volumes.
  run.host.on_prompt = [&](const std::string&) {
    // OK without the disk first, then the disk arrives.
    if (++asked == 2) run.host.files["D:\\pkg.exe.002"] = vols.v2;
    if (asked == 3) run.host.files["D:\\pkg.exe.003"] = vols.v3;
    return true;
  };
  const UnpackResult r = run.Go("D:\\pkg.exe");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(r.main_entry, "Engine.exe*");
  EXPECT_EQ(r.failure, UnpackFailure::kNone);
  EXPECT_EQ(run.host.files[Dest("v3.txt")], "three");
}

// With force_prompt, finding the next volume is not enough: both switches eject and ask first, and
// the number in the text moves from 2 to 3.
TEST(UnpackVolumes, ForcePromptAsksEvenWhenPresent) {
  Volumes vols;
  Runner run;
  run.host.files["pkg.exe"] = vols.v1;
  run.host.files["pkg.exe.002"] = vols.v2;
  run.host.files["pkg.exe.003"] = vols.v3;
  run.options.force_prompt = true;
  run.options.disk_prompt = "disk <DISK_NUM>";
  run.host.on_prompt = [](const std::string&) { return true; };
  const UnpackResult r = run.Go("pkg.exe");
  EXPECT_EQ(run.host.prompts, (std::vector<std::string>{"disk 2", "disk 3"}));
  EXPECT_EQ(run.host.ejected.size(), 2u);
  EXPECT_EQ(r.main_entry, "Engine.exe*");
}

TEST(UnpackVolumes, WrongMagicVolumeIsSkippedButItsFlagsCount) {
  Volumes vols;
  PackagePlan bad;
  bad.descriptor_count = 0;
  // The flag is honoured although the blocks are not read; without it the chain would end here and
  // v3.txt would be missing.
  bad.flags = kMultiVolume;
  bad.magic = 0x4A3B2C1E;
  bad.blocks = {FileBlock(Header("never"), "x")};
  Runner run;
  run.host.files["pkg.exe"] = vols.v1;
  run.host.files["pkg.exe.002"] = BuildPackage(bad);
  run.host.files["pkg.exe.003"] = vols.v3;
  const UnpackResult r = run.Go("pkg.exe");
  EXPECT_EQ(r.main_entry, "Engine.exe*");
  EXPECT_EQ(run.host.files.count(Dest("never")), 0u);
  EXPECT_EQ(run.host.files[Dest("v3.txt")], "three");
}

TEST(UnpackVolumes, ChecksumFailureInALaterVolumeStops) {
  Volumes vols;
  PackagePlan b;
  b.descriptor_count = 0;
  b.flags = kMultiVolume;
  // A sum that does not match the volume. Volumes are checked one by one, so the first is already
  // unpacked when this one fails, and volume 3 is not read although it is present.
  b.checksum = 5;
  b.blocks = {FileBlock(Header("v2.txt"), "two")};
  Runner run;
  run.host.files["pkg.exe"] = vols.v1;
  run.host.files["pkg.exe.002"] = BuildPackage(b);
  run.host.files["pkg.exe.003"] = vols.v3;
  const UnpackResult r = run.Go("pkg.exe");
  EXPECT_FALSE(r.checksum_ok);
  EXPECT_EQ(r.failure, UnpackFailure::kChecksum);
  EXPECT_EQ(run.host.files.count(Dest("v2.txt")), 0u);
  EXPECT_EQ(run.host.files.count(Dest("v3.txt")), 0u);
}

// The copy is made from a name ending in .exe or .exe.001, in either letter case. A data file or a
// later volume gives none.
TEST(UnpackAgentCopy, WrittenOnlyFromExecutables) {
  struct Case {
    std::string source;
    bool written;
  } cases[] = {{"C:\\dl\\setup.exe", true}, {"C:\\dl\\SETUP.EXE.001", true},
               {"C:\\dl\\setup.dat", false}, {"C:\\dl\\setup.exe.002", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    PackagePlan plan;
    plan.pe_image = true;
    plan.flags = 0x08;
    plan.blocks = {FileBlock(Header("Engine.exe*"), "E")};
    const std::string pkg = BuildPackage(plan);
    Runner run;
    run.host.files[c.source] = pkg;
    run.Go(c.source, "C:\\Program Files\\Prod\\Agent.exe");
    const std::string agent = Dest("Agent.exe");
    ASSERT_EQ(run.host.files.count(agent), c.written ? 1u : 0u);
    // Indexing files[agent] below would create the missing entry.
    if (!c.written) continue;
    // The image and the descriptor strings, then the trailer marked as an agent's.
    const size_t prefix = 512 + 4 + plan.descriptors[0].size() + 4 + plan.descriptors[1].size();
    std::string expected = pkg.substr(0, prefix);
    // The copy carries 0 in the four bytes at offset 252, whatever the package had there.
    PutLe32(expected, 252, 0);
    // The full trailer is the last 74 bytes, and its byte 69 is the one that differs in the copy.
    std::string trailer = pkg.substr(pkg.size() - 74);
    trailer[69] = 1;
    expected += trailer;
    EXPECT_EQ(run.host.files[agent], expected);
    EXPECT_EQ(run.host.copied_dates,
              (std::vector<std::pair<std::string, std::string>>{{c.source, agent}}));
    // The lines with the unpacking time and the empty line come after it, hence third from the
    // end.
    EXPECT_EQ(run.host.viewer[run.host.viewer.size() - 3], "42 New AU-Agent: " + agent);
  }
}

// Folders are cut off first, and the rest must be a name Windows keeps as written. It drops a
// trailing space or dot, and it treats nul.exe and COM followed by a superscript one (byte 0xB9)
// as devices.
TEST(UnpackAgentCopy, NameIsReducedToItsFileNameAndRefusedWhenUnsafe) {
  struct Case {
    const char* agent;
    const char* written;  // file written in the destination, or nullptr for none
  } cases[] = {
      {"..\\..\\Windows\\Agent.exe", "Agent.exe"},
      {"C:\\Windows\\System32\\Agent.exe", "Agent.exe"},
      {"Agent.exe ", nullptr},
      {"Agent.exe.", nullptr},
      {"COM\xb9", nullptr},
      {"sub\\nul.exe", nullptr},
      {"Agent?.exe", nullptr},
      {"Age\x01nt.exe", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    PackagePlan plan;
    plan.blocks = {FileBlock(Header("Engine.exe*"), "E")};
    Runner run;
    // The source has to end in .exe, or no agent would be written for any name.
    run.host.files["s.exe"] = BuildPackage(plan);
    const UnpackResult r = run.Go("s.exe", c.agent);
    // A refused agent name costs the agent copy, not the setup.
    EXPECT_TRUE(r.checksum_ok);
    EXPECT_EQ(r.main_entry, "Engine.exe*");
    // Source, Engine.exe and the agent make 3; a refused agent leaves 2.
    EXPECT_EQ(run.host.files.size(), c.written ? 3u : 2u);
    if (c.written) {
      EXPECT_EQ(run.host.files.count(Dest(c.written)), 1u);
    }
  }
}

TEST(UnpackAgentCopy, ShortStoredTrailerIsWrittenAsAFullOne) {
  // A trailer stored with size 70 reads 66 bytes; the copy still gets 74 with its size field set.
  PackagePlan plan;
  plan.blocks = {FileBlock(Header("Engine.exe*"), "E")};
  std::string pkg = BuildPackage(plan);
  pkg.erase(pkg.size() - 8, 4);  // drop bytes 66..69 of the trailer
  // The last four bytes hold the trailer's size, which includes the field itself: 66 + 4 = 70.
  PutLe32(pkg, pkg.size() - 4, 70);
  Runner run;
  run.host.files["s.exe"] = pkg;
  run.Go("s.exe", "agent.exe");
  const std::string copy = run.host.files[Dest("agent.exe")];
  // There is no image in this package, so the copy starts directly with the first descriptor
  // string.
  ASSERT_EQ(copy.size(), 4 + plan.descriptors[0].size() + 4 + plan.descriptors[1].size() + 74);
  EXPECT_EQ(copy.substr(copy.size() - 74, 66), pkg.substr(pkg.size() - 70, 66));
  // Bytes 66 to 73 of the copy: the four left out of the source, with the agent mark 1 in byte 69,
  // then the size 0x4a = 74 in little-endian order.
  EXPECT_EQ(copy.substr(copy.size() - 8), std::string("\0\0\0\1\x4a\0\0\0", 8));
}

TEST(UnpackSaveError, OneBoxPerProcessAndNoEngine) {
  PackagePlan plan;
  plan.blocks = {FileBlock(Header("Engine.exe*"), "E"), FileBlock(Header("big"), "0123456789"),
                 FileBlock(Header("after"), "x")};
  const std::string pkg = BuildPackage(plan);
  // Lives outside the loop, unlike the host, so the second attempt knows that a box was already
  // shown.
  UnpackProcessState state;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    Runner run;
    run.host.files["s.dat"] = pkg;
    // "E" takes 1 byte and leaves 4, so 4 of the 10 bytes of "big" are written. Those are the
    // numbers in the box: 10 of data, 4 in the file, 0 free.
    run.host.disk_space = 5;  // the engine fits, "big" does not
    const UnpackResult r = UnpackPackage(run.host, "s.dat", kDest, "", run.options, state);
    EXPECT_FALSE(r.checksum_ok);
    EXPECT_EQ(r.failure, UnpackFailure::kSaveError);
    EXPECT_EQ(r.main_entry, "");
    // The first save error ends the unpacking; later blocks are not tried.
    EXPECT_EQ(run.host.files.count(Dest("after")), 0u);
    if (attempt == 0) {
      ASSERT_EQ(run.host.errors.size(), 1u);
      EXPECT_EQ(run.host.errors[0],
                Dest("big") +
                    "<P><P>Unable to save Extracted File!<P><P>There is not enough space on the "
                    "disk.<P>  Data Size: <T>10 Bytes<P>  File Size:  <T>4 Bytes<P>  Bytes "
                    "Free: <T>0 Bytes");
    } else {
      EXPECT_TRUE(run.host.errors.empty());
    }
  }
  // The second failure is counted even though it showed no box.
  EXPECT_EQ(state.save_error_count, 2);
}

TEST(UnpackSaveError, UnopenableTargetCountsAsSaveError) {
  PackagePlan plan;
  plan.blocks = {FileBlock(Header("Engine.exe*"), "E"), FileBlock(Header("locked.dll"), "L")};
  Runner run;
  run.host.files["s.dat"] = BuildPackage(plan);
  run.host.unwritable.insert(Dest("locked.dll"));
  const UnpackResult r = run.Go("s.dat");
  EXPECT_EQ(r.failure, UnpackFailure::kSaveError);
  EXPECT_EQ(r.main_entry, "");
  ASSERT_EQ(run.host.errors.size(), 1u);
  // The box gives the size of the content that was to be written, here the single byte "L", even
  // when the file never opened.
  EXPECT_NE(run.host.errors[0].find("Data Size: <T>1 Bytes"), std::string::npos);
}

TEST(UnpackPackage, FolderErrorIsShownAndUnpackingGoesOn) {
  PackagePlan plan;
  plan.blocks = {FileBlock(Header("a"), "1")};
  // Calls UnpackPackage directly because Runner fixes the destination to kDest.
  MemoryHost host;
  host.files["s.dat"] = BuildPackage(plan);
  UnpackProcessState state;
  const UnpackResult r = UnpackPackage(host, "s.dat", "", "", UnpackOptions(), state);
  ASSERT_EQ(host.errors.size(), 1u);
  // Starts with <P><P> because the path shown before it is empty.
  EXPECT_EQ(host.errors[0], "<P><P>Unable to create Directory!<P><P>The path is empty.");
  EXPECT_EQ(host.files["\\a"], "1");
  EXPECT_EQ(r.failure, UnpackFailure::kNone);
}

}  // namespace
}  // namespace velkor::unpack_test
