#pragma once
// Work of the run modes that other units provide (main window and loop, agent cycle, transient
// copy, file removal), gathered here so the start-up path names each role's work in one place.
#include <cstdint>
#include <string>

namespace velkor {

// Hidden main window, timer and message loop; returns the exit code of the setup run it carried
// out when the loop ends.
std::uint32_t RunMainWindowLoop();
// Starts the transient agent copy "X_" + own name beside the plain agent.
void StartTransientAgentCopy();
// Start of the transient copy: the agent's test mode check and the overrides it was started with.
void CheckAgentTestMode(bool force);
// Removes the running program (and, when asked, the folder it runs from) after it has ended.
void DeleteOwnProgramAfterExit(bool remove_folder);
// Applies an override list to this process's agent overrides.
void ApplyAgentOverrides(const std::string& override_list);
// A new setup folder (never an existing one); "" when none could be made.
std::string PrepareSetupFolder();

}  // namespace velkor
