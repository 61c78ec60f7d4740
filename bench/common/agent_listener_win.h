#pragma once
// What the agent benchmarks share: the listener window the agent reports to (its own window and
// every end of an information download), a message pump, and a process's CPU time.
#include <windows.h>

#include "agent/agent_messages.h"

namespace velkor::bench {

// The message the agent is given as its listener's (/LISTENER=window:message).
inline constexpr UINT kListenerMessage = WM_APP + 3;
// Set by ListenerProc: the agent's window once it has told it, and the information downloads
// it has ended so far.
inline HWND g_agent_window = nullptr;
inline int g_info_downloads = 0;

inline LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kListenerMessage) {
    if (wparam == kNotifyMainWindow) g_agent_window = reinterpret_cast<HWND>(lparam);
    if (wparam == kNotifyInfoDownload && lparam == kNotifyEnd) ++g_info_downloads;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// Dispatches this thread's messages for `ms` milliseconds.
inline void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Kernel and user time of `process` in seconds; -1 when it cannot be read.
inline double CpuSeconds(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return -1;
  auto value = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

}  // namespace velkor::bench
