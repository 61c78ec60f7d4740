/*
 * Checks how the folder getters choose their answers, run against a FakeFolders object that holds
 * system paths, registry values, shell answers and existing directories in memory. A test fills
 * those fields first and then calls a getter, so only the fake's state decides the outcome.
 * MakeSystem builds the three stock machines used by the later tests. Getters that take a second
 * argument use it to decide whether the result ends in a backslash.
 */
#include "machine/special_folders.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "fake_machine.h"

namespace velkor {
namespace {

TEST(SpecialFolders, PathParts) {
  struct Case {
    const char* path;
    const char* folder_part;
    const char* parent;
    const char* origin_dir;
  } cases[] = {
      {"C:\\Down loads\\setup.exe", "C:\\Down loads\\", "C:\\Down loads", "C:\\Down loads"},
      {"C:\\setup.exe", "C:\\", "C:", "C:"},
      {"C:setup.exe", "C:", "C:", "C:"},
      {"setup.exe", "", "", ""},
      {"C:\\a\\", "C:\\a\\", "C:\\a", "C:\\a"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderPart(c.path), c.folder_part);
    EXPECT_EQ(ParentPath(c.path), c.parent);
    EXPECT_EQ(OriginDirOf(c.path), c.origin_dir);
  }
}

TEST(SpecialFolders, BasicFoldersFollowTheSlashFlag) {
  FakeFolders f;
  f.windows = "C:\\";  // a root folder loses its backslash when none is asked for
  f.system = "C:\\WINNT\\system32";
  EXPECT_EQ(GetWindowsDir(f, false), "C:");
  EXPECT_EQ(GetWindowsDir(f, true), "C:\\");
  EXPECT_EQ(GetSystemDir(f, true), "C:\\WINNT\\system32\\");
  EXPECT_EQ(GetTempDir(f, false), "C:\\users\\ann\\Temp");
  EXPECT_EQ(GetTempDir(f, true), "C:\\users\\ann\\Temp\\");
}

// Cutting only the last 32 from the system folder matters for C:\WIN32\SYS32, which has to become
// C:\WIN32\SYS; cutting both would give C:\WIN\SYS. For C:\WINNT\sys32 the shortened C:\WINNT\sys
// is not registered, so System below the Windows folder is taken. When no candidate exists, the
// system folder itself comes back unchanged, so the result is not empty.
TEST(SpecialFolders, System16Dir) {
  struct Case {
    const char* name;
    const char* windows;
    const char* system;
    std::initializer_list<std::string> dirs;
    const char* expected;
  } cases[] = {
      {"beside system32",
       "C:\\WINDOWS",
       "C:\\WINDOWS\\system32",
       {"C:\\WINDOWS\\system"},
       "C:\\WINDOWS\\system"},
      {"last 32 only", "C:\\WIN32", "C:\\WIN32\\SYS32", {"C:\\WIN32\\SYS"}, "C:\\WIN32\\SYS"},
      {"under windows",
       "C:\\WINNT",
       "C:\\WINNT\\sys32",
       {"C:\\WINNT\\System"},
       "C:\\WINNT\\System"},
      {"no 32 in the name", "C:\\WIN", "C:\\WIN\\SYSTEM", {"C:\\WIN\\System"}, "C:\\WIN\\System"},
      {"neither exists", "C:\\WINDOWS", "C:\\WINDOWS\\system32", {}, "C:\\WINDOWS\\system32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each row keeps one row's directories from satisfying the next.
    FakeFolders f;
    f.windows = c.windows;
    f.system = c.system;
    f.AddDirs(c.dirs);
    EXPECT_EQ(GetSystem16Dir(f), c.expected);
  }
}

TEST(SpecialFolders, RegistryFolders) {
  FakeFolders f;
  // With nothing registered these two report an empty string, which callers must be ready for,
  // while the font folder falls back to Fonts below the Windows folder.
  EXPECT_EQ(GetProgramFilesDir(f), "");
  EXPECT_EQ(GetStartMenuDir(f), "");
  EXPECT_EQ(GetFontDir(f), "C:\\windows\\Fonts");
  // The fake's registry map is indexed by the key path, a bar and the value name.
  f.registry[std::string(kWindowsCurrentVersionKey) + "|ProgramFilesDir"] = "C:\\Program Files";
  f.registry[std::string(kWindowsCurrentVersionKey) + "|CommonFilesDir"] = "C:\\Common Files";
  f.registry[std::string(kShellFoldersKey) + "|Start Menu"] = "C:\\SM\\";
  f.registry[std::string(kShellFoldersKey) + "|Fonts"] = "D:\\Fonts";
  EXPECT_EQ(GetProgramFilesDir(f), "C:\\Program Files");
  EXPECT_EQ(GetCommonFilesDir(f), "C:\\Common Files");
  EXPECT_EQ(GetStartMenuDir(f), "C:\\SM\\");  // registry values keep their backslash
  // The registered fonts folder counts only when it exists.
  EXPECT_EQ(GetFontDir(f), "C:\\windows\\Fonts");
  f.AddDirs({"D:\\Fonts"});
  EXPECT_EQ(GetFontDir(f), "D:\\Fonts");
}

// Three systems: one whose shell answers every folder; an old one without the shell functions and
// without a profile; an old one with a profile folder for the owner, holding a start menu only.
enum System { kModern, kBare, kProfiled };

FakeFolders MakeSystem(System system) {
  FakeFolders f;
  // The drive root is listed as C: without a backslash, the same form in which ParentPath returns
  // it.
  f.AddDirs({"C:", "C:\\windows", "C:\\windows\\system32"});
  if (system == kModern) {
    // Documents and application data are answered through this map, menus and desktops through the
    // special map below. The other two systems leave both maps empty.
    f.shell = {{kCsidlPersonal, "C:\\users\\ann\\Documents"},
               {kCsidlAppData, "C:\\users\\ann\\AppData\\Roaming"},
               {kCsidlLocalAppData, "C:\\users\\ann\\AppData\\Local"},
               {kCsidlCommonAppData, "C:\\ProgramData"},
               {kCsidlCommonDocuments, "C:\\users\\Public\\Documents"}};
    const std::string menu = "C:\\users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
    const std::string common_menu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
    f.special = {{kCsidlStartMenu, menu},
                 {kCsidlPrograms, menu + "\\Programs"},
                 {kCsidlDesktopDirectory, "C:\\users\\ann\\Desktop"},
                 {kCsidlCommonStartMenu, common_menu},
                 {kCsidlCommonPrograms, common_menu + "\\Programs"},
                 {kCsidlCommonDesktopDirectory, "C:\\users\\Public\\Desktop"}};
    // A shell answer counts only when its folder exists, so the answers must be registered as
    // directories too; otherwise the modern column would receive the fallbacks.
    for (const auto& [csidl, path] : f.shell) f.AddDirs({path});
    for (const auto& [csidl, path] : f.special) f.AddDirs({path});
    f.AddDirs({"C:\\users", "C:\\users\\ann"});
  } else if (system == kProfiled) {
    // No Programs or Desktop folder is added here, so the profiled rows for those two expect the
    // folders below C:\windows.
    f.AddDirs({"C:\\windows\\Profiles\\Ann Owner", "C:\\windows\\Profiles\\Ann Owner\\Start Menu"});
  }
  return f;
}

TEST(SpecialFolders, ShellFoldersAndTheirFallbacks) {
  using Getter = std::string (*)(FolderSource&, bool);
  // The three path columns are written without a closing backslash. Application Data and My
  // Documents are expected below the profile although MakeSystem does not register them there, so
  // a getter may return a folder that does not exist. The modern all-users result C: is the parent
  // of C:\ProgramData.
  struct Case {
    const char* name;
    Getter get;
    const char* modern;
    const char* bare;
    const char* profiled;
  } cases[] = {
      {"Profiles", GetProfilesDir, "C:\\windows", "C:\\windows",
       "C:\\windows\\Profiles\\Ann Owner"},
      {"User", GetUserDir, "C:\\users\\ann", "C:\\windows", "C:\\windows\\Profiles\\Ann Owner"},
      {"DocumentsAndSettings", GetDocumentsAndSettingsDir, "C:\\users", "C:\\windows",
       "C:\\windows\\Profiles\\Ann Owner"},
      {"AllUsers", GetAllUsersDir, "C:", "C:\\windows", "C:\\windows"},
      {"UserLocalAppData", GetUserLocalAppDataDir, "C:\\users\\ann\\AppData\\Local",
       "C:\\windows\\Application Data", "C:\\windows\\Profiles\\Ann Owner\\Application Data"},
      {"UserAppData", GetUserAppDataDir, "C:\\users\\ann\\AppData\\Roaming",
       "C:\\windows\\Application Data", "C:\\windows\\Profiles\\Ann Owner\\Application Data"},
      {"AllUsersAppData", GetAllUsersAppDataDir, "C:\\ProgramData", "C:\\windows\\Application Data",
       "C:\\windows\\Application Data"},
      {"MyDocuments", GetMyDocumentsDir, "C:\\users\\ann\\Documents", "C:\\windows\\My Documents",
       "C:\\windows\\Profiles\\Ann Owner\\My Documents"},
      {"AllUsersDocuments", GetAllUsersDocumentsDir, "C:\\users\\Public\\Documents",
       "C:\\windows\\Documents", "C:\\windows\\Documents"},
      {"UserStartMenu", GetUserStartMenuDir,
       "C:\\users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
       "C:\\windows\\Start Menu", "C:\\windows\\Profiles\\Ann Owner\\Start Menu"},
      {"AllUsersStartMenu", GetAllUsersStartMenuDir,
       "C:\\ProgramData\\Microsoft\\Windows\\Start Menu", "C:\\windows\\Start Menu",
       "C:\\windows\\Start Menu"},
      {"UserStartProgramMenu", GetUserStartProgramMenuDir,
       "C:\\users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
       "C:\\windows\\Start Menu\\Programs", "C:\\windows\\Start Menu\\Programs"},
      {"AllUsersStartProgramMenu", GetAllUsersStartProgramMenuDir,
       "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
       "C:\\windows\\Start Menu\\Programs", "C:\\windows\\Start Menu\\Programs"},
      {"UserDesktop", GetUserDesktopDir, "C:\\users\\ann\\Desktop", "C:\\windows\\Desktop",
       "C:\\windows\\Desktop"},
      {"AllUsersDesktop", GetAllUsersDesktopDir, "C:\\users\\Public\\Desktop",
       "C:\\windows\\Desktop", "C:\\windows\\Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (System system : {kModern, kBare, kProfiled}) {
      const std::string expected = system == kModern ? c.modern
                                   : system == kBare ? c.bare
                                                     : c.profiled;
      FakeFolders f = MakeSystem(system);
      EXPECT_EQ(c.get(f, false), expected) << "system " << system;
      // With the flag exactly one backslash ends the path.
      EXPECT_EQ(c.get(f, true), expected + "\\") << "system " << system;
    }
  }
}

TEST(SpecialFolders, ShellAnswerThatIsNoFolderFallsBack) {
  // The bare system has no profile folder either, so the fallbacks can only lead below C:\windows.
  FakeFolders f = MakeSystem(kBare);
  // The shell names folders that are not there (a profile removed): the fallbacks take over.
  f.shell[kCsidlPersonal] = "C:\\gone\\ann\\Documents";
  f.special[kCsidlStartMenu] = "C:\\gone\\ann\\Start Menu";
  EXPECT_EQ(GetMyDocumentsDir(f, false), "C:\\windows\\My Documents");
  EXPECT_EQ(GetUserDir(f, false), "C:\\windows");
  EXPECT_EQ(GetUserStartMenuDir(f, false), "C:\\windows\\Start Menu");
  // The user's documents exist but their parent does not: the profiles folder, not the parent.
  f.AddDirs({"C:\\gone\\ann\\Documents"});
  EXPECT_EQ(GetUserDir(f, false), "C:\\windows");
  // ... and the documents-and-settings folder climbs only while the path exists.
  f.AddDirs({"C:\\gone\\ann"});
  EXPECT_EQ(GetUserDir(f, false), "C:\\gone\\ann");
  // C:\gone\ann exists by now but C:\gone, one step up, does not, so the result drops to
  // C:\windows instead of staying at C:\gone\ann.
  EXPECT_EQ(GetDocumentsAndSettingsDir(f, false), "C:\\windows");
  // A shell answer with a trailing backslash loses it unless one is asked for.
  f.special[kCsidlDesktopDirectory] = "C:\\gone\\ann\\";
  EXPECT_EQ(GetUserDesktopDir(f, false), "C:\\gone\\ann");
  // The backslash already present in the answer is not doubled.
  EXPECT_EQ(GetUserDesktopDir(f, true), "C:\\gone\\ann\\");
}

TEST(SpecialFolders, FallbacksAreAskedOnlyWhenNeeded) {
  FakeFolders f = MakeSystem(kModern);
  // The returned path is ignored; what counts is exists_asked, the fake's record of the paths it
  // was asked about. The shell's documents folder exists, so the profile path must not be looked
  // up at all.
  GetMyDocumentsDir(f, false);
  EXPECT_EQ(f.exists_asked.count("C:\\windows\\Profiles\\Ann Owner"), 0u);
  // An empty answer is never handed to the system as a folder to test.
  FakeFolders bare = MakeSystem(kBare);
  // No shell answer exists for this menu on the bare system, which makes it a call where an empty
  // path could reach the existence check.
  GetUserStartProgramMenuDir(bare, false);
  EXPECT_EQ(bare.exists_asked.count(""), 0u);
}

}  // namespace
}  // namespace velkor
