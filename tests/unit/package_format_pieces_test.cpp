// The pieces of the package format that the stub and the packer share: descriptor string items,
// file block headers and volume names. Both sides go through these, so a fault here shows in a
// package the packer writes and the stub misreads.

#include <gtest/gtest.h>

#include "package/blocks.h"
#include "package/descriptor_strings.h"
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
