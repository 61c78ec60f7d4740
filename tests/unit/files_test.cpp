/*
 * Checks a chunked write loop, the two path forms taken from a folder path for the free-space
 * question, and the text and command line of a batch script that deletes a program. The write loop
 * gets callbacks in place of a disk, so a test decides how much each write accepts. The script
 * tests compare whole texts, which fixes the order of the lines, the quoting and the line ends.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/self_delete.h"

namespace velkor {
namespace {

// The callback reports each write as complete, so the recorded sizes are the loop's own choice.
std::vector<std::uint64_t> ChunksOf(std::uint64_t length) {
  std::vector<std::uint64_t> sizes;
  WriteInChunks(length, [&](std::uint64_t, std::uint64_t size) {
    sizes.push_back(size);
    return size;
  });
  return sizes;
}

TEST(WriteChunks, SizesByLength) {
  const std::uint64_t mb = 1048576;
  EXPECT_EQ(ChunksOf(5), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(ChunksOf(mb), (std::vector<std::uint64_t>{mb}));
  EXPECT_TRUE(ChunksOf(0).empty());

  // 3 MB: ten chunks of a tenth (integer), then the remainder.
  std::vector<std::uint64_t> three = ChunksOf(3 * mb);
  // An ASSERT, because three[10] below would read past the end of a shorter vector.
  ASSERT_EQ(three.size(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(three[i], 3 * mb / 10);
  // 3145728 / 10 = 314572, and ten of those leave 8 bytes for the eleventh chunk.
  EXPECT_EQ(three[10], 3 * mb - 10 * (3 * mb / 10));

  // 20 MB: capped at 1 MB per chunk.
  EXPECT_EQ(ChunksOf(20 * mb), std::vector<std::uint64_t>(20, mb));

  // Just over 1 MB: a tenth each.
  std::vector<std::uint64_t> over = ChunksOf(mb + 1);
  // 1048577 / 10 = 104857: one byte over 1 MB drops the first chunk from the whole length to a
  // tenth.
  EXPECT_EQ(over.front(), (mb + 1) / 10);
}

TEST(WriteChunks, StopsWhenAWriteWritesNothing) {
  const std::uint64_t mb = 1048576;
  int calls = 0;
  std::uint64_t written = WriteInChunks(20 * mb, [&](std::uint64_t offset, std::uint64_t size) {
    ++calls;
    return offset < 2 * mb ? size : 0;  // the disk fills after 2 MB
  });
  EXPECT_EQ(written, 2 * mb);
  // Two full writes of 1 MB, then the one that returns 0 and ends the loop; repeating it on a full
  // disk would not end.
  EXPECT_EQ(calls, 3);

  // Short writes continue from where the last one ended.
  std::vector<std::uint64_t> offsets;
  written = WriteInChunks(10, [&](std::uint64_t offset, std::uint64_t) {
    offsets.push_back(offset);
    return std::uint64_t{4};
  });
  // The callback claims 4 bytes even at offset 8, where 2 remain, yet the total is held to the
  // length: 10, not 12.
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 4, 8}));
}

TEST(DiskFreePathForms, FolderAndRoot) {
  struct Case {
    const char* path;
    const char* folder;
    const char* root;
  } cases[] = {
      {"C:\\Temp\\Setup\\", "C:\\Temp", "C:\\"},
      {"C:\\Temp", "C:\\Temp", "C:\\"},
      {"c:/temp/setup", "c:\\temp", "C:\\"},
      {"C:\\", "C:\\", "C:\\"},
      {"d:", "", "D:\\"},  // too short for the folder form
      {"", "", ""},        // the current drive
      {"\\\\srv\\share\\x", "\\\\srv", "\\:\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiskFreeFolderForm(c.path), c.folder) << c.path;
    EXPECT_EQ(DiskFreeRootForm(c.path), c.root) << c.path;
  }
}

TEST(SelfDeleteBatch, LinesWithAndWithoutFolderRemoval) {
  const std::string exe = "C:\\App Dir\\X_agent.exe";
  const std::string batch = "C:\\Windows\\Temp\\_DEL_ME_7.BAT";
  const std::string ping = "C:\\Windows\\system32\\ping.exe";
  // Passes 1 to 49 retry at once, 50 to 649 wait about a second each through ping, and the 650th
  // gives up, so a program that stays locked cannot keep the script running.
  const std::string loop =
      "SET VELKOR_TRIES=0\r\n"
      ":START\r\n"
      "DEL \"C:\\App Dir\\X_agent.exe\" >nul 2>nul\r\n"
      "IF not exist \"C:\\App Dir\\X_agent.exe\" GOTO DONE\r\n"
      "SET /A VELKOR_TRIES+=1 >nul 2>nul\r\n"
      "IF %VELKOR_TRIES% GEQ 650 GOTO DONE\r\n"
      "IF %VELKOR_TRIES% GEQ 50 \"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul 2>nul\r\n"
      "GOTO START\r\n"
      ":DONE\r\n";
  const std::string last = "DEL \"C:\\Windows\\Temp\\_DEL_ME_7.BAT\" >nul 2>nul\r\n";
  EXPECT_EQ(SelfDeleteBatchText(exe, "C:\\App Dir", batch, false, ping), loop + last);
  // RD without /S removes just an empty folder. It has to precede the script's deletion of itself,
  // because cmd reads a batch file as it runs.
  EXPECT_EQ(SelfDeleteBatchText(exe, "C:\\App Dir", batch, true, ping),
            loop + "RD \"C:\\App Dir\" >nul 2>nul\r\n" + last);
}

TEST(SelfDeleteBatch, PathsAreQuotedWithEveryPercentDoubled) {
  struct Case {
    const char* path;
    const char* quoted;
  } cases[] = {
      {"C:\\Setup 100%.exe", "\"C:\\Setup 100%%.exe\""},
      {"C:\\%X%\\%X%.exe", "\"C:\\%%X%%\\%%X%%.exe\""},
      {"C:\\a&b^c (1)!\\x.exe", "\"C:\\a&b^c (1)!\\x.exe\""},
      {"%%", "\"%%%%\""},
      {"", "\"\""},
  };
  // Quotes do not stop percent expansion in a batch file, so %X% has to become %%X%%; the
  // characters & ^ ( ) need nothing more than the quotes.
  for (const Case& c : cases) EXPECT_EQ(QuoteForBatch(c.path), c.quoted) << c.path;
}

TEST(SelfDeleteBatch, CommandLineNamesTheScriptOnly) {
  // With /s, cmd strips the outermost pair of quotes and runs the rest, hence the doubled quotes
  // around the script; /v:off keeps an exclamation mark in a path literal.
  EXPECT_EQ(SelfDeleteCommandLine("C:\\Windows\\system32\\cmd.exe", "C:\\T\\_DEL_ME_1.BAT"),
            "\"C:\\Windows\\system32\\cmd.exe\" /d /q /v:off /s /c "
            "\"\"C:\\T\\_DEL_ME_1.BAT\"\"");
}

}  // namespace
}  // namespace velkor
