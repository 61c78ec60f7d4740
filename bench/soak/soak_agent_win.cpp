// Keeps a transient agent probing for a long time and samples what it holds. Built with the win64
// tree (bench/CMakeLists.txt), run by run.sh; not a test.
//   soak_agent PLAIN_AGENT TRACE_LOG INFO_FILE SECONDS
//
// The agent probes on its own schedule. After every download of the update information (the
// agent's listener notification) the next kind of update information is written to INFO_FILE
// (the file nginx serves), in turn: nothing new, an announcement, an update whose published size
// is wrong, an update whose setup file belongs to another package. The kinds' texts are the files
// INFO_FILE.0 to INFO_FILE.3 that run.sh wrote, with VERSION_NEW and STAMP put in: the version is
// the installed one (asked of the agent) for "nothing new", above every version served before
// otherwise, and every file gets a new stamp. The inform dialog and the error box that the agent
// shows are closed as a user would close them.
//
// Output, tab-separated lines:
//   sample  SECONDS PROBES HANDLES GDI USER PRIVATE_KB WORKING_SET_KB CPU_SECONDS  (every minute)
//   closed  N          windows of the agent that were closed
//   reason  CODE N     eligibility results in the trace over the run
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "agent/agent_messages.h"
#include "agent_listener_win.h"

namespace {

using namespace velkor;         // NOLINT: the agent's messages and codes
using namespace velkor::bench;  // NOLINT: the listener and pump the agent benchmarks share

constexpr DWORD kSampleMs = 60000;

std::string ReadText(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  CloseHandle(h);
  return text;
}

// Written beside the served file and renamed over it, so nginx never serves half a file.
void WriteServed(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  HANDLE h = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(h);
  MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
    text.replace(p, what.size(), with);
  return text;
}

// The next kind of update information, for the installed version `installed`.
void ServeNext(const std::string& info_file, int probe, long installed) {
  static int stamp = 100;
  const int kind = probe % 4;
  const std::string text = ReadText(info_file + "." + std::to_string(kind));
  // Always above every version served before: the installed version read now may be one an
  // announcement still in the agent's hands is about to raise.
  const long version = kind == 0 ? installed : 100 + probe;
  WriteServed(info_file, Replace(Replace(text, "VERSION_NEW", std::to_string(version)), "STAMP",
                                 std::to_string(++stamp)));
}

// Closes the inform dialog and message boxes of process `pid`, as the user would; the count.
struct CloseState {
  DWORD pid;
  std::set<HWND> closed;  // a window is counted once, however often it is seen before it goes
};
BOOL CALLBACK CloseAgentDialog(HWND window, LPARAM param) {
  auto* state = reinterpret_cast<CloseState*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  const std::string name = cls;
  if (pid == state->pid && IsWindowVisible(window) &&
      (name == "VRichEditBox" || name == "VMsgBox")) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    state->closed.insert(window);
  }
  return TRUE;
}

// The handles of process `pid` in the system's handle list: Wine's GetProcessHandleCount answers
// 0 for another process, its list of every handle is complete. -1 when it cannot be read.
long HandlesInSystemList(DWORD pid) {
  struct Entry {
    ULONG owner_pid;
    BYTE type;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
  };
  using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  for (ULONG size = 1 << 20; size <= (64u << 20); size *= 2) {
    std::string buffer(size, '\0');
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), size, &needed);
    if (status == kInfoLengthMismatch) continue;
    if (status != 0) return -1;
    const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
    const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
    long mine = 0;
    for (ULONG i = 0; i < count && sizeof(ULONG_PTR) + (i + 1) * sizeof(Entry) <= size; ++i)
      if (entries[i].owner_pid == pid) ++mine;
    return mine;
  }
  return -1;
}

void PrintSample(HANDLE agent, DWORD pid, DWORD elapsed_ms) {
  DWORD handles = 0;
  if (!GetProcessHandleCount(agent, &handles) || handles == 0)
    handles = static_cast<DWORD>(HandlesInSystemList(pid));
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(agent, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  std::printf("sample\t%lu\t%d\t%lu\t%lu\t%lu\t%llu\t%llu\t%.3f\n",
              static_cast<unsigned long>(elapsed_ms / 1000), g_info_downloads,
              static_cast<unsigned long>(handles),
              static_cast<unsigned long>(GetGuiResources(agent, GR_GDIOBJECTS)),
              static_cast<unsigned long>(GetGuiResources(agent, GR_USEROBJECTS)),
              static_cast<unsigned long long>(pmc.PrivateUsage / 1024),
              static_cast<unsigned long long>(pmc.WorkingSetSize / 1024), CpuSeconds(agent));
  std::fflush(stdout);
}

// How often each eligibility result ("GetOkToPerformAU = N - ...") stands in the trace.
void PrintReasons(const std::string& trace) {
  std::map<int, int> counts;
  const std::string mark = "GetOkToPerformAU = ";
  for (size_t p = trace.find(mark); p != std::string::npos; p = trace.find(mark, p + 1))
    ++counts[std::atoi(trace.c_str() + p + mark.size())];
  for (const auto& [code, n] : counts) std::printf("reason\t%d\t%d\n", code, n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: soak_agent PLAIN_AGENT TRACE_LOG INFO_FILE SECONDS\n");
    return 2;
  }
  const std::string trace_log = argv[2];
  const std::string info_file = argv[3];
  const DWORD run_ms = static_cast<DWORD>(std::atoi(argv[4])) * 1000;
  WNDCLASSA wc{};
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "AgentSoakListener";
  RegisterClassA(&wc);
  HWND listener =
      CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);

  ServeNext(info_file, 0, 5);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = "\"" + std::string(argv[1]) +
                     "\" /DELAY=0 /WM_MSG=" + std::to_string(reinterpret_cast<UINT_PTR>(listener)) +
                     ":" + std::to_string(kListenerMessage);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::fprintf(stderr, "cannot start the agent\n");
    return 1;
  }
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 300 && !g_agent_window; ++i) Pump(100);
  if (!g_agent_window) {
    std::fprintf(stderr, "the transient agent did not answer\n");
    return 1;
  }
  CloseState dialogs{0, {}};
  GetWindowThreadProcessId(g_agent_window, &dialogs.pid);
  HANDLE agent =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, dialogs.pid);
  if (!agent) {
    std::fprintf(stderr, "cannot open the agent's process\n");
    return 1;
  }

  const DWORD start = GetTickCount();
  DWORD next_sample = 0;
  int served_for = 0;
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= next_sample) {
      PrintSample(agent, dialogs.pid, elapsed);
      next_sample += kSampleMs;
    }
    if (elapsed >= run_ms) break;
    if (WaitForSingleObject(agent, 0) == WAIT_OBJECT_0) {
      std::fprintf(stderr, "the agent ended during the run\n");
      return 1;
    }
    Pump(250);
    EnumWindows(CloseAgentDialog, reinterpret_cast<LPARAM>(&dialogs));
    if (g_info_downloads > served_for) {
      served_for = g_info_downloads;
      DWORD_PTR installed = 5;
      SendMessageTimeoutA(g_agent_window, wm_AgentMsg, kAgentGetVersionOriginal, 0,
                          SMTO_ABORTIFHUNG, 5000, &installed);
      ServeNext(info_file, served_for, static_cast<long>(installed));
    }
  }
  std::printf("closed\t%d\n", static_cast<int>(dialogs.closed.size()));
  PrintReasons(ReadText(trace_log));
  // A box the agent shows when the run ends would hold its stop: boxes are still closed.
  PostMessageA(g_agent_window, wm_ShutDown, 0, 0);
  for (int i = 0; i < 120 && WaitForSingleObject(agent, 0) == WAIT_TIMEOUT; ++i) {
    EnumWindows(CloseAgentDialog, reinterpret_cast<LPARAM>(&dialogs));
    Pump(250);
  }
  CloseHandle(agent);
  return 0;
}
