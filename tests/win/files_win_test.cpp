/*
 * Runs the file and folder helpers on real entries in scratch folders and checks the outcome with
 * separate test helpers or direct Win32 calls, so an error in a helper cannot hide itself.
 * Reading, writing, sizes and entry checks come first, then deletion: by mask, of whole trees, of
 * a program by itself, and of trees that hold links. Unqualified FileExists is the one from the
 * test namespace, which is true for folders as well; the function under test is written
 * velkor::FileExists.
 */
#include "win/files_win.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "common/test_env_win.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::ScratchDir;
using test::WriteWholeFile;

// Gives the same bytes for the same size. The top byte of the generator is used because its low
// byte repeats every 256 steps: data written 1 MB off would then look right.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

TEST(FilesRead, WholeAndLimited) {
  ScratchDir dir("read");
  const std::string three = dir.File("three.bin");
  // The length is given because the text holds a zero byte; without it the string would end after
  // "a".
  ASSERT_TRUE(WriteWholeFile(three, std::string("a\0b", 3)));
  ASSERT_TRUE(WriteWholeFile(dir.File("empty.bin"), ""));

  EXPECT_EQ(ReadFileToString(three), std::string("a\0b", 3));
  EXPECT_EQ(ReadFileToString(three, 10000), std::string("a\0b", 3));
  // A limit below the file size cuts the result and is no failure.
  EXPECT_EQ(ReadFileToString(three, 2), std::string("a\0", 2));
  EXPECT_EQ(ReadFileToString(dir.File("empty.bin")), "");
  // A missing file reads like an empty one, so the result alone cannot tell the two apart.
  EXPECT_EQ(ReadFileToString(dir.File("missing.bin")), "");

  // Other programs may hold the file open for writing while we read it.
  ScopedHandle writer(CreateFileA(three.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.valid());
  // The writer's handle is still open, so the read must itself allow others write access, or
  // Windows refuses the open with a sharing violation.
  EXPECT_EQ(ReadFileToString(three), std::string("a\0b", 3));
}

TEST(FilesWrite, LargeDataArriveWhole) {
  ScratchDir dir("write");
  // 3 MB goes in tenths plus a remainder, 20 MB in 1 MB steps; an offset slip in either shows
  // as wrong content.
  for (std::size_t size : {std::size_t{3} * 1048576 + 7, std::size_t{20} * 1048576}) {
    // The first size is 3145735 bytes: ten parts of 314573 leave 5 over, so the remainder is
    // really needed.
    const std::string data = Pattern(size);
    const std::string file = dir.File("big.bin");
    ASSERT_TRUE(WriteStringToFile(file, data)) << size;
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
    EXPECT_TRUE(ReadWholeFile(file) == data) << size;
    EXPECT_EQ(FileSizeOf(file), static_cast<std::int64_t>(size));
  }
}

TEST(FilesWrite, ReplaceAppendAndCreate) {
  ScratchDir dir("append");
  const std::string file = dir.File("a.txt");
  // The third argument is the packed file date that SetsTheGivenFileDate tries out; the fourth is
  // the append flag.
  EXPECT_TRUE(WriteStringToFile(file, "first", 0, true));  // append to a missing file creates it
  EXPECT_EQ(ReadWholeFile(file), "first");
  EXPECT_TRUE(WriteStringToFile(file, "+more", 0, true));
  EXPECT_EQ(ReadWholeFile(file), "first+more");
  EXPECT_TRUE(WriteStringToFile(file, "new"));  // without the flag the file is replaced
  EXPECT_EQ(ReadWholeFile(file), "new");

  const std::string log = dir.File("log.txt");
  EXPECT_TRUE(AppendStringToFile(log, "one\r\n"));
  EXPECT_TRUE(AppendStringToFile(log, "two\r\n"));
  // The text arrives exactly as given: the line ends come from the caller, and none is added.
  EXPECT_EQ(ReadWholeFile(log), "one\r\ntwo\r\n");

  // Neither function makes missing parent folders; the caller has to create them first.
  EXPECT_FALSE(WriteStringToFile(dir.File("no\\such\\folder.txt"), "x"));
  EXPECT_FALSE(AppendStringToFile(dir.File("no\\such\\folder.txt"), "x"));
}

TEST(FilesWrite, SetsTheGivenFileDate) {
  ScratchDir dir("date");
  const std::string file = dir.File("dated.txt");
  // 1 February 2005 09:05:02 as a packed date (date in the high word, time in the low word).
  const WORD dos_date = ((2005 - 1980) << 9) | (2 << 5) | 1;
  // The format counts seconds in steps of two, so only an even second comes back unchanged. Here
  // the date is 0x3241 and the time 0x48A1, together 0x324148A1.
  const WORD dos_time = (9 << 11) | (5 << 5) | (2 / 2);
  ASSERT_TRUE(
      WriteStringToFile(file, "x", (static_cast<std::uint32_t>(dos_date) << 16) | dos_time));

  ScopedHandle h(
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(h.valid());
  FILETIME written, local;
  ASSERT_TRUE(GetFileTime(h.get(), nullptr, nullptr, &written));
  // Windows reports file times in UTC while packed dates are local time; without this step the
  // result would be off by the time zone.
  ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
  WORD got_date = 0, got_time = 0;
  ASSERT_TRUE(FileTimeToDosDateTime(&local, &got_date, &got_time));
  EXPECT_EQ(got_date, dos_date);
  EXPECT_EQ(got_time, dos_time);
}

TEST(FilesFolders, CreateWithParentsAndTellFilesFromFolders) {
  ScratchDir dir("folders");
  ASSERT_TRUE(WriteWholeFile(dir.File("file"), "x"));
  struct Case {
    const char* label;
    std::string path;
    bool created;
    DWORD error;  // when not created
  } cases[] = {
      {"three new levels", dir.File("a\\b\\c"), true, 0},
      {"forward slashes", dir.File("d/e/f"), true, 0},
      {"trailing separators", dir.File("g\\h\\/"), true, 0},
      {"already there", dir.File("a\\b"), true, 0},
      {"a file holds the name", dir.File("file"), false, ERROR_ALREADY_EXISTS},
      {"below a file", dir.File("file\\sub"), false, ERROR_ALREADY_EXISTS},
      {"empty", "", false, ERROR_PATH_NOT_FOUND},
  };
  // The rows depend on their order: "already there" finds a\b because the first row made it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared so that an error code left by an earlier call cannot pass for the one expected here.
    SetLastError(0);
    EXPECT_EQ(CreateFolderWithParents(c.path), c.created);
    if (!c.created) {
      // Read before DirExists runs, since its own system calls may change the last error.
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(DirExists(c.path), c.created);
  }
  // The namespace is needed: the using declaration above would otherwise pick the test helper,
  // which also accepts folders.
  EXPECT_TRUE(velkor::FileExists(dir.File("file")));
  EXPECT_FALSE(DirExists(dir.File("file")));
  EXPECT_FALSE(velkor::FileExists(dir.File("a")));
  EXPECT_FALSE(DirExists(dir.File("missing")));
  const std::string temp = TempFolder();
  ASSERT_FALSE(temp.empty());
  // The temporary folder ends in a backslash, unlike the results of WindowsFolder and
  // SystemFolder, so a file name can be appended directly.
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(DirExists(temp));
}

// The one set of entry checks: each tells its kind of entry, and a folder link is a folder but
// no plain one.
TEST(FilesEntries, EachCheckTellsItsKindOfEntry) {
  ScratchDir dir("entries");
  ASSERT_TRUE(WriteWholeFile(dir.File("file"), "x"));
  ASSERT_TRUE(CreateDirectoryA(dir.File("folder").c_str(), nullptr));
  // Wine resolves relative link targets; absolute ones may not resolve there.
  const bool links =
      CreateSymbolicLinkA(dir.File("link").c_str(), "folder", SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      DirExists(dir.File("link"));
  // The four flags are the expected answers of FileExists, DirExists, PlainDirExists and
  // IsLinkPath, in that order.
  struct Case {
    std::string path;
    bool file, folder, plain_folder, link;
  } const cases[] = {
      {dir.File("file"), true, false, false, false},
      {dir.File("folder"), false, true, true, false},
      {dir.File("folder\\"), false, true, true, false},
      {dir.File("missing"), false, false, false, false},
      {dir.File("missing\\file"), false, false, false, false},
      {"", false, false, false, false},
      {dir.File("link"), false, true, false, true},
  };
  for (const Case& c : cases) {
    // Creating links can need a special right on Windows, so only this row is dropped and the
    // others still count.
    if (c.link && !links) continue;  // no working folder links here
    SCOPED_TRACE(c.path);
    EXPECT_EQ(velkor::FileExists(c.path), c.file);
    EXPECT_EQ(DirExists(c.path), c.folder);
    EXPECT_EQ(PlainDirExists(c.path), c.plain_folder);
    EXPECT_EQ(IsLinkPath(c.path), c.link);
  }
}

TEST(FilesFolders, SystemAndWindowsFolders) {
  const std::string windows = WindowsFolder();
  const std::string system = SystemFolder();
  ASSERT_FALSE(windows.empty());
  ASSERT_FALSE(system.empty());
  for (const std::string& folder : {windows, system}) {
    SCOPED_TRACE(folder);
    // Callers have to add the separator themselves before a name.
    EXPECT_NE(folder.back(), '\\');
    EXPECT_TRUE(PlainDirExists(folder));
  }
  // Compared as text, so both functions must spell the Windows folder alike, down to the letter
  // case.
  EXPECT_EQ(ParentPath(system), windows);
}

TEST(FilesSize, SeekAndSizes) {
  ScratchDir dir("size");
  ASSERT_TRUE(WriteWholeFile(dir.File("a.dat"), "12345"));
  ASSERT_TRUE(WriteWholeFile(dir.File("empty.dat"), ""));
  EXPECT_EQ(FileSizeOf(dir.File("a.dat")), 5);
  // A name with a wildcard is taken as a search mask and gives the size of the file it matches.
  EXPECT_EQ(FileSizeOf(dir.File("a.d?t")), 5);
  EXPECT_EQ(FileSizeOf(dir.File("empty.dat")), 0);
  // 0 stands for a missing file as well as an empty one.
  EXPECT_EQ(FileSizeOf(dir.File("missing.dat")), 0);

  ScopedHandle h(CreateFileA(dir.File("a.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(h.valid());
  EXPECT_EQ(HandleFileSize(h.get()), 5);
  // Positions beyond 4 GB need both halves of the offset.
  const std::int64_t five_gb = 5LL << 30;
  // 5 GB is 1 in the high half and 0x40000000 in the low half. The last argument is the origin: 0
  // start, 1 current position, 2 end. Seeking past the end of this 5-byte file is allowed and does
  // not make it grow.
  EXPECT_EQ(FileSeek64(h.get(), five_gb, 0), five_gb);
  EXPECT_EQ(FileSeek64(h.get(), -1, 1), five_gb - 1);
  // Two before the end of 5 bytes is position 3.
  EXPECT_EQ(FileSeek64(h.get(), -2, 2), 3);
  // A position before the start is refused with -1.
  EXPECT_EQ(FileSeek64(h.get(), -10, 0), -1);
}

TEST(FilesDisk, FreeBytes) {
  ScratchDir dir("disk");
  EXPECT_GT(DiskFreeBytes("C:\\windows\\system32"), 0);
  EXPECT_GT(DiskFreeBytes(dir.path() + "\\not\\yet\\made\\"), 0);  // falls back to the root
  EXPECT_GT(DiskFreeBytes(""), 0);
  // Failure is -1, which no real byte count can be. The check relies on the machine having no
  // drive Q.
  EXPECT_EQ(DiskFreeBytes("Q:\\Setup"), -1);  // no such drive
  EXPECT_EQ(DiskFreeBytes("q:"), -1);
  EXPECT_FALSE(EjectCD("C:\\windows"));  // a hard disk
  EXPECT_FALSE(EjectCD(""));
  // A digit is no drive letter, so this must fail like the empty path.
  EXPECT_FALSE(EjectCD("1:\\"));
}

TEST(FilesDelete, ByMask) {
  ScratchDir dir("mask");
  for (const char* name : {"a.tmp", "b.tmp", "ro.tmp", "hidden.tmp", "keep.txt"})
    ASSERT_TRUE(WriteWholeFile(dir.File(name), "x"));
  ASSERT_TRUE(CreateDirectoryA(dir.File("sub.tmp").c_str(), nullptr));
  SetFileAttributesA(dir.File("ro.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(dir.File("hidden.tmp").c_str(), FILE_ATTRIBUTE_HIDDEN);

  // The flag tells whether read-only files are to be deleted too. Windows refuses to delete a
  // read-only file while that attribute is set; the hidden attribute is no obstacle.
  DeleteFilesByMask(dir.File("*.tmp"), false);
  EXPECT_FALSE(FileExists(dir.File("a.tmp")));
  EXPECT_FALSE(FileExists(dir.File("b.tmp")));
  EXPECT_FALSE(FileExists(dir.File("hidden.tmp")));
  EXPECT_TRUE(FileExists(dir.File("ro.tmp")));  // read-only stays without clearing
  EXPECT_TRUE(FileExists(dir.File("keep.txt")));
  EXPECT_TRUE(FileExists(dir.File("sub.tmp")));  // folders are not files

  // The second pass meets only what the first one left, which shows that the flag alone makes the
  // difference for ro.tmp.
  DeleteFilesByMask(dir.File("*.tmp"), true);
  EXPECT_FALSE(FileExists(dir.File("ro.tmp")));
  DeleteFilesByMask(dir.File("*.none"), true);  // no match is no error
}

TEST(FilesDelete, FolderTree) {
  ScratchDir dir("tree");
  // Makes three nested folders with one file in each, the deepest file being read-only. A failing
  // ASSERT in here leaves only the lambda, not the test.
  auto build = [&](const std::string& root) {
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((root + "\\sub\\deeper").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(root + "\\a.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(root + "\\sub\\b.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(root + "\\sub\\deeper\\ro.txt", "x"));
    SetFileAttributesA((root + "\\sub\\deeper\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  };

  const std::string kept = dir.File("kept");
  build(kept);
  // One failure does not stop the walk: a.txt and b.txt still go, while ro.txt keeps "deeper",
  // "sub" and the root from being empty and so from being removed.
  EXPECT_FALSE(DeleteFolderTree(kept, false));  // the read-only file holds its folders
  EXPECT_TRUE(FileExists(kept + "\\sub\\deeper\\ro.txt"));
  EXPECT_FALSE(FileExists(kept + "\\a.txt"));
  EXPECT_FALSE(FileExists(kept + "\\sub\\b.txt"));

  const std::string gone = dir.File("gone");
  build(gone);
  EXPECT_TRUE(DeleteFolderTree(gone, true));
  // The test helper accepts folders, so this proves that the root itself is gone.
  EXPECT_FALSE(FileExists(gone));

  // Nothing to delete counts as failure, not as success.
  EXPECT_FALSE(DeleteFolderTree(dir.File("missing"), true));
  EXPECT_FALSE(DeleteFolderTree("", true));

  const std::string hidden = dir.File("hidden");
  ASSERT_TRUE(CreateDirectoryA(hidden.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((hidden + "\\h").c_str(), nullptr));
  SetFileAttributesA((hidden + "\\h").c_str(), FILE_ATTRIBUTE_HIDDEN);
  // The hidden folder stays, so its parent is not empty and cannot be removed, even with the flag
  // for read-only files set.
  EXPECT_FALSE(DeleteFolderTree(hidden, true));  // hidden subfolders are left alone
  EXPECT_TRUE(FileExists(hidden + "\\h"));
}

// Runs a copy of the self-deleting helper from a folder of its own and waits until its script
// has removed it. The paths hold what the command processor would read as its own syntax if it
// ever parsed them; "%X%" names a variable whose value would write a marker file if it were ever
// expanded into a command.
class SelfDelete : public ::testing::Test {
 protected:
  // Waits (bounding only a hang) until `done` holds.
  template <typename Done>
  static bool WaitUntil(Done done, DWORD timeout_ms) {
    return test::WaitUntil(timeout_ms, done);
  }
  static bool Exists(const std::string& path) {
    // True for files and folders alike, since the test asks about both.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Scripts ("_DEL_ME_<n>.BAT") in the system's temporary folder.
  static int ScriptFolders() {
    char windows[MAX_PATH + 1];
    // Returns the length without the closing zero, which is why the path below is built from
    // exactly n characters.
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    WIN32_FIND_DATAA data;
    HANDLE find =
        FindFirstFileA((std::string(windows, n) + "\\Temp\\_DEL_ME_*.BAT").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    // The search has already delivered its first match when it opens, so counting comes before
    // asking for the next.
    do ++count;
    while (FindNextFileA(find, &data));
    FindClose(find);
    return count;
  }
};

TEST_F(SelfDelete, DeletesTheFinishedProgramWhateverItsPathHolds) {
  ScratchDir dir("selfdel");
  const std::string marker = dir.File("injected.txt");
  // If expanded, the first quote would end a quoted path, "&" would start a new command that
  // writes the marker, and "rem" would swallow what follows.
  const std::string payload = "\" & echo injected>\"" + marker + "\" & rem \"";
  // Child processes inherit the environment, so the variable is also set for the helper and for a
  // script it starts.
  ASSERT_TRUE(SetEnvironmentVariableA("X", payload.c_str()));
  // Scripts left by other programs may already be there, so the test later waits for this count
  // and not for zero.
  const int scripts_before = ScriptFolders();
  struct Case {
    const char* folder;
    const char* program;
    bool remove_folder;
  } cases[] = {
      {"app", "X_agent.exe", false},
      {"app folder", "X_agent.exe", true},
      {"pct 100%", "Setup 100%.exe", true},
      {"%X%", "%X%.exe", true},
      {"a%X%b", "a%X%b.exe", false},
      {"and & more", "a&b.exe", true},
      {"caret ^ x", "x^y.exe", true},
      {"paren (1)", "Setup (2).exe", true},
      {"bang !X! x", "loop %%i !X!.exe", true},
      {"mixed %PATH% & (^) !", " lead & tail ^ (3) %.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "\\" + c.program);
    const std::string folder = dir.File(c.folder);
    const std::string exe = folder + "\\" + c.program;
    // Fails if the folder exists, so each row needs a folder name of its own; "app", for one, is
    // still there after its row.
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(test::BinPath("self_deleter.exe").c_str(), exe.c_str(), FALSE));

    EXPECT_EQ(test::RunAndWait("\"" + exe + "\"" + (c.remove_folder ? " /RemoveFolder" : ""), 20000,
                               folder),
              0);
    // A running program cannot be deleted, so the removal ends only after the helper has exited
    // and has to be waited for.
    EXPECT_TRUE(WaitUntil([&] { return !Exists(c.remove_folder ? folder : exe); }, 20000));
    EXPECT_FALSE(Exists(exe));
    // Without the switch only the program goes and its folder must survive.
    EXPECT_EQ(Exists(folder), !c.remove_folder);
    // The script goes too.
    EXPECT_TRUE(WaitUntil([&] { return ScriptFolders() == scripts_before; }, 20000));
    // Checked after the script has gone, when it can no longer write the marker.
    EXPECT_FALSE(Exists(marker)) << "a path was parsed as commands";
  }
  // Removes the variable so that later tests in this process do not pass it on to their children.
  SetEnvironmentVariableA("X", nullptr);
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

// A folder link carries the directory attribute too, so a walk that looked at nothing else would
// enter it and delete the files of the target.
TEST(FilesDelete, LinkedFolderIsUnlinkedNotEmptied) {
  test::ScratchDir dir("link");
  const std::string outside = dir.File("outside");
  const std::string tree = dir.File("tree");
  ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
  ASSERT_TRUE(test::WriteWholeFile(outside + "\\precious.txt", "keep me"));
  ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
  // Wine resolves relative link targets; absolute ones may not resolve there.
  if (!CreateSymbolicLinkA((tree + "\\link").c_str(), "..\\outside",
                           SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      !test::FileExists(tree + "\\link\\precious.txt"))
    GTEST_SKIP() << "no working folder links here";

  // Success means that the link itself was removed, since the tree could not go while it still
  // held an entry.
  EXPECT_TRUE(DeleteFolderTree(tree, true));
  EXPECT_EQ(test::ReadWholeFile(outside + "\\precious.txt"), "keep me");
}

// Between the check of the folder and the walk through it, another process tries to rename the
// checked folder away and put a link to a folder of its choosing at the name.
struct SwapAttempt {
  std::string link_target;  // relative to the folder's parent
  bool renamed = false;
  bool linked = false;
} g_swap;

// Gets nothing but the folder's path, so the link target and the outcome pass through g_swap.
void TrySwapForLink(const std::string& folder) {
  // The new name has the same parent, so this is a plain rename. It has to come first, as a link
  // cannot be made while the folder holds the name.
  g_swap.renamed = MoveFileExA(folder.c_str(), (folder + ".away").c_str(), 0) != FALSE;
  if (g_swap.renamed)
    g_swap.linked = CreateSymbolicLinkA(folder.c_str(), g_swap.link_target.c_str(),
                                        SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
}

TEST(FilesDelete, CheckedFolderCannotBeSwappedForALinkDuringTheWalk) {
  test::ScratchDir dir("swap");
  const std::string outside = dir.File("outside");
  const std::string tree = dir.File("tree");
  ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
  ASSERT_TRUE(test::WriteWholeFile(outside + "\\precious.txt", "keep me"));
  ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
  ASSERT_TRUE(test::WriteWholeFile(tree + "\\mine.txt", "delete me"));
  // Sets the target and puts both flags back to false, so the result comes from this run alone.
  g_swap = SwapAttempt{"outside"};
  SetFolderWalkHookForTest(&TrySwapForLink);
  const bool deleted = DeleteFolderTree(tree, true);
  // Taken out before the checks, so that no later DeleteFolderTree call runs the swap.
  SetFolderWalkHookForTest(nullptr);

  EXPECT_FALSE(g_swap.renamed) << "the checked folder was renamed during the walk";
  // Had the link taken the folder's place, the walk would have emptied this folder instead.
  EXPECT_EQ(test::ReadWholeFile(outside + "\\precious.txt"), "keep me");
  // The attempt must not spoil the deletion either: the tree still goes completely.
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(test::FileExists(tree + "\\mine.txt"));
}

}  // namespace
}  // namespace velkor
