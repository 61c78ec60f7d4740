#pragma once
// The main window's timer work in a setup package: the one setup run of the process.
#include <windows.h>

#include <cstdint>

#include "setup/setup_run_win.h"

namespace velkor {

// The request for a setup run of the stub's own package, from its descriptor and command line;
// its package file is left for the caller.
SetupRunRequest OwnSetupRequest();

// The WM_TIMER handler of a setup package: stops the timer, runs the setup (unpacking the own
// package, or downloading an internet package's setup file first), removes the setup folder and
// ends the message loop. Returns the exit code of the process: the setup run's.
std::uint32_t SetupTimerTick(HWND main_window);

}  // namespace velkor
