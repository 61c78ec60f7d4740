/*
 * Turns timer ticks and control codes into changes of one AgentTickState. BeginAgentTick opens a
 * tick and says whether a probe is worth considering, GetShotTimeStatus decides whether it is due,
 * and EndProbeStep and EndAgentTick close what was opened. HandleAgentControl mostly leaves
 * requests in the same state, which a later tick picks up. Downloads and boxes are left to the
 * caller.
 */
#include "agent/schedule.h"

#include <limits>

#include "agent/saturating.h"
#include "agent/stored_time.h"
#include "base/text.h"

namespace velkor {

namespace {

// Keeps the low 32 bits, so a large time comes back negative: 3913228800 becomes -381738496.
std::int32_t Low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

AgentTickState& ProcessAgentState() {
  static AgentTickState state;
  return state;
}

TickStart BeginAgentTick(AgentTickState& state) {
  TickStart start;
  // A busy tick changes nothing and must not reach EndAgentTick, which would release the guard of
  // the tick still running.
  if (state.TickBusy) {
    start.busy = true;
    return start;
  }
  state.TickBusy = true;
  // The request is used up here, and the early return leaves the countdown and the tick counter as
  // they were.
  if (state.JustDownloadInfoFileRequest) {
    state.JustDownloadInfoFileRequest = false;
    start.just_download_info = true;
    return start;
  }
  state.AgentState = kAgentIdle;
  // A requested cycle becomes a running one, whose counter is zeroed and then raised to 1 below.
  // The probe is thus considered in this very tick, even during the start-up wait.
  if (state.CycleMode == kCycleInteractiveRequested) state.CycleMode = kCycleInteractiveRunning;
  if (state.CycleMode == kCycleInteractiveRunning) state.AutoUpdateTimerCount = 0;
  // Tested before the decrement: a count of 2 quits on the third tick and ends at -1, which means
  // no countdown.
  if (state.StopCount == 0) start.quit = true;
  if (state.StopCount >= 0) --state.StopCount;
  // Starting from -3, the fourth counted tick is the first to reach 1 and consider a probe.
  if (state.AutoUpdateTimerCount < std::numeric_limits<std::int32_t>::max())
    ++state.AutoUpdateTimerCount;
  start.consider_probe = !start.quit && state.AutoUpdateTimerCount > 0;
  return start;
}

void SetStopCountdown(AgentTickState& state, std::int32_t count, bool after_check) {
  state.StopCount = count;
  if (count < 0) {
    state.StopRequested = false;
  } else if (!after_check) {
    state.StopRequested = true;
  }
}

bool StopRequestPending(const AgentTickState& state) {
  // The flag stays set when a countdown runs out, so the count has to be checked as well.
  return state.StopRequested && state.StopCount >= 0;
}

bool QuitPending(const AgentTickState& state) { return state.StopCount >= 0; }

int GetShotTimeStatus(AgentTickState& state, std::int64_t interval, std::int64_t last,
                      std::int64_t now) {
  int status = kNoShot;
  if (state.ProbeAllowed || state.ForceShot) {
    const std::int64_t used = state.TestMode ? 5 : interval;
    // Here the end itself is due: last 1000 and interval 60 give a probe at 1060.
    if (IsWrongClockTime(last, now) || now >= SaturatingAdd(last, used)) status = kShotDue;
    // The order of these lines matters. Interval 0 refines a due probe, -1 cancels it, and a
    // forced shot overrides both. They look at the stored interval, so test mode does not lift a
    // -1.
    if (interval == 0 && status == kShotDue) status = kSingleShot;
    if (interval == -1) status = kNoShot;
    if (state.ForceShot) status = kShotDue;
  }
  // Cleared on every path, so one request forces one answer at most.
  state.ForceShot = false;
  return status;
}

std::string ProbeQuestion(const std::string& s22, const std::string& s23, const std::string& s24,
                          const std::string& base, bool test_mode,
                          const std::string& program_name) {
  // The second character decides: "C:\x" drops the web sentence, while a share such as "\\server"
  // keeps it.
  const bool web_words = base.size() >= 2 && base[1] != ':';
  std::string text = s22 + (web_words ? s23 : std::string()) + s24;
  if (test_mode) text += "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";
  return ReplaceStr(text, "PROG_NAME", program_name);
}

CheckReport InteractiveCheckReport(bool test_mode, bool connected, const std::string& reason,
                                   const std::string& download_error, const std::string& s2,
                                   const std::string& s21) {
  if (!test_mode && !connected) return {true, reason.empty() ? s2 : s2 + "<P><P>" + reason};
  if (!test_mode && !download_error.empty()) return {true, download_error};
  return {false, s21};
}

bool ShouldAskBeforeProbe(const AgentTickState& state, const AgentOverrides& overrides) {
  return state.CycleMode == kCycleInteractiveRunning ||
         overrides.Get(OverrideIndex::kAskBeforeProbe) == 1;
}

void EndProbeStep(AgentTickState& state) {
  // Only a running cycle ends; one requested while the probe ran survives and starts with a later
  // tick.
  if (state.CycleMode == kCycleInteractiveRunning) state.CycleMode = kCycleScheduled;
}

void EndAgentTick(AgentTickState& state) {
  state.AgentState = kAgentIdle;
  state.TickBusy = false;
}

bool TestModeCheckDue(bool force, std::uint32_t now_ms, std::uint32_t last_ms) {
  // Unsigned subtraction survives the wrap: last 4294967000 and now 30000 give 30296 elapsed,
  // which is due.
  return force || static_cast<std::uint32_t>(now_ms - last_ms) > 30000u;
}

bool TestModeIsOn(const std::string& test_mode, const std::string& test_mode_date,
                  const std::string& today) {
  // Comparing with today's date lets test mode lapse by itself when the day changes.
  return test_mode == "1" && test_mode_date == today;
}

std::int32_t HandleAgentControl(std::int32_t code, std::int32_t argument, AgentTickState& state,
                                AgentOverrides& overrides, const AgentSettings& settings) {
  if (code >= kAgentSetOverrideFirst && code <= kAgentSetOverrideLast) {
    // The distance from the first code of the range is the index of the override entry.
    overrides.Set(code - kAgentSetOverrideFirst, argument);
    return 0;
  }
  switch (code) {
    case kAgentGetVersionOriginal:
      return settings.VersionOriginal();
    case kAgentGetVersionNew:
      return settings.VersionNew();
    case kAgentGetState:
      return state.AgentState;
    case kAgentGetProbeInterval:
      return Low32(settings.ProbeSecondsInterval());
    case kAgentGetReAskInterval:
      return Low32(settings.ReAskSecondsInterval());
    case kAgentGetProbeLast:
      return Low32(settings.ProbeSecondsLast());
    case kAgentGetReAskLast:
      return Low32(settings.ReAskSecondsLast());
    case kAgentSetProbeInterval:
      settings.SetProbeSecondsInterval(argument);
      return 0;
    case kAgentSetReAskInterval:
      settings.SetReAskSecondsInterval(argument);
      return 0;
    case kAgentSetProbeLast:
      settings.SetProbeSecondsLast(argument);
      return 0;
    case kAgentSetReAskLast:
      settings.SetReAskSecondsLast(argument);
      return 0;
    case kAgentStopCountdown:
      SetStopCountdown(state, argument, false);
      return 0;
    case kAgentPerformUpdateCycle:
      state.ForceShot = true;
      // ForceShot alone would wait until the counter turns positive, so the start-up wait is cut
      // short here.
      if (state.AutoUpdateTimerCount < 1) state.AutoUpdateTimerCount = 1;
      if (argument == kCycleInteractive) state.CycleMode = kCycleInteractiveRequested;
      return 0;
    case kAgentDownloadInfoOnly:
      state.JustDownloadInfoFileRequest = true;
      return 0;
    default:
      return 0;
  }
}

const char* TestModeKeyFor(bool elevated) {
  return elevated ? "HKEY_LOCAL_MACHINE\\Software\\Mirelund\\Velkor\\AutoUpdate"
                  : "HKEY_CURRENT_USER\\Software\\Mirelund\\Velkor\\AutoUpdate";
}

}  // namespace velkor
