#pragma once
// This machine's special folders: the folder rules of machine/special_folders.h asked of the
// real system. The shell functions are bound at run time from the system folder, so the stub
// starts on systems that lack them and never loads a planted copy of their libraries.
#include <windows.h>

#include <string>

#include "machine/special_folders.h"

namespace velkor {

// The shell's path for a folder number through SHGetSpecialFolderPathA ("shell32.dll", never
// creating the folder) and SHGetFolderPathA ("SHFolder.dll", the current path); "" when the
// function cannot be bound or reports failure.
std::string SpecialFolderPath(int csidl);
std::string FolderPath(int csidl);

// The folder source that asks this machine; every answer is asked afresh.
FolderSource& SystemFolders();

// The folder rules on this machine (see machine/special_folders.h).
std::string GetWindowsDir(bool with_slash);
std::string GetSystemDir(bool with_slash);
std::string GetTempDir(bool with_slash);
std::string GetSystem16Dir();
std::string GetFontDir();
std::string GetProgramFilesDir();
std::string GetCommonFilesDir();
std::string GetStartMenuDir();
std::string GetProfilesDir(bool with_slash);
std::string GetUserDir(bool with_slash);
std::string GetDocumentsAndSettingsDir(bool with_slash);
std::string GetAllUsersDir(bool with_slash);
std::string GetUserLocalAppDataDir(bool with_slash);
std::string GetUserAppDataDir(bool with_slash);
std::string GetAllUsersAppDataDir(bool with_slash);
std::string GetMyDocumentsDir(bool with_slash);
std::string GetAllUsersDocumentsDir(bool with_slash);
std::string GetUserStartMenuDir(bool with_slash);
std::string GetAllUsersStartMenuDir(bool with_slash);
std::string GetUserStartProgramMenuDir(bool with_slash);
std::string GetAllUsersStartProgramMenuDir(bool with_slash);
std::string GetUserDesktopDir(bool with_slash);
std::string GetAllUsersDesktopDir(bool with_slash);

// The setup file the user started: the first non-empty value of the switch "/OriginExe=" (a
// further copy of the stub started by a setup run carries it), kept for the rest of the process;
// this program's own path while there is none.
std::string GetOriginExe();
// The folder of GetOriginExe without trailing backslash, the first non-empty answer kept for the
// rest of the process; this program's own folder while it is empty.
std::string GetOriginDir();

}  // namespace velkor
