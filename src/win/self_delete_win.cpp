#include "win/self_delete_win.h"

#include <windows.h>

#include <string>

#include "win/private_folder_win.h"
#include "win/scoped_handle_win.h"
#include "base/self_delete.h"
#include "win/text_win.h"

namespace velkor {

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string SystemFolder() {
  char buf[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryA(buf, sizeof buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

// Where the script goes: for an elevated process the system's temporary folder, in which other
// users may create entries but not change, rename or remove ours; otherwise (the script then runs
// with no more rights than the user's other programs) the user's temporary folder.
std::string ScriptParent() {
  if (IsProcessElevated()) {
    char buf[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    if (n > 0 && n < sizeof buf) {
      const std::string temp = WithSlash(std::string(buf, n)) + "Temp";
      const DWORD a = GetFileAttributesA(temp.c_str());
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
          !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return temp + "\\";
    }
  }
  char buf[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buf, buf);
  return (n > 0 && n < sizeof buf) ? WithSlash(std::string(buf, n)) : std::string();
}

}  // namespace

void DeleteMySelf(bool remove_folder) {
  const std::string system = SystemFolder();
  const std::string exe = ExePath();
  const std::string parent = ScriptParent();
  if (system.empty() || exe.empty() || parent.empty()) return;
  std::string batch;
  {
    ScopedHandle file(
        CreatePrivateFile(parent, kSelfDeleteBatchPrefix, kSelfDeleteBatchSuffix, &batch));
    if (!file.valid()) return;
    const std::string text = SelfDeleteBatchText(exe, ExeDir(false), batch, remove_folder);
    DWORD put = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) ||
        put != text.size()) {
      file.Close();
      DeleteFileA(batch.c_str());
      return;
    }
  }
  const std::string processor = system + "\\cmd.exe";
  std::string line = SelfDeleteCommandLine(processor, batch);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // Started from the system folder: the command processor must hold neither the program's
  // folder (which it removes) nor a folder others can write to as its current directory.
  if (CreateProcessA(processor.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                     nullptr, system.c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    DeleteFileA(batch.c_str());
  }
}

}  // namespace velkor
