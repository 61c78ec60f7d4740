#pragma once
// The running agent's clock: the timer tick, the probe with its confirmation and reports, the
// information-only download, test mode from the registry, and the control codes other programs
// send. The decisions are in agent/schedule.h and agent/eligibility.h.
#include <cstdint>

namespace velkor {

// Runs on every timer tick of the transient agent's main window.
void AgentTimerTick();

// The probe due now (see GetShotTimeStatus), with this agent's settings, clock and test mode.
int GetShotTimeStatus();

// Asks before a probe; sets `status` to 0 when the user declines.
void AskBeforeProbe(int& status);

// One probe: downloads the update-information file, records the probe time, asks the eligibility
// chain and hands an eligible offer on; in the interactive cycle reports what came of it.
void PerformShot();

// Downloads the update-information file only; true when that succeeded.
bool JustDownloadInfoFile();

// Test mode from "HKEY_CURRENT_USER\Software\Mirelund\Velkor\AutoUpdate" (TestMode "1" and
// TestModeDate today), re-read when forced or after more than 30 s; true when on.
bool CheckTestMode(bool force);

// wm_AgentMsg: the control code and its argument, both read as signed 32-bit values.
std::int32_t AgentControlMessage(std::int32_t code, std::int32_t argument);

// Applies the override list the transient agent was started with ("/TRANSIENTx="), so a
// relaunched agent keeps the overrides of the one before.
void ApplyTransientOverrides();

}  // namespace velkor
