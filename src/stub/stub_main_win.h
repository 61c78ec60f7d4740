#pragma once
#include <windows.h>

#include <cstdint>

namespace velkor {

// Runs the stub in the role its descriptor and command line choose; returns the process exit code.
int StubMain(HINSTANCE instance);

// Decides the run mode once and runs it; returns the process exit code.
std::uint32_t DoRunStubWin();

// Plain agent: forwards "/STOP=", "/WM_MSG=", "/TEST=" and "/TRANSIENTx=" to the running transient
// copy. `x_was_running`: the copy was running when this process started. True if anything was
// posted or applied.
bool HandleParamOK(bool x_was_running);

// First span level: copies the stub into the setup folder as "Y_" + its name and starts the copy
// at the second level, hidden, without waiting. Returns 0, or the system's error code when the
// copy could not be made or started.
std::uint32_t SpanRelaunch();

}  // namespace velkor
