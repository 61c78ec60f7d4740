#include "machine/macros_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/text.h"
#include "common/test_env_win.h"
#include "machine/special_folders_win.h"
#include "win/files_win.h"
#include "win/system_library_win.h"
#include "win/text_win.h"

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
  ASSERT_NE(BindSystemEntry<FARPROC>("shell32.dll", "SHGetSpecialFolderPathA"), nullptr);
  ASSERT_NE(BindSystemEntry<FARPROC>("SHFolder.dll", "SHGetFolderPathA"), nullptr);
  const std::string system_dir = UpperAscii(GetSystemDir(true));
  for (const char* name : {"shell32.dll", "SHFolder.dll"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(StartsWithStr(system_dir, ModulePath(GetModuleHandleA(name)), true));
  }
  EXPECT_EQ(BindSystemEntry<FARPROC>("no_such_library_4711.dll", "Anything"), nullptr);
  EXPECT_EQ(BindSystemEntry<FARPROC>("shell32.dll", "NoSuchProcedure4711"), nullptr);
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

// Sets an environment variable for the programs this test starts, and removes it again.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

// Makes Wine prefer a library beside the program `exe_name` to its built-in one, as Windows does,
// for that program only; removed again at the end. (Wine reads a changed WINEDLLOVERRIDES only
// from the environment it was started with, not from a Windows parent's.)
class ScopedNativeFirst {
 public:
  ScopedNativeFirst(const std::string& exe_name, const char* library)
      : key_("Software\\Wine\\AppDefaults\\" + exe_name) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      static const char kNativeFirst[] = "native,builtin";
      ok_ = RegSetValueExA(key, library, 0, REG_SZ, reinterpret_cast<const BYTE*>(kNativeFirst),
                           sizeof kNativeFirst) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  ~ScopedNativeFirst() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string key_;
  bool ok_ = false;
};

// The helper reports the origin and two shell folders as a started program finds them.
TEST(SpecialFoldersWin, OriginSwitchOfAStartedProgram) {
  test::ScratchDir dir("folder_report");
  const std::string out = dir.File("out.txt");
  const std::string exe = test::BinPath("folder_report.exe");
  const std::string documents = GetMyDocumentsDir(false);
  const std::string desktop = GetUserDesktopDir(false);
  struct Case {
    std::string args;
    std::string origin_exe;
    std::string origin_dir;
  } const cases[] = {
      {"/OriginExe=\"C:\\My Downloads\\setup.exe\"", "C:\\My Downloads\\setup.exe",
       "C:\\My Downloads"},
      {"", exe, exe.substr(0, exe.rfind('\\'))},
  };
  for (const Case& c : cases) {
    DeleteFileA(out.c_str());
    const std::string line = "\"" + exe + "\" " + c.args + " /Out=\"" + out + "\"";
    ASSERT_EQ(test::RunAndWait(line, 20000), 0) << line;
    EXPECT_EQ(test::ReadWholeFile(out),
              c.origin_exe + "\n" + c.origin_dir + "\n" + documents + "\n" + desktop + "\n")
        << line;
  }
}

// The shell-folder library is bound from the system folder: a copy planted beside the program,
// which the library search would prefer, is never loaded.
TEST(SpecialFoldersWin, PlantedShellFolderLibraryIsNeverLoaded) {
  test::ScratchDir dir("planted_shfolder");
  const std::string markers = dir.File("markers");
  ASSERT_TRUE(CreateDirectoryA(markers.c_str(), nullptr));
  // A name of its own, so that the library preference below concerns this copy only.
  const std::string exe = dir.File("shfolder_probe.exe");
  ASSERT_TRUE(CopyFileA(test::BinPath("folder_report.exe").c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(
      CopyFileA(test::BinPath("marker_dll.dll").c_str(), dir.File("SHFolder.dll").c_str(), FALSE));
  ScopedVariable marker_dir("VELKOR_MARKER_DIR", markers);
  ScopedNativeFirst native_first("shfolder_probe.exe", "shfolder");
  ASSERT_TRUE(native_first.ok());

  // Control: a library asked for by its bare name, as the search order finds it, is the planted
  // copy, and the marker reports it.
  const std::string out = dir.File("out.txt");
  const std::string marker = markers + "\\SHFolder.dll.loaded";
  const std::string line = "\"" + exe + "\" /Out=\"" + out + "\"";
  ASSERT_EQ(test::RunAndWait(line + " /Load=SHFolder.dll", 20000, dir.path()), 0) << line;
  ASSERT_TRUE(test::FileExists(marker));
  ASSERT_TRUE(DeleteFileA(marker.c_str()));

  ASSERT_EQ(test::RunAndWait(line, 20000, dir.path()), 0) << line;
  EXPECT_FALSE(test::FileExists(marker)) << "the planted library was loaded";
  // ... and the documents still come from the system's own library.
  const std::string report = test::ReadWholeFile(out);
  EXPECT_NE(report.find("\n" + GetMyDocumentsDir(false) + "\n"), std::string::npos) << report;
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
