/*
 * Passes start-up work on to the units that do it, keeping no state and handing results back
 * unchanged.
 */
#include "stub/pending_work_win.h"

#include "agent/agent_overrides.h"
#include "agent/agent_probe_win.h"
#include "agent/transient_agent_win.h"
#include "setup/setup_run_win.h"
#include "stub/main_window_win.h"
#include "process/self_delete_win.h"

namespace velkor {

std::uint32_t RunMainWindowLoop() { return RunMainWindow(); }
void StartTransientAgentCopy() { CreateAndRun_X_Exe(); }
void CheckAgentTestMode(bool force) {
  // The test mode check comes before the overrides, the same order DoRunStubWin keeps ahead of the
  // main loop.
  CheckTestMode(force);
  ApplyTransientOverrides();
}
void DeleteOwnProgramAfterExit(bool remove_folder) { DeleteMySelf(remove_folder); }
void ApplyAgentOverrides(const std::string& override_list) {
  OverridesFromList(override_list, &ProcessOverrides());
}
std::string PrepareSetupFolder() { return GetSetupFolder(); }

}  // namespace velkor
