#pragma once
// What the end-to-end tests of the installed agent share: a listener window that records the
// agent's notifications, waiting on events while this thread's messages are dispatched, test mode
// in the registry, scoped environment variables, and the native velkor-pack of the host tree,
// which publishes signed updates as a package author does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_messages.h"
#include "common/test_env_win.h"
#include "common/wait_for_win.h"

namespace velkor::test {

// Notifications the agent posts to the listener window, in order of arrival (one test per
// process, so one list).
inline std::vector<std::pair<WPARAM, LPARAM>> g_notes;
inline UINT g_listener_message = 0;

inline LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == g_listener_message) {
    g_notes.emplace_back(wparam, lparam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// A hidden window that records every `message` it receives into g_notes (cleared here).
inline HWND CreateListener(const char* class_name, UINT message) {
  g_notes.clear();
  g_listener_message = message;
  WNDCLASSA wc{};
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = class_name;
  RegisterClassA(&wc);
  return CreateWindowA(class_name, "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

inline int CountNotes(WPARAM code, LPARAM value) {
  return static_cast<int>(std::count(g_notes.begin(), g_notes.end(), std::make_pair(code, value)));
}

// Starts the plain agent `agent` with `args` and the listener; waits until it has ended and the
// transient copy has answered the listener with its window, which is returned (nullptr when it
// did not come). The plain agent's exit code goes to *exit_code.
inline HWND StartAgentWithListener(const std::string& agent, const std::string& args, HWND listener,
                                   DWORD* exit_code = nullptr) {
  Process plain;
  const std::string listen = " /WM_MSG=" + std::to_string(reinterpret_cast<UINT_PTR>(listener)) +
                             ":" + std::to_string(g_listener_message);
  if (!plain.Start("\"" + agent + "\" " + args + listen)) return nullptr;
  DWORD code = 1;
  if (!plain.Wait(kEventLimitMs, &code)) return nullptr;
  if (exit_code) *exit_code = code;
  if (!test::WaitFor("the transient agent's answer to the listener",
                     [] { return CountNotes(kNotifyAgentMessage, wm_AgentMsg) > 0; }))
    return nullptr;
  HWND window = nullptr;
  for (const auto& note : g_notes)
    if (note.first == kNotifyMainWindow) window = reinterpret_cast<HWND>(note.second);
  return IsWindow(window) ? window : nullptr;
}

inline int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Waits until the trace file holds `n` eligibility lines; the last complete one ("" on a hang).
inline std::string WaitForEligibilityLine(const std::string& trace_file, int n) {
  std::string last;
  test::WaitFor("the eligibility line in the trace", [&] {
    const std::string log = ReadWholeFile(trace_file);
    if (Occurrences(log, "GetOkToPerformAU = ") < n) return false;
    const size_t p = log.rfind("GetOkToPerformAU = ");
    const size_t e = log.find("\r\n", p);
    if (e == std::string::npos) return false;
    last = log.substr(p, e - p);
    return true;
  });
  return last;
}

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// A key of an INI file through the profile functions, as the agent reads it; "<none>" when absent.
inline std::string IniValue(const std::string& file, const char* section, const char* key) {
  char buf[1024];
  const DWORD n = GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, file.c_str());
  return std::string(buf, n);
}

// Sets an environment variable for the life of the object (the agent and everything it starts
// inherit it), restoring the earlier value afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    char buf[4096];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    if (n > 0 && n < sizeof buf) saved_ = std::string(buf, n), had_ = true;
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? saved_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

// The day as the agent writes dates: '05-MAR-2024'; `days_back` days before today.
inline std::string DayText(int days_back = 0) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  t.QuadPart -= static_cast<ULONGLONG>(days_back) * 24 * 3600 * 10000000ULL;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  FileTimeToSystemTime(&ft, &st);
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  char buf[32];
  wsprintfA(buf, "%02d-%s-%04d", st.wDay, kMonths[st.wMonth - 1], st.wYear);
  return buf;
}

// Whether this process runs elevated, as the agents it starts then do (under Wine: always).
inline bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
      elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

// Test mode in the registry for the life of the object: by default where the agents this test
// starts read it (the machine's key for an elevated agent, else the user's).
class TestModeKey {
 public:
  TestModeKey(const std::string& date, const std::string& folder,
              HKEY root = ProcessIsElevated() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER)
      : root_(root) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root_, kPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    Set(key, "TestMode", "1");
    Set(key, "TestModeDate", date);
    Set(key, "TestModeURL", folder);
    RegCloseKey(key);
  }
  ~TestModeKey() { RegDeleteKeyA(root_, kPath); }
  TestModeKey(const TestModeKey&) = delete;
  TestModeKey& operator=(const TestModeKey&) = delete;

 private:
  static constexpr const char* kPath = "Software\\Mirelund\\Velkor\\AutoUpdate";
  HKEY root_;
  static void Set(HKEY key, const char* name, const std::string& value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
};

// The path on the host of a file on drive Z: (the host's root); "" for any other path.
inline std::string HostPath(const std::string& windows_path) {
  if (windows_path.size() < 3 || (windows_path[0] != 'Z' && windows_path[0] != 'z') ||
      windows_path[1] != ':' || windows_path[2] != '\\') {
    return "";
  }
  std::string path = windows_path.substr(2);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The native velkor-pack of the host tree ("" when that tree is not built).
inline std::string HostPack() {
  const std::string pack = std::string(VELKOR_SOURCE_DIR) + "/build/host/bin/velkor-pack";
  std::string windows = "Z:" + pack;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return FileExists(windows) ? pack : "";
}

// Runs the host's velkor-pack with `args` (host paths, quoted for the shell) through the host's
// shell, which Wine starts as a host process. Wine gives no handle to wait on for such a
// process, so the shell writes the exit code to a file of `scratch` last; this waits for that
// file. The tool's output goes to *output. The exit code, or -1 when the run did not finish.
inline int RunHostPack(const ScratchDir& scratch, const std::string& args,
                       std::string* output = nullptr) {
  static int runs = 0;
  const std::string tag = "hostpack" + std::to_string(++runs);
  const std::string out = HostPath(scratch.File(tag + ".out"));
  const std::string rc = HostPath(scratch.File(tag + ".rc"));
  const std::string pack = HostPack();
  if (out.empty() || pack.empty()) return -1;
  // Written under a temporary name and renamed, so the file appears whole.
  const std::string script = "'" + pack + "' " + args + " >'" + out + "' 2>&1; echo $? >'" + rc +
                             ".tmp'; mv '" + rc + ".tmp' '" + rc + "'";
  Process shell;
  if (!shell.Start("Z:\\bin\\sh -c \"" + script + "\"")) return -1;
  if (!test::WaitFor("the host velkor-pack's exit code",
                     [&] { return FileExists(scratch.File(tag + ".rc")); }))
    return -1;
  if (output) *output = ReadWholeFile(scratch.File(tag + ".out"));
  return std::atoi(ReadWholeFile(scratch.File(tag + ".rc")).c_str());
}

}  // namespace velkor::test
