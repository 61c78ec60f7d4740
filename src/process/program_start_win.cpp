#include "process/program_start_win.h"

#include "base/trace.h"
#include "win/private_folder_win.h"
#include "win/shell_user_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

ScopedHandle RunProgram(const std::string& program, const std::string& command_line, int show,
                        const std::string& current_folder, DWORD flags) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  std::string line = command_line;  // CreateProcessA may write into the command line
  const char* folder = current_folder.empty() ? nullptr : current_folder.c_str();
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, folder,
                      &si, &pi))
    return ScopedHandle();
  const ScopedHandle thread(pi.hThread);  // not needed: the process handle says all
  return ScopedHandle(pi.hProcess);
}

ScopedHandle RunProgramAsShellUser(const std::string& program, const std::string& command_line,
                                   int show) {
  if (!IsProcessElevated()) return RunProgram(program, command_line, show);
  const ScopedHandle token = ShellUserToken();
  if (!token.valid()) {
    // No shell of the user (another shell, or none running): the program is not left closed.
    ViewerWriteLine(GetCurrentProcessId(),
                    " ==== no shell window to take the user's token from: ", program,
                    " starts with this process's rights");
    return RunProgram(program, command_line, show);
  }
  return RunProgramWithToken(token.get(), program, command_line, show);
}

ScopedHandle StartWrittenProgram(const std::string& program, const std::string& command_line,
                                 int show, DWORD* error) {
  for (int attempt = 1;; ++attempt) {
    ScopedHandle process = RunProgram(program, command_line, show);
    if (process.valid()) return process;
    *error = GetLastError();
    if (*error == 0) *error = ERROR_GEN_FAILURE;
    if (attempt >= kProgramStartTries || !IsPassingStartError(*error)) return ScopedHandle();
    WaitPumping(kProgramStartRetryMs);
  }
}

void WaitForProcessExit(HANDLE process) {
  // The process handle says when the process has ended; its exit code cannot, since an engine
  // may well end with the code that also means "still running".
  do {
    WaitPumping(500);
  } while (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT);
}

}  // namespace velkor
