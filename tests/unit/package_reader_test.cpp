/*
 * Checks the reading side of the package format: finding the trailer, taking the descriptor
 * strings in front of the payload, following the end offset of a stub image and summing the
 * checksum. Typically a test builds package bytes with BuildPackage, overwrites some of them,
 * writes the result to a temporary folder and reads it back by name; two tests also read the same
 * bytes through an in-memory reader. Bad offsets have to be patched into the finished package,
 * since BuildPackage sets the data offset and checksum itself.
 */
#include "package/package_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "package/file_info.h"
#include "package_fixture.h"

namespace velkor::test {
namespace {

// Negative values become their two's complement bytes, so Le32(-1) is four FF bytes; the corrupt
// layouts below rely on this.
std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  WriteLE32(reinterpret_cast<unsigned char*>(s.data()), static_cast<std::uint32_t>(v));
  return s;
}

TEST(Trailer, SerializeAndParseKeepEveryField) {
  Trailer t = DefaultTrailer();
  t.DescriptorCount = 3;
  t.DataOffset = -5;
  t.FilesCount = 77;
  t.Checksum = 0xDEADBEEF;
  for (std::size_t i = 0; i < kTrailerSpaceTableEntries; ++i) t.SpaceTable[i] = 1000u * (i + 1);
  t.Flags = kFlagSpanCd | kFlagTraceLog;
  t.InternetPackage = 1;
  t.AskBeforeDownload = 2;
  t.HasAgent = 3;
  t.ThisIs_AutoUpdateProg = 4;
  const std::string bytes = SerializeTrailer(t);
  ASSERT_EQ(bytes.size(), 74u);
  // Spot-check positions against the documented layout, not against the parser.
  EXPECT_EQ(bytes.substr(12, 4), std::string("\x1D\x2C\x3B\x4A"));
  EXPECT_EQ(bytes[1], 3);
  EXPECT_EQ(bytes[65], kFlagSpanCd | kFlagTraceLog);
  EXPECT_EQ(bytes[69], 4);
  EXPECT_EQ(bytes.substr(70), Le32(74));
  // The table starts at byte 28; its ninth entry, at 28 + 32 = 60, holds 1000 * 9.
  EXPECT_EQ(bytes.substr(28 + 4 * 8, 4), Le32(9000));
  const Trailer back = ParseTrailer(bytes);
  EXPECT_EQ(SerializeTrailer(back), bytes);
  EXPECT_EQ(back.DataOffset, -5);
  EXPECT_EQ(back.SpaceTable[4], 5000u);
}

TEST(ReadTrailer, FindsDescriptorStringsOfAWellFormedPackage) {
  TempFolder dir;
  PackageLayout layout;
  layout.strings = {"|~GERMAN~s0=Hallo~|", "|http://u|sub/info.ini|agent.exe|tok|1|", "|http://s|setup.exe|1|tok2|12345|"};
  Trailer t = DefaultTrailer();
  t.DescriptorCount = 3;
  const std::string package = BuildPackage(layout, t);
  TGFileInfo info(dir.Write("p.exe", package));
  // BuildPackage stored 600, the image size, as the data offset. Reading the strings moves it past
  // 4 + 19, 4 + 39 and 4 + 33 bytes to 703.
  ASSERT_TRUE(info.HasPackage());
  EXPECT_EQ(info.LanguageTable, "|~GERMAN~s0=Hallo~|");
  EXPECT_EQ(info.PackageInfo, layout.strings[1]);
  EXPECT_EQ(info.InternetInfo, layout.strings[2]);
  EXPECT_EQ(info.trailer.TrailerSize, 74);
  // DataOffset now points at the first payload block.
  EXPECT_EQ(package.substr(static_cast<std::size_t>(info.trailer.DataOffset), 7), "payload");
}

TEST(ReadTrailer, DescriptorCountSelectsTheStringsRead) {
  struct Case {
    std::uint8_t stored;
    std::uint8_t read_as;
    bool internet_string;
  } cases[] = {{0, 2, false}, {2, 2, false}, {3, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stored));
    TempFolder dir;
    PackageLayout layout;
    layout.strings = {"*", "|a|b|c|d|e|", "|x|y|"};
    Trailer t = DefaultTrailer();
    t.DescriptorCount = c.stored;
    TGFileInfo info(dir.Write("p.exe", BuildPackage(layout, t)));
    // A stored count of 0 is read as 2, and the record in memory is changed to say so. With 2, the
    // third string is in the file but InternetInfo stays empty.
    EXPECT_EQ(info.trailer.DescriptorCount, c.read_as);
    EXPECT_EQ(info.PackageInfo, "|a|b|c|d|e|");
    EXPECT_EQ(info.InternetInfo, c.internet_string ? "|x|y|" : "");
  }
}

// A wrong magic leaves the trailer's fields in place, so HasAgent can be true without a package;
// callers must ask HasPackage first. Layouts that do not hold up clear the record instead, as a
// later test shows.
TEST(ReadTrailer, WrongMagicKeepsTheRecordButReadsNoStrings) {
  TempFolder dir;
  Trailer t = DefaultTrailer();
  t.Magic ^= 0x100;
  t.FilesCount = 9;
  t.HasAgent = 1;
  TGFileInfo info(dir.Write("p.exe", BuildPackage(PackageLayout{}, t)));
  EXPECT_FALSE(info.HasPackage());
  EXPECT_EQ(info.trailer.FilesCount, 9);
  EXPECT_TRUE(info.HasAgent());
  EXPECT_EQ(info.LanguageTable, "");
  EXPECT_EQ(info.PackageInfo, "");
}

TEST(ReadTrailer, ShortAndLongStoredTrailers) {
  // A 20-byte trailer fills fields up to the magic only; an 80-byte one is read from its start
  // and taken as 74 bytes.
  TempFolder dir;
  const std::string full = SerializeTrailer(DefaultTrailer());
  {
    const std::string image(100, 'i');
    // Sixteen bytes of fields and the four of the size make the 20. The fields end with the magic
    // at 12 to 15, so the checksum behind it stays 0.
    std::string shortt = full.substr(0, 16);
    shortt[8] = 5;  // FilesCount
    Trailer r;
    ASSERT_TRUE(ReadTrailer(dir.Write("short", image + shortt + Le32(20)), &r));
    EXPECT_EQ(r.TrailerSize, 20);
    EXPECT_EQ(r.FilesCount, 5);
    EXPECT_TRUE(r.HasMagic());
    EXPECT_EQ(r.Checksum, 0u);
    EXPECT_EQ(r.DescriptorCount, 2);
  }
  {
    // The six extra bytes lie between the fields and the size, 70 + 6 + 4 = 80. Taking the last 74
    // bytes would start six bytes late and miss the magic.
    std::string longt = full.substr(0, 70) + std::string(6, '\x7F') + Le32(80);
    Trailer r;
    ASSERT_TRUE(ReadTrailer(dir.Write("long", std::string(50, 'i') + longt), &r));
    EXPECT_EQ(r.TrailerSize, 74);
    EXPECT_TRUE(r.HasMagic());
  }
}

TEST(ReadTrailer, CorruptLayoutsReadAsNoDescriptor) {
  const std::string good = BuildPackage(PackageLayout{});
  const std::size_t data = 600;  // image size: offset of the first string's length
  auto with = [&](std::size_t pos, const std::string& bytes) {
    std::string s = good;
    s.replace(pos, bytes.size(), bytes);
    return s;
  };
  const std::size_t tpos = good.size() - kTrailerSize;
  // The first string is *, 4 + 1 bytes, so the length of the second is at data + 5. A length of
  // 0x7FFFFFFF would overflow a signed 32-bit sum once its position is added, so the range check
  // has to hold without such a sum.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"three bytes", "abc"},
      {"trailer size 3", with(good.size() - 4, Le32(3))},
      {"trailer size 0", with(good.size() - 4, Le32(0))},
      {"negative trailer size", with(good.size() - 4, Le32(-74))},
      {"trailer larger than the file", with(good.size() - 4, Le32(static_cast<std::int32_t>(good.size()) + 1))},
      {"data offset past the end", with(tpos + kTrailerDataOffsetPos, Le32(static_cast<std::int32_t>(good.size())))},
      {"negative data offset", with(tpos + kTrailerDataOffsetPos, Le32(-4))},
      {"negative string length", with(data, Le32(-1))},
      {"string past the end", with(data, Le32(static_cast<std::int32_t>(good.size())))},
      {"huge string length", with(data, Le32(0x7FFFFFFF))},
      {"second string past the end", with(data + 5, Le32(0x10000))},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGFileInfo info(dir.Write("bad", c.bytes));
    EXPECT_FALSE(info.HasPackage());
    // In the last case the first string reads well, yet it is dropped with the rest: a layout that
    // fails partway leaves no half-filled result.
    EXPECT_EQ(info.LanguageTable, "");
    EXPECT_EQ(info.PackageInfo, "");
    EXPECT_EQ(info.trailer.TrailerSize, 0);
    EXPECT_FALSE(info.HasAgent());
  }
}

// Bytes held in memory, read the way a volume on disk is read.
class StringReader final : public PositionedReader {
 public:
  explicit StringReader(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count) override {
    // An offset outside the bytes reads nothing. The test for below zero comes before the cast to
    // size_t, which would turn it into a huge position.
    if (offset < 0 || offset >= Size()) return 0;
    // A read that crosses the end is cut short, and the count returned tells how much arrived: 3
    // at most from offset 7 of 10 bytes.
    const std::size_t n = std::min(count, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

// The stub reads its own file through a reader it keeps open, lent to each reading; that reads
// exactly what a read of the file by name finds, also for a layout that does not hold up.
TEST(TGFileInfo, ReadThroughALentReaderAsFromTheFile) {
  TempFolder dir;
  PackageLayout layout;
  layout.strings = {"|~GERMAN~s0=Hallo~|", "|http://u|info.ini|agent.exe|tok|1|"};
  const std::string good = BuildPackage(layout);
  std::string bad = good;
  // Bytes 4 to 7 of the trailer hold the data offset; set to the file size, it leaves no room for
  // strings.
  bad.replace(bad.size() - 74 + 4, 4, Le32(static_cast<std::uint32_t>(bad.size())));
  for (const std::string& bytes : {good, bad}) {
    StringReader kept(bytes);
    BorrowedReader lent(kept);
    const TGFileInfo through(lent);
    const TGFileInfo by_name(dir.Write("p.exe", bytes));
    EXPECT_EQ(through.HasPackage(), by_name.HasPackage());
    EXPECT_EQ(through.LanguageTable, by_name.LanguageTable);
    EXPECT_EQ(through.PackageInfo, by_name.PackageInfo);
    EXPECT_EQ(SerializeTrailer(through.trailer), SerializeTrailer(by_name.trailer));
  }
  StringReader kept(good);
  BorrowedReader lent(kept);
  EXPECT_EQ(TGFileInfo(lent).AgentExeName(), "agent.exe");
}

TEST(LocateTrailer, SaysWhereTheTrailerIsOrWhyThereIsNone) {
  PackageLayout layout;
  layout.pe_image = true;
  layout.write_end_offset = true;
  layout.appended = std::string(100, 'z');
  const std::string image = BuildPackage(layout);
  const auto end = static_cast<std::int64_t>(image.size() - 100);
  auto with = [](std::string s, std::size_t pos, const std::string& bytes) {
    s.replace(pos, bytes.size(), bytes);
    return s;
  };
  // On failure the end and the size found are still reported: an end offset past the file falls
  // back to the file size, and a bad size field comes back as read, 3 for example. A size of 3
  // would not even cover the size field itself.
  struct Case {
    const char* name;
    std::string bytes;
    TrailerProblem problem;
    std::int64_t end;
    std::int32_t stored_size;
  } cases[] = {
      {"stub image with appended data", image, TrailerProblem::kNone, end, 74},
      {"three bytes", "abc", TrailerProblem::kTooShort, 0, 0},
      {"end offset past the file",
       with(image, kEndOffsetLowPos, Le32(static_cast<std::int32_t>(image.size()) + 1)),
       TrailerProblem::kEndOffsetOutside, static_cast<std::int64_t>(image.size()), 0},
      {"trailer size 3", with(image, static_cast<std::size_t>(end) - 4, Le32(3)),
       TrailerProblem::kBadSizeField, end, 3},
      {"trailer larger than the package",
       with(image, static_cast<std::size_t>(end) - 4, Le32(static_cast<std::int32_t>(end) + 1)),
       TrailerProblem::kBadSizeField, end, static_cast<std::int32_t>(end) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringReader reader(c.bytes);
    const TrailerLocation at = LocateTrailer(reader);
    EXPECT_EQ(at.problem, c.problem);
    EXPECT_EQ(at.end, c.end);
    EXPECT_EQ(at.stored_size, c.stored_size);
    if (c.problem == TrailerProblem::kNone) {
      EXPECT_TRUE(at.has_end_offset);
      EXPECT_EQ(at.position, c.end - 74);
      EXPECT_TRUE(at.record.HasMagic());
      // The reader and the file give the same checksum for the same bytes.
      TempFolder dir;
      EXPECT_EQ(PackageChecksum(reader, 74), PackageChecksum(dir.Write("p.exe", c.bytes), 74));
    } else {
      EXPECT_FALSE(at.record.HasMagic());
    }
  }
}

TEST(ReadTrailer, MissingFileGivesAnEmptyDescriptor) {
  TempFolder dir;
  TGFileInfo info(dir.Path("nothing-here.exe"));
  EXPECT_FALSE(info.HasPackage());
  EXPECT_EQ(info.trailer.DescriptorCount, 0);
  EXPECT_EQ(info.AgentExeName(), "");
  Trailer r;
  EXPECT_FALSE(ReadTrailer(dir.Path("nothing-here.exe"), &r));
}

TEST(ReadTrailer, EndOffsetOfAStubImage) {
  TempFolder dir;
  PackageLayout layout;
  layout.pe_image = true;
  layout.write_end_offset = true;
  layout.appended = std::string(100, 'z');
  const std::string bytes = BuildPackage(layout);
  const std::string path = dir.Write("p.exe", bytes);
  ReadOnlyFile file(path);
  EXPECT_TRUE(IsPEImage(file));
  EXPECT_EQ(ReadEndOffset(file), bytes.size() - 100);
  EXPECT_EQ(ReadEndOffsetInImage(bytes), bytes.size() - 100);
  TGFileInfo info(path);
  ASSERT_TRUE(info.HasPackage());
  EXPECT_EQ(info.PackageInfo, layout.strings[1]);

  // The same slot in a file that is no stub image is ignored, so the appended bytes hide the
  // trailer; and a slot pointing past the file means no descriptor.
  std::string not_pe = bytes;
  // Without MZ the slot is ignored and the trailer is sought at the end of the file. The size
  // field is then four z bytes, 0x7A7A7A7A, far larger than the file.
  not_pe[0] = 'X';
  EXPECT_FALSE(TGFileInfo(dir.Write("np.exe", not_pe)).HasPackage());
  std::string past = bytes;
  WriteLE32(reinterpret_cast<unsigned char*>(past.data()) + kEndOffsetLowPos,
            static_cast<std::uint32_t>(bytes.size() + 1));
  EXPECT_FALSE(TGFileInfo(dir.Write("past.exe", past)).HasPackage());
  std::string high = bytes;
  // The slot has two halves; a 1 in the upper one puts the offset beyond 4 GiB, so the reader must
  // look at both.
  high[kEndOffsetHighPos] = 1;
  EXPECT_FALSE(TGFileInfo(dir.Write("high.exe", high)).HasPackage());
}

TEST(PackageChecksum, SumsWordsThatEndMoreThan78BytesBeforeTheEnd) {
  // 100 bytes, no image: words 0..4 end at most 80 bytes before the end and are summed; the
  // single block is short, so no block bonus.
  TempFolder dir;
  std::string bytes(100, '\0');
  // Powers of two show which words were added. Word 5 ends at byte 24, 76 before the end, so its
  // 32 is missing from the sum of 31.
  for (int i = 0; i < 6; ++i) WriteLE32(reinterpret_cast<unsigned char*>(bytes.data()) + 4 * i, 1u << i);
  EXPECT_EQ(PackageChecksum(dir.Write("a", bytes), 74), 1u + 2 + 4 + 8 + 16);

  // 4096 + 200 bytes of 0x01: the first block adds its 1024 words and the 1234 bonus, the second
  // block only its first 30 words.
  const std::string ones(4096 + 200, '\x01');
  // The 30th word of the second block ends at 4216, 80 bytes before the end, and the next one 76
  // before it. The product is larger than 32 bits and wraps just as the sum does.
  EXPECT_EQ(PackageChecksum(dir.Write("b", ones), 74), 1054u * 0x01010101u + 1234u);
  EXPECT_EQ(PackageChecksumOfImage(ones, 74), 1054u * 0x01010101u + 1234u);
}

TEST(PackageChecksum, StubImageWithEndOffsetStartsAt512AndIgnoresAppendedBytes) {
  TempFolder dir;
  PackageLayout layout;
  layout.pe_image = true;
  layout.write_end_offset = true;
  layout.payload = std::string(5000, 'p');
  const std::string plain = BuildPackage(layout);
  const Trailer stored = ParseTrailer(std::string_view(plain).substr(plain.size() - kTrailerSize));
  // The checksum field lies in the trailer, within the bytes left out at the end, so storing it
  // after the sum does not change the sum.
  EXPECT_EQ(PackageChecksum(dir.Write("plain.exe", plain), 74), stored.Checksum);

  layout.appended = std::string(100, 'z');
  EXPECT_EQ(PackageChecksum(dir.Write("appended.exe", BuildPackage(layout)), 74), stored.Checksum);

  std::string header_changed = plain;
  header_changed[300] ^= 0x55;  // below 512: not summed
  EXPECT_EQ(PackageChecksum(dir.Write("h.exe", header_changed), 74), stored.Checksum);
  std::string body_changed = plain;
  body_changed[700] ^= 0x55;
  EXPECT_NE(PackageChecksum(dir.Write("b.exe", body_changed), 74), stored.Checksum);
}

TEST(PackageChecksum, FilesAbove50MiBAreNotSummed) {
  TempFolder dir;
  const std::string path = dir.Write("big", "");
  // The file is exactly 50 MiB, 12800 blocks of 4096, and still summed. The last block holds the
  // bytes left out at the end, so it earns no bonus.
  std::filesystem::resize_file(path, 52428800);
  // All zero: only the block bonus counts, for every block but the last full one.
  EXPECT_EQ(PackageChecksum(path, 74), 12799u * 1234u);
  // One byte more gives the bare 1234, and so does a missing file: here it means not summed.
  std::filesystem::resize_file(path, 52428801);
  EXPECT_EQ(PackageChecksum(path, 74), 1234u);
  EXPECT_EQ(PackageChecksum(dir.Path("missing"), 74), 1234u);
}

TEST(PackageChecksum, SkipValueOnEitherSidePasses) {
  EXPECT_TRUE(ChecksumPasses(5, 5));
  // Since 1234 stands for a checksum that was not computed, it passes against another value;
  // otherwise a package above 50 MiB would fail.
  EXPECT_TRUE(ChecksumPasses(1234, 5));
  EXPECT_TRUE(ChecksumPasses(5, 1234));
  EXPECT_FALSE(ChecksumPasses(5, 6));
}

TEST(TGFileInfo, AccessorsReadTheirItemsAndFlags) {
  TempFolder dir;
  PackageLayout layout;
  layout.strings = {"*", "|http://u/x|dir\\sub/upd.info.txt|agent.exe|TOK|1|",
                    "|http://s|setup.exe|1|STOK|12345|"};
  Trailer t = DefaultTrailer();
  t.DescriptorCount = 3;
  t.InternetPackage = 1;
  t.ThisIs_AutoUpdateProg = 2;
  TGFileInfo info(dir.Write("p.exe", BuildPackage(layout, t)));
  EXPECT_EQ(info.InfoUrl(), "http://u/x");
  EXPECT_EQ(info.InfoFileName(), "upd.info.txt");
  // The name upd.info.txt gives upd.original: more than the last extension is replaced.
  EXPECT_EQ(info.OriginalFileName(), "upd.original");
  EXPECT_EQ(info.AgentExeName(), "agent.exe");
  EXPECT_EQ(info.PackageToken(false), "TOK");
  EXPECT_TRUE(info.RunHidden());
  EXPECT_EQ(info.SetupUrl(), "http://s");
  EXPECT_EQ(info.SetupFileName(), "setup.exe");
  EXPECT_TRUE(info.AlwaysDownload());
  EXPECT_EQ(info.SetupToken(false), "STOK");
  EXPECT_EQ(info.SetupSize(), "12345");
  EXPECT_TRUE(info.InternetPackage());
  // A stored 2 counts as set: this byte is tested for being nonzero, not for 1.
  EXPECT_TRUE(info.ThisIs_AutoUpdateProg());
  EXPECT_FALSE(info.HasAgent());
  EXPECT_FALSE(info.AskBeforeDownload());

  struct FlagCase {
    std::uint8_t bit;
    bool (TGFileInfo::*accessor)() const;
  } flags[] = {{kFlagConfirmTempDrive, &TGFileInfo::ConfirmTempDrive},
               {kFlagMultiVolume, &TGFileInfo::MultiVolume},
               {kFlagSpanCd, &TGFileInfo::SpanCd},
               {kFlagShowActivityBar, &TGFileInfo::ShowActivityBar},
               {kFlagTraceLog, &TGFileInfo::TraceLog}};
  for (const FlagCase& f : flags) {
    SCOPED_TRACE(static_cast<int>(f.bit));
    TGFileInfo only;
    only.trailer.Flags = f.bit;
    TGFileInfo others;
    // The second object has the other seven bits set, so an accessor that tests for nonzero or for
    // the wrong bit fails.
    others.trailer.Flags = static_cast<std::uint8_t>(~f.bit);
    EXPECT_TRUE((only.*f.accessor)());
    EXPECT_FALSE((others.*f.accessor)());
  }
}

// The text must be exactly 1: yes does not count, nor does a 1 with a blank in front, as the items
// are not trimmed.
TEST(TGFileInfo, RunHiddenAndAlwaysDownloadNeedExactlyOne) {
  TGFileInfo info;
  info.PackageInfo = "|a|b|c|d|yes|";
  info.InternetInfo = "|a|b| 1|";
  EXPECT_FALSE(info.RunHidden());
  EXPECT_FALSE(info.AlwaysDownload());
}

TEST(TGFileInfo, RequiredSpaceByClusterSize) {
  TGFileInfo info;
  for (std::uint32_t i = 0; i < kTrailerSpaceTableEntries; ++i) info.trailer.SpaceTable[i] = 100 + i;
  info.trailer.SpaceTable[8] = 0xFFFFFFFFu;  // read unsigned
  // The entry chosen is the one with the largest cluster size, 256 << i, not above the size asked
  // for: 5000 falls to 4096, entry 4. Below 512 it is entry 0, and above 65536 the last entry
  // still holds.
  struct Case {
    std::uint64_t cluster;
    double expected;
  } cases[] = {{0, 100}, {511, 100}, {512, 101}, {1023, 101}, {4096, 104}, {5000, 104},
               {32768, 107}, {65536, 4294967295.0}, {1 << 20, 4294967295.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cluster);
    EXPECT_EQ(info.RequiredSpaceForClusterSize(c.cluster), c.expected);
  }
}

}  // namespace
}  // namespace velkor::test
