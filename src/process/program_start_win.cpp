#include "process/program_start_win.h"

#include "base/trace.h"
#include "win/private_folder_win.h"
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

namespace {

// The text in the system's wide characters, converted from the ANSI code page; "" for "".
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// A primary token of the process that owns the shell's desktop window (the signed-in user's
// shell); invalid when there is none or it cannot be opened.
ScopedHandle ShellUserToken() {
  const HWND shell = GetShellWindow();
  DWORD pid = 0;
  if (!shell || !GetWindowThreadProcessId(shell, &pid) || pid == 0) return ScopedHandle();
  const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return ScopedHandle();
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE, &raw)) return ScopedHandle();
  const ScopedHandle token(raw);
  HANDLE primary = nullptr;
  if (!DuplicateTokenEx(token.get(),
                        TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                            TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                        nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
    return ScopedHandle();
  }
  return ScopedHandle(primary);
}

}  // namespace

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
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  const std::wstring wide_program = Wide(program);
  std::wstring line = Wide(command_line);  // the system may write into the command line
  if (!CreateProcessWithTokenW(token.get(), 0, wide_program.c_str(), line.data(), 0, nullptr,
                               nullptr, &si, &pi)) {
    return ScopedHandle();
  }
  const ScopedHandle thread(pi.hThread);
  return ScopedHandle(pi.hProcess);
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
