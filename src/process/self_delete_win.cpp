#include "process/self_delete_win.h"

#include <windows.h>

#include <string>

#include "base/self_delete.h"
#include "base/text.h"
#include "process/program_start_win.h"
#include "win/files_win.h"
#include "win/private_folder_win.h"
#include "win/scoped_handle_win.h"
#include "win/text_win.h"

namespace velkor {

namespace {

// Where the script goes: for an elevated process the system's temporary folder, in which other
// users may create entries but not change, rename or remove ours; otherwise (the script then runs
// with no more rights than the user's other programs) the user's temporary folder.
std::string ScriptParent() {
  if (IsProcessElevated()) {
    const std::string windows = WindowsFolder();
    if (!windows.empty()) {
      const std::string temp = SetTrailingSlash(windows, true) + "Temp";
      if (PlainDirExists(temp)) return temp + "\\";
    }
  }
  return TempFolder();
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
    const std::string text =
        SelfDeleteBatchText(exe, ExeDir(false), batch, remove_folder, system + "\\ping.exe");
    DWORD put = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) ||
        put != text.size()) {
      file.Close();
      DeleteFileA(batch.c_str());
      return;
    }
  }
  const std::string processor = system + "\\cmd.exe";
  // Started from the system folder: the command processor must hold neither the program's
  // folder (which it removes) nor a folder others can write to as its current directory.
  const ScopedHandle process = RunProgram(processor, SelfDeleteCommandLine(processor, batch),
                                          SW_HIDE, system, CREATE_NO_WINDOW);
  if (!process.valid()) DeleteFileA(batch.c_str());
}

}  // namespace velkor
