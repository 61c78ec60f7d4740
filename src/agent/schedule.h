#pragma once
// The agent's clock and control panel, as decisions on its state: what a timer tick does, when a
// probe is due, when test mode is re-read, and what each agent control code does. The Windows
// side (agent_probe_win) runs the downloads, boxes and notifications these decisions call for.
#include <cstdint>
#include <string>

#include "agent/agent_messages.h"
#include "agent/agent_overrides.h"
#include "agent/agent_settings.h"

namespace velkor {

// CycleMode values.
inline constexpr int kCycleScheduled = 0;
inline constexpr int kCycleInteractiveRunning = 1;
inline constexpr int kCycleInteractiveRequested = 2;

// ShotTimeStatus values.
inline constexpr int kNoShot = 0;
inline constexpr int kShotDue = 1;
inline constexpr int kSingleShot = 2;  // due, and the only scheduled probe of this run

// One set per agent process.
struct AgentTickState {
  std::int32_t AutoUpdateTimerCount = -3;
  std::int32_t StopCount = -1;
  // The countdown carries a stop that the user or another program asked for. A one-shot check
  // started on a fresh agent asks for its own quit afterwards; that countdown is not such a stop.
  bool StopRequested = false;
  int CycleMode = kCycleScheduled;
  bool ForceShot = false;
  bool ProbeAllowed = true;
  bool JustDownloadInfoFileRequest = false;
  bool TickBusy = false;
  int AgentState = kAgentIdle;  // see agent/agent_messages.h
  bool TestMode = false;
  std::string TestModeURL;
  std::uint32_t last_test_mode_check = 0;
};

// The agent state of this process.
AgentTickState& ProcessAgentState();

// What the first part of a tick decided.
struct TickStart {
  bool busy = false;                // another tick is running: return at once
  bool just_download_info = false;  // run JustDownloadInfoFile only, then end the tick
  bool quit = false;                // the stop countdown ran out: end the message loop
  bool consider_probe = false;      // the counter is positive and the agent stays: schedule next
};

// The state changes of a tick up to the schedule question: the busy guard, the information-only
// request, the interactive cycle start, the stop countdown and the tick counter (which stops at
// its maximum instead of wrapping). The tick that quits never probes: an update started there
// would stop the product and bring a relaunched agent back after the stop.
// The caller ends every started tick with EndAgentTick.
TickStart BeginAgentTick(AgentTickState& state);

// A new stop countdown (wm_ShutDown, control code 30); negative cancels. `after_check` marks the
// quit that the start-up of a one-shot check asks for itself: it counts down like any other, but
// is no stop request, and it leaves a stop that was asked for before in force.
void SetStopCountdown(AgentTickState& state, std::int32_t count, bool after_check);

// A stop the user or another program asked for is pending: the update cycle is abandoned before
// the product is shut down.
bool StopRequestPending(const AgentTickState& state);

// Any countdown is running (a stop request or the quit after a one-shot check): the agent is
// about to end and does not relaunch itself.
bool QuitPending(const AgentTickState& state);

// The probe due now: 0 none, 1 due, 2 due and the single probe of an interval-0 run; -1 never
// probes on the agent's own account; the test mode interval is 5 s. Clears ForceShot.
// A stored ProbeSecondsLast more than a day ahead (IsWrongClockTime) counts as due; sums saturate.
int GetShotTimeStatus(AgentTickState& state, std::int64_t interval, std::int64_t last,
                      std::int64_t now);

// The question before a probe: s22, s23, s24 and, in test mode, the test-mode notice, with
// "PROG_NAME" replaced. s23 (which speaks of the web) is left out when `base`, the address the
// probe reads, is shorter than two characters or names a drive ("C:...").
std::string ProbeQuestion(const std::string& s22, const std::string& s23, const std::string& s24,
                          const std::string& base, bool test_mode, const std::string& program_name);

// The report that ends an interactive check which offered nothing: without a connection an error
// s2 with the system's reason, then a download error as an error, otherwise the attention s21.
// Test mode reports neither: its files come from a folder.
struct CheckReport {
  bool error = false;  // an error box; otherwise an attention box
  std::string text;
};
CheckReport InteractiveCheckReport(bool test_mode, bool connected, const std::string& reason,
                                   const std::string& download_error, const std::string& s2,
                                   const std::string& s21);

// Whether the probe is preceded by the confirmation: the interactive cycle, or override entry 0.
bool ShouldAskBeforeProbe(const AgentTickState& state, const AgentOverrides& overrides);

// End of the probe step (the interactive cycle is over) and of the tick.
void EndProbeStep(AgentTickState& state);
void EndAgentTick(AgentTickState& state);

// CheckTestMode reads the registry when forced or when more than 30 s have passed since the last
// check, measured as elapsed ticks so it keeps working after the tick counter wraps.
bool TestModeCheckDue(bool force, std::uint32_t now_ms, std::uint32_t last_ms);
// Where CheckTestMode reads: the user's own key, or, for an agent that runs elevated, the same
// key of the machine, which only administrators write: a program of the user must not point an
// agent with administrator rights at a folder of its own.
const char* TestModeKeyFor(bool elevated);
// Test mode holds for the day written in TestModeDate (exact case) with TestMode "1".
bool TestModeIsOn(const std::string& test_mode, const std::string& test_mode_date,
                  const std::string& today);

// An agent control code (wm_AgentMsg) with its argument, both signed 32-bit; 0 for codes
// without a result and for unknown codes.
std::int32_t HandleAgentControl(std::int32_t code, std::int32_t argument, AgentTickState& state,
                                AgentOverrides& overrides, const AgentSettings& settings);

}  // namespace velkor
