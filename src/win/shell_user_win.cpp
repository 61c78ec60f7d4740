/*
 * OpenWebAddressAsShellUser drives the rest: in an elevated process it copies the shell's token
 * with ShellUserToken and passes it to RunProgramWithToken with a command line for the system's
 * URL handler. If the token or the system folder cannot be had, it falls back to OpenDocument.
 * Handles stay in ScopedHandle throughout, so an early return closes those already opened.
 */
#include "win/shell_user_win.h"

#include "base/trace.h"
#include "win/files_win.h"
#include "win/private_folder_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

// The text in the system's wide characters, converted from the ANSI code page; "" for "".
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures. Because the length is passed explicitly, the count has no
  // terminating NUL in it; a failed conversion gives an empty string.
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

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
  // CreateProcessWithTokenW takes only a primary token with query, duplicate and assign rights.
  // The token opened above carries just the right to be duplicated, so the copy asks for the
  // others.
  if (!DuplicateTokenEx(token.get(),
                        TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                            TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                        nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
    return ScopedHandle();
  }
  return ScopedHandle(primary);
}

ScopedHandle RunProgramWithToken(HANDLE token, const std::string& program,
                                 const std::string& command_line, int show) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  const std::wstring wide_program = Wide(program);
  std::wstring line = Wide(command_line);  // the system may write into the command line
  // Naming the program separately keeps the system from working it out from the command line.
  if (!CreateProcessWithTokenW(token, 0, wide_program.c_str(), line.data(), 0, nullptr, nullptr,
                               &si, &pi)) {
    return ScopedHandle();
  }
  // Closing the thread handle does not stop the new program; only the process handle goes to the
  // caller.
  const ScopedHandle thread(pi.hThread);
  return ScopedHandle(pi.hProcess);
}

bool OpenWebAddressAsShellUser(const std::string& url, int show) {
  // The address is put into the handler's command line without quotes, so these characters would
  // change how that line is read.
  if (url.find_first_of("\"\r\n") != std::string::npos) return false;
  if (!IsProcessElevated()) return OpenDocument(url, "", show);
  const ScopedHandle token = ShellUserToken();
  const std::string system = SystemFolder();
  if (!token.valid() || system.empty()) {
    ViewerWriteLine(GetCurrentProcessId(),
                    " ==== no shell window to take the user's token from: ", url,
                    " opens with this process's rights");
    return OpenDocument(url, "", show);
  }
  // The system's own handler of web addresses hands the address to the user's browser.
  const std::string handler = system + "\\rundll32.exe";
  // True means that the handler started, not that a browser showed the page. The process handle is
  // closed at the end of this statement.
  return RunProgramWithToken(token.get(), handler,
                             "\"" + handler + "\" url.dll,FileProtocolHandler " + url, show)
      .valid();
}

}  // namespace velkor
