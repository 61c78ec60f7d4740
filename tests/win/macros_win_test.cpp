#include "support/macros_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/files_win.h"
#include "support/special_folders_win.h"
#include "support/text.h"
#include "support/text_win.h"

namespace velkor {
namespace {

std::string WindowsFolder() {
  char buf[MAX_PATH + 1] = {};
  const UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  return std::string(buf, n);
}

std::string TempPathWithoutSlash() {
  char buf[MAX_PATH + 1] = {};
  std::string path(buf, GetTempPathA(sizeof buf, buf));
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::string ModulePath(HMODULE module) {
  char buf[MAX_PATH + 1] = {};
  return std::string(buf, GetModuleFileNameA(module, buf, sizeof buf));
}

TEST(SpecialFoldersWin, ShellFunctionsComeFromTheSystemFolder) {
  ASSERT_NE(BindProc("shell32.dll", "SHGetSpecialFolderPathA"), nullptr);
  ASSERT_NE(BindProc("SHFolder.dll", "SHGetFolderPathA"), nullptr);
  const std::string system_dir = UpperAscii(GetSystemDir(true));
  for (const char* name : {"shell32.dll", "SHFolder.dll"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(StartsWithStr(system_dir, ModulePath(GetModuleHandleA(name)), true));
  }
  EXPECT_EQ(BindProc("no_such_library_4711.dll", "Anything"), nullptr);
  EXPECT_EQ(BindProc("shell32.dll", "NoSuchProcedure4711"), nullptr);
}

TEST(SpecialFoldersWin, FoldersOfThisMachine) {
  EXPECT_EQ(GetWindowsDir(false), WindowsFolder());
  EXPECT_EQ(GetWindowsDir(true), WindowsFolder() + "\\");
  EXPECT_EQ(GetTempDir(false), TempPathWithoutSlash());
  // The shell answers, and the rules built on them, name folders that exist.
  const std::string documents = FolderPath(kCsidlPersonal);
  ASSERT_TRUE(DirExists(documents)) << documents;
  EXPECT_EQ(GetMyDocumentsDir(false), documents);
  EXPECT_EQ(GetUserDir(false), ParentPath(documents));
  EXPECT_TRUE(DirExists(SpecialFolderPath(kCsidlDesktopDirectory)));
  EXPECT_EQ(SpecialFolderPath(-5), "");  // a folder number the shell does not know
  for (const std::string& folder :
       {GetSystem16Dir(), GetFontDir(), GetUserAppDataDir(false), GetUserLocalAppDataDir(false),
        GetAllUsersAppDataDir(false), GetAllUsersDocumentsDir(false), GetUserStartMenuDir(false),
        GetUserStartProgramMenuDir(false), GetAllUsersStartMenuDir(false),
        GetAllUsersStartProgramMenuDir(false), GetUserDesktopDir(false),
        GetAllUsersDesktopDir(false), GetProgramFilesDir()}) {
    EXPECT_TRUE(DirExists(folder)) << folder;
    EXPECT_FALSE(EndsWithStr("\\", folder, false)) << folder;
  }
  EXPECT_TRUE(EndsWithStr("\\Start Menu\\", GetUserStartMenuDir(true), true))
      << GetUserStartMenuDir(true);
}

TEST(SpecialFoldersWin, OriginIsThisProgramWithoutTheSwitch) {
  EXPECT_EQ(GetOriginExe(), ExePath());
  EXPECT_EQ(GetOriginDir(), ExeDir(false));
}

TEST(MacrosWin, ExpandsWithThisMachinesFolders) {
  const std::string windows = WindowsFolder();
  EXPECT_EQ(ExpandMacros("<windir>\\notepad.exe", "\\", true, true, true),
            windows + "\\notepad.exe");
  EXPECT_TRUE(FileExists(ExpandMacros("<WinDir>\\notepad.exe", "\\", true, true, true)));
  EXPECT_EQ(ExpandMacros("<TempDir>", "\\", true, true, true), TempPathWithoutSlash());
  EXPECT_EQ(ExpandMacros("|<WinDir>|<TempDir>|", "\\", true, true, true),
            "|" + windows + "|" + TempPathWithoutSlash() + "|");
  EXPECT_EQ(ExpandMacros("<WinDir>\\system32\\..\\win.ini", "\\", true, true, true),
            windows + "\\win.ini");
  EXPECT_EQ(ExpandMacros("<SrcDir>\\a.exe", "\\", true, true, true), ExeDir(true) + "a.exe");
  EXPECT_TRUE(DirExists(ExpandMacros("<MyDocumentsDir>", "\\", true, true, true)));
  EXPECT_EQ(ExpandMacros("<Date=9>", "\\", true, true, true), "<Date=9>");
}

TEST(MacrosWin, DateIsTodays) {
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  const std::string text = ExpandMacros("<Date=6>", "\\", false, true, false);
  GetLocalTime(&after);
  const auto day = [](const SYSTEMTIME& t) {
    return ZeroPad(t.wYear, 4) + "-" + ZeroPad(t.wMonth, 2) + "-" + ZeroPad(t.wDay, 2);
  };
  // Either side of a midnight that falls during the call.
  EXPECT_TRUE(text == day(before) || text == day(after)) << text;
}

TEST(MacrosWin, InstallFolders) {
  SetInstallFolders("C:\\Prod", "C:\\Shared", "D:\\Aux");
  EXPECT_EQ(ExpandMacros("<InstallDir>bin\\app.exe", "\\", false, true, false),
            "C:\\Prod\\bin\\app.exe");
  EXPECT_EQ(ExpandMacros("<Common Folder>", "\\", false, true, false), "C:\\Shared");
  EXPECT_EQ(ExpandMacros("<InstallAuxDir>x", "\\", false, true, false), "D:\\Aux\\x");
  SetInstallFolders("", "", "");
}

}  // namespace
}  // namespace velkor
