/*
 * Finds Windows folders by role, asking a FolderSource for raw answers and applying the fallback
 * order here. The shell and menu folders test the first answer for existence and then build a path
 * from a more basic folder, with the Windows folder as the last base. Helpers ask for that base
 * with its trailing backslash, so a tail can be appended directly, and the slash the caller wants
 * is settled at the end. Nothing is cached, so each call queries the source again.
 */
#include "machine/special_folders.h"

#include "base/text.h"

namespace velkor {

namespace {

// The empty check comes first because DirExists must not be given "", which is how the source says
// it has no answer.
bool Exists(FolderSource& source, const std::string& path) {
  return !path.empty() && source.DirExists(path);
}

// The parent of `path` when `path` is an existing folder; otherwise `path` unchanged.
std::string ParentIfExists(FolderSource& source, const std::string& path) {
  // A missing folder comes back unchanged, so the caller's own existence check fails on it and
  // starts the fallback.
  return Exists(source, path) ? ParentPath(path) : path;
}

// Where a shell folder falls back to when the shell gives no existing folder.
enum class Base { kProfiles, kWindows };

// The shell's folder for `csidl` when it exists, else `tail` under the profiles or Windows
// folder (taken whether it exists or not; asked for only when needed).
std::string ShellFolderOr(FolderSource& source, int csidl, Base base, const char* tail,
                          bool with_slash) {
  std::string path = source.FolderPath(csidl);
  if (!Exists(source, path)) {
    // With the Windows folder at "C:\WINDOWS", kWindows and "Documents" give
    // "C:\WINDOWS\Documents". The result is not tested again.
    path = (base == Base::kProfiles ? GetProfilesDir(source, true) : GetWindowsDir(source, true)) +
           tail;
  }
  return SetTrailingSlash(path, with_slash);
}

// A start-menu style folder: the shell's answer, else `tail` under the user's folder, else
// `tail` under the all-users folder. The all-users form passes `user_first` false.
std::string MenuFolder(FolderSource& source, int csidl, const char* tail, bool user_first,
                       bool with_slash) {
  std::string path = source.SpecialFolderPath(csidl);
  // Each step runs only if the path so far does not exist. The path built from the all-users
  // folder is the last resort and is returned untested.
  if (user_first && !Exists(source, path)) path = GetUserDir(source, true) + tail;
  if (!Exists(source, path)) path = GetAllUsersDir(source, true) + tail;
  return SetTrailingSlash(path, with_slash);
}

}  // namespace

std::string OriginDirOf(const std::string& origin_exe) {
  return SetTrailingSlash(FolderPart(origin_exe), false);
}

std::string GetWindowsDir(FolderSource& source, bool with_slash) {
  return SetTrailingSlash(source.WindowsDirectory(), with_slash);
}

std::string GetSystemDir(FolderSource& source, bool with_slash) {
  return SetTrailingSlash(source.SystemDirectory(), with_slash);
}

std::string GetTempDir(FolderSource& source, bool with_slash) {
  return SetTrailingSlash(source.TempPath(), with_slash);
}

std::string GetSystem16Dir(FolderSource& source) {
  const std::string system = GetSystemDir(source, false);
  // LastPos counts from 1 and gives 0 for no match, hence the shift by one. In
  // "C:\WINDOWS\system32" the "32" is at 18, so erase(17, 2) leaves "C:\WINDOWS\system".
  if (const std::size_t at = LastPos("32", system); at != 0) {
    std::string without = system;
    without.erase(at - 1, 2);
    if (Exists(source, without)) return without;
  }
  const std::string under_windows = GetWindowsDir(source, true) + "System";
  if (Exists(source, under_windows)) return under_windows;
  return system;
}

std::string GetFontDir(FolderSource& source) {
  // The registry may name a folder that is gone, so the value counts only if the folder exists.
  const std::string registered = source.RegistryString(kShellFoldersKey, "Fonts");
  if (Exists(source, registered)) return registered;
  return GetWindowsDir(source, true) + "Fonts";
}

// Returned as recorded, with no existence check and no fallback, so callers must handle "" and
// stale paths. The next two functions work the same way.
std::string GetProgramFilesDir(FolderSource& source) {
  return source.RegistryString(kWindowsCurrentVersionKey, "ProgramFilesDir");
}

std::string GetCommonFilesDir(FolderSource& source) {
  return source.RegistryString(kWindowsCurrentVersionKey, "CommonFilesDir");
}

std::string GetStartMenuDir(FolderSource& source) {
  return source.RegistryString(kShellFoldersKey, "Start Menu");
}

std::string GetProfilesDir(FolderSource& source, bool with_slash) {
  // Looks for the older layout, a folder per owner under "Profiles" in the Windows folder. If
  // there is none, the Windows folder itself serves as the base.
  std::string path = GetWindowsDir(source, true) + "Profiles\\" + source.RegisteredOwner();
  if (!Exists(source, path)) path = GetWindowsDir(source, false);
  return SetTrailingSlash(path, with_slash);
}

std::string GetUserDir(FolderSource& source, bool with_slash) {
  // The user's folder is taken as the parent of the documents folder: "C:\Users\me\Documents"
  // gives "C:\Users\me".
  std::string path = ParentIfExists(source, source.FolderPath(kCsidlPersonal));
  if (!Exists(source, path)) path = GetProfilesDir(source, false);
  return SetTrailingSlash(path, with_slash);
}

std::string GetDocumentsAndSettingsDir(FolderSource& source, bool with_slash) {
  // Climbs two levels, so "C:\Users\me\Documents" gives "C:\Users". If the documents folder is
  // missing, neither step climbs and the profiles folder is used.
  std::string path =
      ParentIfExists(source, ParentIfExists(source, source.FolderPath(kCsidlPersonal)));
  if (!Exists(source, path)) path = GetProfilesDir(source, false);
  return SetTrailingSlash(path, with_slash);
}

std::string GetAllUsersDir(FolderSource& source, bool with_slash) {
  // Derived from the shared application data folder: "C:\Documents and Settings\All
  // Users\Application Data" gives the "All Users" folder above it.
  std::string path = ParentIfExists(source, source.FolderPath(kCsidlCommonAppData));
  if (!Exists(source, path)) path = GetWindowsDir(source, false);
  return SetTrailingSlash(path, with_slash);
}

std::string GetUserLocalAppDataDir(FolderSource& source, bool with_slash) {
  // Local and roaming data differ only in the shell number; both fall back to the same
  // "Application Data" path.
  return ShellFolderOr(source, kCsidlLocalAppData, Base::kProfiles, "Application Data", with_slash);
}

std::string GetUserAppDataDir(FolderSource& source, bool with_slash) {
  return ShellFolderOr(source, kCsidlAppData, Base::kProfiles, "Application Data", with_slash);
}

std::string GetAllUsersAppDataDir(FolderSource& source, bool with_slash) {
  return ShellFolderOr(source, kCsidlCommonAppData, Base::kWindows, "Application Data", with_slash);
}

std::string GetMyDocumentsDir(FolderSource& source, bool with_slash) {
  return ShellFolderOr(source, kCsidlPersonal, Base::kProfiles, "My Documents", with_slash);
}

std::string GetAllUsersDocumentsDir(FolderSource& source, bool with_slash) {
  return ShellFolderOr(source, kCsidlCommonDocuments, Base::kWindows, "Documents", with_slash);
}

std::string GetUserStartMenuDir(FolderSource& source, bool with_slash) {
  return MenuFolder(source, kCsidlStartMenu, "Start Menu", true, with_slash);
}

std::string GetAllUsersStartMenuDir(FolderSource& source, bool with_slash) {
  // Passing false skips the current user's folder, which would otherwise turn a shared menu into
  // one user's own.
  return MenuFolder(source, kCsidlCommonStartMenu, "Start Menu", false, with_slash);
}

std::string GetUserStartProgramMenuDir(FolderSource& source, bool with_slash) {
  return MenuFolder(source, kCsidlPrograms, "Start Menu\\Programs", true, with_slash);
}

std::string GetAllUsersStartProgramMenuDir(FolderSource& source, bool with_slash) {
  return MenuFolder(source, kCsidlCommonPrograms, "Start Menu\\Programs", false, with_slash);
}

std::string GetUserDesktopDir(FolderSource& source, bool with_slash) {
  return MenuFolder(source, kCsidlDesktopDirectory, "Desktop", true, with_slash);
}

std::string GetAllUsersDesktopDir(FolderSource& source, bool with_slash) {
  return MenuFolder(source, kCsidlCommonDesktopDirectory, "Desktop", false, with_slash);
}

}  // namespace velkor
