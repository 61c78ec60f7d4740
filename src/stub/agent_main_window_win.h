#pragma once
// The agent's side of the main window: its timer tick, its control codes and the counters the
// command line and the private messages set. They hand over to the agent (src/agent/).
#include <windows.h>

#include <cstdint>

namespace velkor {

// Makes the stub's descriptor, start-up facts and main window the agent's host (src/agent/).
void InstallAgentHost();
// Runs on every timer tick of an agent's main window.
void AgentTimerTick(HWND main_window);
// Carries out an agent control code (wm_AgentMsg); 0 for a code the agent does not know.
LRESULT AgentControl(WPARAM code, LPARAM argument);
// "/SleepX=": the agent's tick counter starts at this (negative) value.
void SetAgentTimerCount(std::int64_t count);
// wm_ShutDown: the agent's stop countdown; the low 32 bits as a signed number. `after_check`:
// the quit a one-shot check asks for itself, not a stop request.
void SetAgentStopCount(std::int64_t count, bool after_check);

}  // namespace velkor
