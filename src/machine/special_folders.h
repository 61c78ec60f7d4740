#pragma once
// Special folders by their role (the Windows folder, the user's documents, the all-users start
// menu...). Each folder first takes the system's own answer; where that is not an existing folder
// (older systems lack the newer shell functions, a profile may be missing) the fallbacks follow in
// a fixed order, down to a last one that is taken whether it exists or not.
//
// The rules are here; what they ask of the system goes through FolderSource: the Windows side
// answers with the real calls (machine/special_folders_win.h), the unit tests with tables.
// Paths come without a trailing backslash unless asked for with `with_slash`.
#include <string>

namespace velkor {

// Shell folder numbers. The first five carry the create flag (0x8000).
inline constexpr int kCsidlPersonal = 0x8005;            // the user's documents
inline constexpr int kCsidlAppData = 0x801A;             // roaming application data
inline constexpr int kCsidlLocalAppData = 0x801C;        // local application data
inline constexpr int kCsidlCommonAppData = 0x8023;       // all users' application data
inline constexpr int kCsidlCommonDocuments = 0x802E;     // all users' documents
inline constexpr int kCsidlPrograms = 2;                 // the user's programs menu
inline constexpr int kCsidlStartMenu = 11;               // the user's start menu
inline constexpr int kCsidlDesktopDirectory = 16;        // the user's desktop
inline constexpr int kCsidlCommonStartMenu = 22;         // all users' start menu
inline constexpr int kCsidlCommonPrograms = 23;          // all users' programs menu
inline constexpr int kCsidlCommonDesktopDirectory = 25;  // all users' desktop

// Registry places the folder rules read (registry path text, see base/ini_registry.h).
inline constexpr const char kShellFoldersKey[] =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char kWindowsCurrentVersionKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// What the folder rules ask of the system. No call fails: "" stands for "no answer".
class FolderSource {
 public:
  // The Windows, system and temporary folders as the system gives them (a trailing backslash
  // may or may not be there).
  virtual std::string WindowsDirectory() = 0;
  virtual std::string SystemDirectory() = 0;
  virtual std::string TempPath() = 0;
  // The registered owner of the system (the user's name when none is recorded).
  virtual std::string RegisteredOwner() = 0;
  // A registry value as text, read in the default (32-bit) view; "" when missing.
  virtual std::string RegistryString(const std::string& key_path, const std::string& value) = 0;
  // The shell's answer for a folder number through the older and the newer shell function;
  // "" when the function is missing or fails.
  virtual std::string SpecialFolderPath(int csidl) = 0;
  virtual std::string FolderPath(int csidl) = 0;
  // True when `path` (never "") names an existing folder.
  virtual bool DirExists(const std::string& path) = 0;

 protected:
  ~FolderSource() = default;
};

// The folder of a program path without trailing backslash ("" when it has no folder part).
std::string OriginDirOf(const std::string& origin_exe);

// The basic folders.
std::string GetWindowsDir(FolderSource& source, bool with_slash);
std::string GetSystemDir(FolderSource& source, bool with_slash);
std::string GetTempDir(FolderSource& source, bool with_slash);

// The 16-bit system folder: the system folder with its last "32" removed when that exists
// ("C:\WINDOWS\system"), else "System" under the Windows folder when it exists, else the system
// folder. No trailing backslash.
std::string GetSystem16Dir(FolderSource& source);
// The registered fonts folder when it exists, else "Fonts" under the Windows folder.
std::string GetFontDir(FolderSource& source);
// Registry values; "" when missing.
std::string GetProgramFilesDir(FolderSource& source);
std::string GetCommonFilesDir(FolderSource& source);
std::string GetStartMenuDir(FolderSource& source);

// The profile and shell folders, with their fallbacks.
std::string GetProfilesDir(FolderSource& source, bool with_slash);
std::string GetUserDir(FolderSource& source, bool with_slash);
std::string GetDocumentsAndSettingsDir(FolderSource& source, bool with_slash);
std::string GetAllUsersDir(FolderSource& source, bool with_slash);
std::string GetUserLocalAppDataDir(FolderSource& source, bool with_slash);
std::string GetUserAppDataDir(FolderSource& source, bool with_slash);
std::string GetAllUsersAppDataDir(FolderSource& source, bool with_slash);
std::string GetMyDocumentsDir(FolderSource& source, bool with_slash);
std::string GetAllUsersDocumentsDir(FolderSource& source, bool with_slash);
std::string GetUserStartMenuDir(FolderSource& source, bool with_slash);
std::string GetAllUsersStartMenuDir(FolderSource& source, bool with_slash);
std::string GetUserStartProgramMenuDir(FolderSource& source, bool with_slash);
std::string GetAllUsersStartProgramMenuDir(FolderSource& source, bool with_slash);
std::string GetUserDesktopDir(FolderSource& source, bool with_slash);
std::string GetAllUsersDesktopDir(FolderSource& source, bool with_slash);

}  // namespace velkor
