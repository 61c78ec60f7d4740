// The pieces of the package format that the stub and the packer share: descriptor string items,
// file block headers and volume names. Both sides go through these, so a fault here shows in a
// package the packer writes and the stub misreads.

#include <gtest/gtest.h>

#include "package/blocks.h"
#include "package/descriptor_strings.h"
#include "package/unpack.h"
#include "package/volume_name.h"

namespace velkor {
namespace {

TEST(DescriptorItems, ComposedItemsReadBackInTheirPlaces) {
  PackageInfoItems p;
  p.info_url = "http://h/u";
  p.info_file_name = "sub\\tool.info";
  p.agent_exe_name = "agent.exe";
  p.package_token = "scrambled";
  p.run_hidden = true;
  EXPECT_EQ(ComposePackageInfo(p), "|http://h/u|sub\\tool.info|agent.exe|scrambled|1|");
  const PackageInfoItems back = ParsePackageInfo(ComposePackageInfo(p));
  EXPECT_EQ(back.info_file_name, p.info_file_name);
  EXPECT_EQ(back.package_token, p.package_token);
  EXPECT_TRUE(back.run_hidden);

  InternetInfoItems i;
  i.setup_url = "http://h/d";
  i.setup_file_name = "setup.exe";
  i.setup_token = "t";
  i.setup_size = "1234";
  EXPECT_EQ(ComposeInternetInfo(i), "|http://h/d|setup.exe|0|t|1234|");
  const InternetInfoItems web = ParseInternetInfo(ComposeInternetInfo(i));
  EXPECT_EQ(web.setup_size, "1234");
  EXPECT_FALSE(web.always_download);
  // An older or damaged string without its later items reads them as empty.
  EXPECT_EQ(ParseInternetInfo("|http://h/d|").setup_token, "");
}

TEST(BlockHeader, NamesStartEntriesAndDates) {
  struct Case {
    const char* header;
    const char* name;
    const char* main_entry;
    uint32_t date;
  } cases[] = {
      {"|a.txt|1234|", "a.txt", "", 1234},
      {"|setup.exe* /s|5|", "setup.exe", "setup.exe* /s", 5},
      {"|setup.exe*|5|", "setup.exe", "setup.exe*", 5},
      {"|a.txt|7|x*|", "a.txt", "|a.txt|7|x*|", 7},  // a "*" elsewhere marks the whole header
      {"|a.txt|-1|", "a.txt", "", 0xFFFFFFFFu},      // negative: its unsigned form
      {"|a.txt|4294967296|", "a.txt", "", 0},        // beyond 32 bits: no date
      {"|a.txt|12x|", "a.txt", "", 0},
  };
  for (const Case& c : cases) {
    const BlockHeaderItems items = ParseBlockHeader(c.header);
    EXPECT_EQ(items.name, c.name) << c.header;
    EXPECT_EQ(items.main_entry, c.main_entry) << c.header;
    EXPECT_EQ(items.date, c.date) << c.header;
  }
  EXPECT_EQ(ParseBlockHeader(ComposeStartBlockHeader("e.exe", "/q", 9)).main_entry, "e.exe* /q");
  EXPECT_EQ(ComposeStartBlockHeader("e.exe", "", 9), "|e.exe*|9|");
  EXPECT_EQ(ComposeBlockHeader("a.txt", 9), "|a.txt|9|");
}

// A name in the Japanese code page can hold "|" as the second byte of a character ("\x83\x7C"
// is U+30DD); its header takes another separator, and the name reads back whole.
TEST(BlockHeader, ANameHoldingTheSeparatorGetsAnother) {
  struct Case {
    std::string name;
    std::string args;
    const char* header;
  } cases[] = {
      {"\x83\x7C.txt", "", "^\x83\x7C.txt^9^"},
      {"\x83\x7C^.exe", "/q", "!\x83\x7C^.exe* /q!9!"},
      {"a|^!~@#$&.txt", "",
       "\xFF"
       "a|^!~@#$&.txt\xFF"
       "9\xFF"},
  };
  for (const Case& c : cases) {
    const std::string header =
        c.args.empty() ? ComposeBlockHeader(c.name, 9) : ComposeStartBlockHeader(c.name, c.args, 9);
    EXPECT_EQ(header, c.header);
    const BlockHeaderItems items = ParseBlockHeader(header);
    EXPECT_EQ(items.name, c.name);
    EXPECT_EQ(items.date, 9u);
  }
}

bool Cp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The second byte of a double-byte character is half a letter: "\x95\x5C" (U+8868) ends in a
// backslash byte and "\x83\x7C" (U+30DD) in a bar, and neither splits or spoils the name. What
// really is a separator, a traversal or a device stays refused.
TEST(UnsafeNames, SecondBytesOfDoubleByteCharactersAreNoSeparators) {
  struct Case {
    std::string name;
    bool double_byte;
    bool unsafe;
  } cases[] = {
      {"\x95\x5C.txt", true, false},
      {"\x95\x5C 1.txt", true, false},  // split at the 0x5C, " 1.txt" would begin with a blank
      {"\x83\x7C.txt", true, false},
      {"\x95\x5C"
       "CON.txt",
       true, false},                  // nor would a "CON" after it be a device
      {"\x83\x7C.txt", false, true},  // in a single-byte code page the 0x7C is a bar
      {"\x95\x5C 1.txt", false, true},
      {"\x95\x5C..\\x.txt", true, true},
      {"\x95\x5C\\CON", true, true},
      {"\x95\x5C\\x ", true, true},
      {"a\x95", true, false},   // a lead byte at the end has no second byte to hide
      {"a\x95|", true, false},  // a lead byte before a bar: the bar is its second byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsUnsafeName(c.name, c.double_byte ? &Cp932Lead : nullptr), c.unsafe) << c.name;
}

TEST(VolumeNames, NumberedFromTheSetsBase) {
  EXPECT_EQ(VolumeFileName("setup.exe", 2), "setup.exe.002");
  EXPECT_EQ(VolumeFileName("setup.exe", 1000), "setup.exe.1000");
  EXPECT_EQ(VolumeSetBase("setup.exe.001"), "setup.exe");
  EXPECT_EQ(VolumeSetBase("setup.exe.002"), "setup.exe.002");
  EXPECT_EQ(VolumeSetBase("setup.exe"), "setup.exe");
  EXPECT_EQ(VolumeSetBase(".001"), "");
}

}  // namespace
}  // namespace velkor
