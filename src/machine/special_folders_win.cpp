/*
 * Answers the folder rules from the live system. SystemFolders hands out one shared source whose
 * methods call the Windows helpers, and the short overloads below run the portable rules on it.
 * Two shell functions are looked up at each call, and a failed lookup becomes "", which the rules
 * take as a cue to fall back. The only remembered results are the origin program and its folder,
 * filled in when first asked for.
 */
#include "machine/special_folders_win.h"

#include "base/text.h"
#include "win/files_win.h"
#include "win/ini_registry_win.h"
#include "win/switches_win.h"
#include "win/system_info_win.h"
#include "win/system_library_win.h"
#include "win/text_win.h"

namespace velkor {

namespace {

// The text a folder query wrote into `buf` (up to the first NUL).
std::string BufferText(const char* buf, std::size_t size) {
  // The size bounds the scan, so a buffer without a NUL is still read only to its end.
  std::size_t n = 0;
  while (n < size && buf[n] != '\0') ++n;
  return std::string(buf, n);
}

// Holds no data, so one instance can serve all callers.
class SystemFolderSource final : public FolderSource {
 public:
  std::string WindowsDirectory() override { return WindowsFolder(); }
  std::string SystemDirectory() override { return SystemFolder(); }
  std::string TempPath() override { return TempFolder(); }
  std::string RegisteredOwner() override { return GetRegisteredOwner(); }
  std::string RegistryString(const std::string& key_path, const std::string& value) override {
    return ReadRegString(key_path, value, "", false);
  }
  // The velkor:: prefix is needed: without it the name would find this member and the call would
  // recurse without end. The same holds for the two methods below.
  std::string SpecialFolderPath(int csidl) override { return velkor::SpecialFolderPath(csidl); }
  std::string FolderPath(int csidl) override { return velkor::FolderPath(csidl); }
  bool DirExists(const std::string& path) override { return velkor::DirExists(path); }
};

// The origin of this run, kept once known.
struct Origin {
  // Empty means not yet known, so a query that found nothing is repeated at the next call.
  std::string exe;
  std::string dir;
} g_origin;

}  // namespace

std::string SpecialFolderPath(int csidl) {
  using Fn = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
  const auto fn = BindSystemEntry<Fn>("shell32.dll", "SHGetSpecialFolderPathA");
  if (fn == nullptr) return "";
  // The shell expects room for at least MAX_PATH characters, which this buffer exceeds.
  char buf[1025] = {};
  // This function returns a BOOL, so zero is failure. The last argument, FALSE, asks the shell not
  // to create a missing folder.
  if (!fn(nullptr, buf, csidl, FALSE)) return "";
  return BufferText(buf, sizeof buf);
}

std::string FolderPath(int csidl) {
  using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  const auto fn = BindSystemEntry<Fn>("SHFolder.dll", "SHGetFolderPathA");
  if (fn == nullptr) return "";
  char buf[1025] = {};
  // Here zero (S_OK) is success, the reverse of the BOOL above. S_FALSE, a valid number whose
  // folder does not exist, also ends as "".
  if (fn(nullptr, csidl, nullptr, 0, buf) != 0) return "";
  return BufferText(buf, sizeof buf);
}

FolderSource& SystemFolders() {
  // Being local, it is built at the first call and does not depend on the initialization order of
  // other source files.
  static SystemFolderSource source;
  return source;
}

// The extra source argument selects the portable overload of the same name; this pattern repeats
// for the folders below.
std::string GetWindowsDir(bool with_slash) { return GetWindowsDir(SystemFolders(), with_slash); }
std::string GetSystemDir(bool with_slash) { return GetSystemDir(SystemFolders(), with_slash); }
std::string GetTempDir(bool with_slash) { return GetTempDir(SystemFolders(), with_slash); }
std::string GetSystem16Dir() { return GetSystem16Dir(SystemFolders()); }
std::string GetFontDir() { return GetFontDir(SystemFolders()); }
std::string GetProgramFilesDir() { return GetProgramFilesDir(SystemFolders()); }
std::string GetCommonFilesDir() { return GetCommonFilesDir(SystemFolders()); }
std::string GetStartMenuDir() { return GetStartMenuDir(SystemFolders()); }
std::string GetProfilesDir(bool with_slash) { return GetProfilesDir(SystemFolders(), with_slash); }
std::string GetUserDir(bool with_slash) { return GetUserDir(SystemFolders(), with_slash); }
std::string GetDocumentsAndSettingsDir(bool with_slash) {
  return GetDocumentsAndSettingsDir(SystemFolders(), with_slash);
}
std::string GetAllUsersDir(bool with_slash) { return GetAllUsersDir(SystemFolders(), with_slash); }
std::string GetUserLocalAppDataDir(bool with_slash) {
  return GetUserLocalAppDataDir(SystemFolders(), with_slash);
}
std::string GetUserAppDataDir(bool with_slash) {
  return GetUserAppDataDir(SystemFolders(), with_slash);
}
std::string GetAllUsersAppDataDir(bool with_slash) {
  return GetAllUsersAppDataDir(SystemFolders(), with_slash);
}
std::string GetMyDocumentsDir(bool with_slash) {
  return GetMyDocumentsDir(SystemFolders(), with_slash);
}
std::string GetAllUsersDocumentsDir(bool with_slash) {
  return GetAllUsersDocumentsDir(SystemFolders(), with_slash);
}
std::string GetUserStartMenuDir(bool with_slash) {
  return GetUserStartMenuDir(SystemFolders(), with_slash);
}
std::string GetAllUsersStartMenuDir(bool with_slash) {
  return GetAllUsersStartMenuDir(SystemFolders(), with_slash);
}
std::string GetUserStartProgramMenuDir(bool with_slash) {
  return GetUserStartProgramMenuDir(SystemFolders(), with_slash);
}
std::string GetAllUsersStartProgramMenuDir(bool with_slash) {
  return GetAllUsersStartProgramMenuDir(SystemFolders(), with_slash);
}
std::string GetUserDesktopDir(bool with_slash) {
  return GetUserDesktopDir(SystemFolders(), with_slash);
}
std::string GetAllUsersDesktopDir(bool with_slash) {
  return GetAllUsersDesktopDir(SystemFolders(), with_slash);
}

std::string GetOriginExe() {
  // Only the switch value is stored. This program's own path is returned without being kept, so a
  // later call looks at the switch again.
  if (g_origin.exe.empty()) g_origin.exe = GetSwitchValue("/OriginExe=");
  return g_origin.exe.empty() ? ExePath() : g_origin.exe;
}

std::string GetOriginDir() {
  // The folder is stored even when it comes from this program's own path. An origin without a
  // folder part gives "", and then the program's folder is returned unstored.
  if (g_origin.dir.empty()) g_origin.dir = OriginDirOf(GetOriginExe());
  return g_origin.dir.empty() ? ExeDir(false) : g_origin.dir;
}

}  // namespace velkor
