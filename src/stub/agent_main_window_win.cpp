/*
 * Joins the stub's main window and the agent in both directions. StubAgentHost answers the agent
 * from the stub's descriptor, start-up facts and window, while the free functions pass the
 * window's ticks, control codes and counters on to the agent.
 */
#include "stub/agent_main_window_win.h"

#include <limits>

#include "agent/agent_download_win.h"
#include "agent/agent_host_win.h"
#include "agent/agent_probe_win.h"
#include "agent/schedule.h"
#include "stub/main_window_win.h"
#include "stub/stub_state.h"

namespace velkor {

namespace {

// One object plays both roles: Progress() returns the object itself, so download progress goes
// straight to the main window's bars.
class StubAgentHost final : public AgentHost, public DownloadProgress {
 public:
  const TGFileInfo& Descriptor() override { return OwnDescriptor(); }
  bool IsAgent() override { return Stub().ThisIs_AutoUpdateProg; }
  bool TransientCopyWasRunning() override { return Stub().X_ExeIsRunning; }
  HWND Window() override { return MainWindow(); }
  SetupDisplay& Display() override { return MainWindowDisplay(); }
  DownloadProgress& Progress() override { return *this; }
  void NotifyListener(WPARAM code, LPARAM value) override { velkor::NotifyListener(code, value); }
  void EndMessageLoop() override { velkor::EndMessageLoop(); }

  void DownloadProgressProc(int kind, int reserved, int range, const std::string& text, int step,
                            int position) override {
    UpdateProgressBars(kind, reserved, range, text, step, position);
  }
};

}  // namespace

void InstallAgentHost() {
  // Static, so the reference handed to SetAgentHost stays valid until the process ends.
  static StubAgentHost host;
  SetAgentHost(host);
}

// Calls the agent's overload without parameters, not itself.
void AgentTimerTick(HWND) { AgentTimerTick(); }

// The message parameters are signed 32-bit values on both builds: -1 must stay -1 where WPARAM
// is 32 bits wide and unsigned.
LRESULT AgentControl(WPARAM code, LPARAM argument) {
  return AgentControlMessage(static_cast<std::int32_t>(code), static_cast<std::int32_t>(argument));
}

// Values outside 32 bits are clamped, not cut, so the sign survives: 3000000000 becomes
// 2147483647.
void SetAgentTimerCount(std::int64_t count) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  ProcessAgentState().AutoUpdateTimerCount = static_cast<std::int32_t>(count < kMin   ? kMin
                                                                       : count > kMax ? kMax
                                                                                      : count);
}

void SetAgentStopCount(std::int64_t count, bool after_check) {
  // Here the low 32 bits are kept instead of clamping: 4294967295 becomes -1, as it would from a
  // 32-bit sender.
  SetStopCountdown(
      ProcessAgentState(),
      static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(count))),
      after_check);
  // Comes after the countdown is stored, so that the check sees the new value.
  AbortTransferIfStopPending();
}

}  // namespace velkor
