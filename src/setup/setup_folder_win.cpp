/*
 * Picks a parent folder by the process's elevation and has CreatePrivateFolder make new folders
 * there, refusing links on the way. An empty string means failure throughout, so callers test for
 * it before using the path.
 */
#include "setup/setup_folder_win.h"

#include <windows.h>

#include "base/text.h"
#include "base/trace.h"
#include "setup/setup_folder.h"
#include "win/files_win.h"
#include "win/ini_registry_win.h"
#include "win/private_folder_win.h"
#include "win/switches_win.h"
#include "win/text_win.h"

namespace velkor {

namespace {

constexpr char kSetupSettingsKey[] = "HKEY_LOCAL_MACHINE\\Software\\Mirelund\\Velkor\\Setup";

std::string ElevatedSetupRoot() {
  const std::string chosen = ReadRegString(kSetupSettingsKey, "TempRoot", "", true);
  if (!chosen.empty()) {
    // A drive's root is no link, though a system may report the mount behind it as one.
    const bool drive_root = chosen.size() <= 3 && chosen.size() >= 2 && chosen[1] == ':';
    // A drive root such as "D:" or "D:\" only has to exist; a longer path must be a plain folder.
    // A value that fails is logged and the Windows "Temp" folder is tried instead.
    if (drive_root ? DirExists(chosen) : PlainDirExists(chosen))
      return SetTrailingSlash(chosen, true);
    ViewerWriteLine(" ==== TempRoot is no plain folder, not used: ", chosen);
  }
  const std::string windows = SystemWindowsFolder();
  if (windows.empty() || !PlainDirExists(windows + "\\Temp")) return "";
  return windows + "\\Temp\\";
}

}  // namespace

std::string SetupFolderRoot() { return IsProcessElevated() ? ElevatedSetupRoot() : TempFolder(); }

std::string NewSetupFolder(bool own_package_spans) {
  if (own_package_spans && GetSwitchInt("/SpanCdLvl=", 1) == 2) {
    const std::string exe = ExePath();
    const std::string own_folder = ExeDir(false);
    if (IsSpanCopyPath(exe) && PlainDirExists(own_folder)) return own_folder;
  }
  const std::string root = SetupFolderRoot();
  if (root.empty()) return "";
  return CreatePrivateFolder(root, kSetupFolderPrefix);
}

std::string NewAltTempFolder(const std::string& base) {
  const std::string parent = FolderPart(base);
  if (parent.empty()) return "";
  // "X:\TEMP\TEMP" lies in "X:\TEMP": a link there could send the folder anywhere.
  if (parent.size() > 3 && IsLinkPath(parent.substr(0, parent.size() - 1))) return "";
  if (IsLinkPath(base)) return "";
  return CreatePrivateFolder(parent, FileNamePart(base) + "_");
}

std::string NewTempProbeFolder(char letter) {
  const std::string temp = std::string(1, letter) + ":\\TEMP";
  if (IsLinkPath(temp)) return "";
  if (PlainDirExists(temp)) return CreatePrivateFolder(temp + "\\", "TEMP");
  // CreateDirectoryA fails if the name has appeared since the tests above, so a folder made by
  // someone else is not returned as new.
  return CreateDirectoryA(temp.c_str(), nullptr) ? temp : "";
}

}  // namespace velkor
