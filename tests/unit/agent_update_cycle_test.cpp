/*
 * Covers the texts and path rules of the update cycle through calls that take all their input as
 * arguments and return a value. The first tests join message parts and fill in the product name.
 * The others get a program path from the text describing a running process, bring paths into one
 * comparable form, and decide whether a program lies inside an installation folder. An empty
 * comparable form means that the path cannot be compared, and such programs count as outside.
 */
#include "agent/update_cycle.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// The first text always opens the question, and the two flags choose one of the four others to
// follow it: 12 for neither, 13 for confirm_install, 18 for force and 19 for both. Nothing is
// inserted between the parts, so the blank has to come from the end of the first text.
TEST(UpdateCycleTexts, DownloadQuestionPicksItsSecondPart) {
  const DownloadQuestionTexts texts{"Update PROG_NAME? ", "12 PROG_NAME", "13", "18", "19"};
  struct Case {
    bool confirm_install;
    bool force;
    const char* expected;
  } cases[] = {
      {false, false, "Update Tool Pro? 12 Tool Pro"},
      {true, false, "Update Tool Pro? 13"},
      {false, true, "Update Tool Pro? 18"},
      {true, true, "Update Tool Pro? 19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(DownloadQuestion(texts, c.confirm_install, c.force, "Tool Pro"), c.expected);
  }
  // Replaced with case only.
  EXPECT_EQ(DownloadQuestion({"prog_name PROG_NAME", "", "", "", ""}, false, false, "T"),
            "prog_name T");
}

// For the install question the flag replaces the whole text, whereas for the final message it
// decides whether a second text is appended.
TEST(UpdateCycleTexts, InstallAndFinalMessages) {
  EXPECT_EQ(InstallQuestion("Install PROG_NAME?", "PROG_NAME installs now.", false, "Tool"),
            "Install Tool?");
  EXPECT_EQ(InstallQuestion("Install PROG_NAME?", "PROG_NAME installs now.", true, "Tool"),
            "Tool installs now.");
  // s17 keeps its placeholder, and follows only when the product is restarted.
  EXPECT_EQ(FinalMessage("PROG_NAME is updated.", " Start PROG_NAME?", true, "Tool"),
            "Tool is updated. Start PROG_NAME?");
  EXPECT_EQ(FinalMessage("PROG_NAME is updated.", " Start PROG_NAME?", false, "Tool"),
            "Tool is updated.");
}

// Without the quotes, the blank in "Prog Files" would split the switch into two arguments on a
// command line.
TEST(UpdateCycleTexts, EngineSwitchQuotesThePath) {
  EXPECT_EQ(OriginalInfoFileSwitch("C:\\Prog Files\\Tool.info"),
            "/OriginalInfoFile=\"C:\\Prog Files\\Tool.info\"");
}

// Outer blanks and enclosing quotes are removed, but an unquoted path keeps its inner blanks. It
// is not cut at "C:\My" as a command line would be.
TEST(UpdateCycleProgram, PathOfTheRunningProcess) {
  EXPECT_EQ(ProgramPathOf("  \"C:\\My Tool\\tool.exe\"  "), "C:\\My Tool\\tool.exe");
  EXPECT_EQ(ProgramPathOf("C:\\My Tool\\tool.exe"), "C:\\My Tool\\tool.exe");
  EXPECT_EQ(ProgramPathOf(""), "");
}

// Slashes become backslashes, doubled separators and "." vanish, ".." removes the folder before
// it, and letters are raised to capitals. A trailing backslash goes except at a root, so "C:\"
// keeps its own and a bare share gains one. The result is empty for paths that are not absolute,
// climb above the drive or share, use a device prefix, or hold a stream name, wildcard or control
// character.
TEST(UpdateCycleProgram, ComparablePaths) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\Tool\\tool.exe", "C:\\TOOL\\TOOL.EXE"},
      {"c:/tool//sub/./tool.exe", "C:\\TOOL\\SUB\\TOOL.EXE"},
      {"C:\\Tool\\sub\\..\\tool.exe", "C:\\TOOL\\TOOL.EXE"},
      {"\"C:\\Tool\\\"", "C:\\TOOL"},
      {"C:\\", "C:\\"},
      {"C:\\..", ""},
      {"C:\\Tool\\..\\..\\x.exe", ""},
      {"C:tool.exe", ""},
      {"tool.exe", ""},
      {"\\Tool\\tool.exe", ""},
      {"..\\tool.exe", ""},
      {"", ""},
      {"C:\\Tool\\tool.exe:stream", ""},
      {"C:\\Tool\\*.exe", ""},
      {"C:\\Tool\\t\x01.exe", ""},
      {"\\\\server\\share\\Tool\\t.exe", "\\\\SERVER\\SHARE\\TOOL\\T.EXE"},
      {"\\\\server\\share", "\\\\SERVER\\SHARE\\"},
      {"\\\\server\\share\\..\\other\\t.exe", ""},
      {"\\\\?\\C:\\Tool\\t.exe", ""},
      {"\\\\.\\C:\\Tool\\t.exe", ""},
      {"\\\\server", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ComparablePath(c.path), c.expected);
  }
}

TEST(UpdateCycleProgram, ASecondByteThatLooksLikeASeparatorIsNoSeparator) {
  // 0x81 0x5C is one double-byte character in a code page where 0x81 leads.
  const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0x9F; };
  // With 0x81 as a lead byte, the two dots belong to the folder name and nothing is removed. In
  // the second call no byte leads, so 0x5C separates, ".." stands alone and takes the folder with
  // it.
  EXPECT_EQ(ComparablePath("C:\\a\x81\\..\\b.exe", lead), "C:\\A\x81\\..\\B.EXE");
  EXPECT_EQ(ComparablePath("C:\\a\x81\\..\\b.exe", [](unsigned char) { return false; }),
            "C:\\B.EXE");
}

TEST(UpdateCycleProgram, OnlyProgramsInsideTheInstallationFolders) {
  // The empty and the relative entry must match nothing, and the trailing backslash on the third
  // must make no difference.
  const std::vector<std::string> folders = {"C:\\Program Files\\Tool", "", "D:\\Shared\\Tool\\",
                                            "relative\\folder"};
  struct Case {
    const char* program;
    bool inside;
  } cases[] = {
      {"C:\\Program Files\\Tool\\tool.exe", true},
      {"\"C:\\Program Files\\Tool\\tool.exe\"", true},
      {"c:\\program files\\tool\\BIN\\tool.exe", true},
      {"D:\\Shared\\Tool\\helper.exe", true},
      {"C:\\Program Files\\Tool\\sub\\..\\tool.exe", true},
      {"C:\\Program Files\\Tool", false},               // the folder itself
      {"C:\\Program Files\\Tool\\", false},
      {"C:\\Program Files\\Toolbox\\tool.exe", false},  // a sibling sharing the prefix
      {"C:\\Program Files\\Tool\\..\\Other\\x.exe", false},
      {"C:\\Windows\\explorer.exe", false},
      {"explorer.exe", false},                          // a bare name matches any process
      {"tool.exe", false},
      {"relative\\folder\\x.exe", false},
      {"", false},
      {"C:\\Program Files\\Tool\\tool.exe:evil", false},
  };
  // Dots are resolved before the comparison: "sub\.." stays inside, while "Tool\..\Other" ends up
  // outside even though its text begins with the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(IsInsideFolders(c.program, folders), c.inside);
  }
  // No folders at all (an empty setup-state file): nothing is inside.
  EXPECT_FALSE(IsInsideFolders("C:\\Program Files\\Tool\\tool.exe", {"", ""}));
}

}  // namespace
}  // namespace velkor
