/*
 * Drives the agent from its timer: a tick checks the schedule, may ask the user, then downloads
 * the update information and acts on an eligible offer. Ticks, probes and control codes all work
 * on the one ProcessAgentState(), so a code handled between two ticks steers the next one. A tick
 * that BeginAgentTick lets in must reach EndAgentTick, and a considered probe must reach
 * EndProbeStep before that. Settings are fetched through OwnAgentSettings() where they are needed.
 */
#include "agent/agent_probe_win.h"

#include <windows.h>

#include <string>

#include "agent/agent_cycle_win.h"
#include "agent/agent_download_win.h"
#include "agent/agent_host_win.h"
#include "agent/agent_messages.h"
#include "agent/agent_settings_win.h"
#include "agent/eligibility.h"
#include "agent/schedule.h"
#include "agent/transient_agent_win.h"
#include "base/dates.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/http_win.h"
#include "package/update_info.h"
#include "ui/msg_box_win.h"
#include "win/files_win.h"
#include "win/ini_registry_win.h"
#include "win/private_folder_win.h"
#include "win/switches_win.h"
#include "win/system_info_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

// The test-mode key of this process, said once in the trace when it is not the user's own.
const char* TestModeKey() {
  // Elevation is fixed when a process starts, so one query serves every later call.
  static const bool elevated = IsProcessElevated();
  static bool said = false;
  if (elevated && !said) {
    said = true;
    DebugTrace(
        "Test mode is read from HKEY_LOCAL_MACHINE: the agent runs elevated, the user's own "
        "settings are ignored");
  }
  return TestModeKeyFor(elevated);
}

// Answers the file, size and connection questions of GetOkToPerformAU from the real system.
class SystemSizes : public SizeLookup {
 public:
  // The qualifier is needed: a plain FileExists would find this method first and recurse without
  // end.
  bool FileExists(const std::string& path) override { return velkor::FileExists(path); }
  std::int64_t FileSize(const std::string& path) override {
    // Returns -1 when the attributes cannot be read, which keeps a missing file apart from an
    // empty one of size 0. The high half is widened before the shift, since shifting a 32-bit
    // value by 32 is undefined; high 1 and low 0 give 4294967296.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
  }
  bool InternetConnected() override { return IsInternetConnected(); }
  std::int64_t HttpFileSize(const std::string& url) override { return HTTP_GetFileSize(url); }
};

bool Interactive() { return ProcessAgentState().CycleMode == kCycleInteractiveRunning; }

}  // namespace

bool CheckTestMode(bool force) {
  AgentTickState& state = ProcessAgentState();
  const DWORD now = GetTickCount();
  // When no read is due, the TestMode and TestModeURL kept from the last one stand.
  if (TestModeCheckDue(force, now, state.last_test_mode_check)) {
    const char* key = TestModeKey();
    const std::string mode = ReadRegString(key, "TestMode", "0");
    const std::string date = ReadRegString(key, "TestModeDate", "");
    state.TestMode = TestModeIsOn(mode, date, DateText(NowDateTime()));
    state.TestModeURL = ReadRegString(key, "TestModeURL", "");
  }
  state.last_test_mode_check = now;
  return state.TestMode;
}

// Only gathers the inputs; the overload taking state, interval, last time and clock decides. The
// interval and last time are read anew on each call, so a changed setting counts from the next
// tick.
int GetShotTimeStatus() {
  const AgentSettings settings = OwnAgentSettings();
  return GetShotTimeStatus(ProcessAgentState(), settings.ProbeSecondsInterval(),
                           settings.ProbeSecondsLast(), CurrentSeconds());
}

// Can only clear `status`, never raise it, so the caller has to test it again afterwards.
void AskBeforeProbe(int& status) {
  const AgentSettings settings = OwnAgentSettings();
  // The forced check runs before TestModeURL is read and refreshes it, so the question names the
  // current test address.
  const std::string base =
      CheckTestMode(true) ? ProcessAgentState().TestModeURL : Host().Descriptor().InfoUrl();
  const std::string message = ProbeQuestion(
      settings.AgentText("s22", ""), settings.AgentText("s23", ""), settings.AgentText("s24", ""),
      base, CheckTestMode(true), settings.ProgramName());
  const AgentMsgBoxStyle style = settings.MsgBox();
  if (!ConfirmBox(1, message, style.confirm_caption, 0, style.charset, style.buttons)) status = 0;
}

// Unlike PerformShot it sets neither AgentState nor ProbeSecondsLast, so it does not itself move
// the probe schedule. The end notification goes out after a failure too, so a listener gets both
// halves of the pair.
bool JustDownloadInfoFile() {
  Host().NotifyListener(kNotifyInfoDownload, kNotifyBegin);
  std::string error;
  const bool ok = DownloadInfoFile(Host().Descriptor().InfoUrl(), InfoFilePath(), error);
  Host().NotifyListener(kNotifyInfoDownload, kNotifyEnd);
  return ok;
}

void PerformShot() {
  const DWORD pid = GetCurrentProcessId();
  ViewerWriteLine(pid, " Fire  ", DateTimeText(NowDateTime()));
  const bool test_mode = CheckTestMode(true);
  AgentTickState& state = ProcessAgentState();
  const AgentSettings settings = OwnAgentSettings();
  bool done = false;

  state.AgentState = kAgentDownloadingInfo;
  Host().NotifyListener(kNotifyInfoDownload, kNotifyBegin);
  std::string error;
  const bool downloaded = DownloadInfoFile(Host().Descriptor().InfoUrl(), InfoFilePath(), error);
  Host().NotifyListener(kNotifyInfoDownload, kNotifyEnd);
  // Recorded whether or not the download succeeded, so a failed attempt also counts as the last
  // probe.
  settings.SetProbeSecondsLast(CurrentSeconds());

  ProbeFacts facts;
  facts.now = CurrentSeconds();
  facts.interactive = Interactive();
  facts.test_mode = test_mode;
  facts.test_mode_url = state.TestModeURL;
  facts.info_from_web = !IsFolderAddress(Host().Descriptor().InfoUrl());
  facts.own_names = OwnAgentFileNames();
  facts.process_id = pid;
  SystemSizes sizes;
  // Asked even after a failed download; `downloaded` passes that result into the decision.
  if (GetOkToPerformAU(downloaded, settings, facts, sizes).ok()) {
    ViewerWriteLine(pid, " ==== PerformShot-1 ====");
    done = true;
    // The re-ask time and the offer's stamp are saved before the offer is acted on, so they stand
    // even if the update is declined, fails or ends this process.
    settings.SetReAskSecondsLast(CurrentSeconds());
    settings.SetStamp(settings.NewStamp());
    // An announcement takes the place of an update: with AutoInform set, nothing is installed and
    // no restart follows.
    if (settings.AutoInform()) {
      PerformAutoInform();
    } else if (PerformAutoUpdate()) {
      ReStartAutoUpdateExe();
    }
    ViewerWriteLine(pid, " ==== PerformShot-2 ====");
  }

  // An unattended probe ends here without any report.
  if (!Interactive()) return;
  WaitPumping(1000);
  ShowWindow(Host().Window(), SW_HIDE);
  // An offer that passed the eligibility check gets no closing report, whatever became of it.
  if (done) return;
  ViewerWriteLine(pid, " TestMode=", BoolToText(state.TestMode),
                  " InternetConnected=", BoolToText(IsInternetConnected()));
  const AgentMsgBoxStyle style = settings.MsgBox();
  std::string reason;
  // Test mode short-circuits the connection query, so `reason` then stays empty.
  const bool connected = state.TestMode || IsInternetConnected(reason);
  const CheckReport report =
      InteractiveCheckReport(state.TestMode, connected, reason, error, settings.AgentText("s2", ""),
                             settings.AgentText("s21", ""));
  if (report.error) {
    ErrorBox(0, report.text, style.error_caption, style.charset, style.buttons);
  } else {
    AttentionBox(1, report.text, style.attention_caption, 0, style.charset, style.buttons);
  }
}

void AgentTimerTick() {
  AgentTickState& state = ProcessAgentState();
  const TickStart start = BeginAgentTick(state);
  // Waits and message boxes inside a tick handle messages, so another timer message can arrive
  // before the first tick is done. It leaves without EndAgentTick, because the state still belongs
  // to the tick that is running.
  if (start.busy) return;
  const DWORD pid = GetCurrentProcessId();
  // An information-only request takes up the whole tick: neither the quit nor the probe step is
  // reached, so it closes the tick itself.
  if (start.just_download_info) {
    ViewerWriteLine("-------------- JustDownloadInfoFile ---------------");
    JustDownloadInfoFile();
    EndAgentTick(state);
    return;
  }
  const AgentMsgBoxStyle style = OwnAgentSettings().MsgBoxFont();
  // Set before the probe step, because AskBeforeProbe and PerformShot may show boxes.
  SetMsgBoxFont(style.font_name, style.font_size, style.charset);
  // Quitting does not leave the function; consider_probe alone decides whether a probe still
  // follows.
  if (start.quit) {
    PostQuitMessage(0);
    // The loop ends after this tick even when a wait inside the tick takes the quit message.
    Host().EndMessageLoop();
  }
  ViewerWriteLine(pid, " AutoUpdateTimerCount=", state.AutoUpdateTimerCount);
  if (start.consider_probe) {
    CheckTestMode(false);
    int status = GetShotTimeStatus();
    ViewerWriteLine(pid, " ShotTimeStatus=", status);
    // Cleared before the question, so it stays cleared even when the user declines the probe.
    if (status == kSingleShot) state.ProbeAllowed = false;
    if (status > 0 && ShouldAskBeforeProbe(state, ProcessOverrides())) AskBeforeProbe(status);
    if (status > 0) PerformShot();
    // Runs after every considered probe, including one that was not due or was declined.
    EndProbeStep(state);
  }
  EndAgentTick(state);
}

std::int32_t AgentControlMessage(std::int32_t code, std::int32_t argument) {
  const std::int32_t result = HandleAgentControl(code, argument, ProcessAgentState(),
                                                 ProcessOverrides(), OwnAgentSettings());
  // Called after the code is handled, so a stop that code has just set can reach a transfer
  // already in progress.
  AbortTransferIfStopPending();
  return result;
}

// Without the switch the table stays as it is. A short list such as |1|0| sets entries 0 and 1 and
// leaves the other six alone.
void ApplyTransientOverrides() {
  const std::string overrides = GetSwitchValue("/TRANSIENTx=");
  if (!overrides.empty()) OverridesFromList(overrides, &ProcessOverrides());
}

}  // namespace velkor
