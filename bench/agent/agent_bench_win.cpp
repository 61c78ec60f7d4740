// Measures an idle transient agent against the minimal program with the same one-second timer:
// CPU time and peak memory of both after the same idle time, then the CPU time of one probe that
// finds nothing to do. Built with the win64 tree (bench/CMakeLists.txt), run by run.sh; not a test.
//   agent_bench PLAIN_AGENT IDLE_WINDOW_EXE TRACE_LOG SECONDS
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/agent_messages.h"
#include "agent_listener_win.h"

namespace {

using namespace velkor;         // NOLINT: the agent's messages and codes
using namespace velkor::bench;  // NOLINT: the listener and pump the agent benchmarks share

double PeakMegabytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS pmc{};
  if (!GetProcessMemoryInfo(process, &pmc, sizeof pmc)) return -1;
  return static_cast<double>(pmc.PeakWorkingSetSize) / 1048576.0;
}

HANDLE Start(const std::string& line, DWORD* pid) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string mutable_line = line;
  if (!CreateProcessA(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return nullptr;
  }
  CloseHandle(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return pi.hProcess;
}

int Occurrences(const std::string& path, const char* what) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::string text;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  CloseHandle(h);
  int count = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: agent_bench PLAIN_AGENT IDLE_WINDOW_EXE TRACE_LOG SECONDS\n");
    return 2;
  }
  const std::string trace_log = argv[3];
  const DWORD idle_ms = static_cast<DWORD>(std::atoi(argv[4])) * 1000;
  WNDCLASSA wc{};
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "AgentBenchListener";
  RegisterClassA(&wc);
  HWND listener =
      CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);

  HANDLE idle = Start("\"" + std::string(argv[2]) + "\"", nullptr);
  HANDLE plain = Start("\"" + std::string(argv[1]) + "\" /DELAY=0 /WM_MSG=" +
                           std::to_string(reinterpret_cast<UINT_PTR>(listener)) + ":" +
                           std::to_string(kListenerMessage),
                       nullptr);
  if (!idle || !plain) {
    std::fprintf(stderr, "cannot start the programs\n");
    return 1;
  }
  WaitForSingleObject(plain, 30000);
  CloseHandle(plain);
  for (int i = 0; i < 300 && !g_agent_window; ++i) Pump(100);
  if (!g_agent_window) {
    std::fprintf(stderr, "the transient agent did not answer\n");
    return 1;
  }
  DWORD agent_pid = 0;
  GetWindowThreadProcessId(g_agent_window, &agent_pid);
  HANDLE agent = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, agent_pid);

  const double agent_start = CpuSeconds(agent);
  const double idle_start = CpuSeconds(idle);
  Pump(idle_ms);
  const double agent_cpu = CpuSeconds(agent) - agent_start;
  const double idle_cpu = CpuSeconds(idle) - idle_start;
  const double agent_mb = PeakMegabytes(agent);
  const double idle_mb = PeakMegabytes(idle);

  // One probe that finds nothing to do, forced on the next tick.
  const int lines = Occurrences(trace_log, "GetOkToPerformAU = ");
  const double before = CpuSeconds(agent);
  SendMessageA(g_agent_window, wm_AgentMsg, kAgentPerformUpdateCycle, kCycleUnattended);
  for (int i = 0; i < 600 && Occurrences(trace_log, "GetOkToPerformAU = ") == lines; ++i) Pump(50);
  Pump(1100);  // the rest of the probe's tick
  const double probe_cpu = CpuSeconds(agent) - before;

  PostMessageA(g_agent_window, wm_ShutDown, 0, 0);
  PostMessageA(FindWindowA("VelkorBenchIdleWindow", nullptr), WM_CLOSE, 0, 0);
  WaitForSingleObject(agent, 30000);
  WaitForSingleObject(idle, 30000);
  std::printf("idle seconds     %u\n", static_cast<unsigned>(idle_ms / 1000));
  std::printf("agent cpu        %.3f s   peak memory %.1f MB\n", agent_cpu, agent_mb);
  std::printf("minimal cpu      %.3f s   peak memory %.1f MB\n", idle_cpu, idle_mb);
  std::printf("cpu ratio        %.2f (target 1.5 or less)\n",
              idle_cpu > 0 ? agent_cpu / idle_cpu : 0.0);
  std::printf("memory over      %.1f MB (target 4 MB or less)\n", agent_mb - idle_mb);
  std::printf("one probe        %.3f s cpu (nothing to do, update information from nginx)\n",
              probe_cpu);
  return 0;
}
