#pragma once
// Starting programs and waiting for them on the user-interface thread.
#include <windows.h>

#include <string>

#include "process/program_start.h"
#include "win/scoped_handle_win.h"

namespace velkor {

// Starts `program` with the command line `command_line` (which the program sees as it is); the
// program is named to the system explicitly, so blanks in its path cannot make the system start
// a different file. It runs in `current_folder` ("" = this process's current folder), with the
// process creation flags `flags` (such as CREATE_NO_WINDOW). Returns the owned process handle;
// not valid when the start failed (the system's error left in place).
ScopedHandle RunProgram(const std::string& program, const std::string& command_line, int show,
                        const std::string& current_folder = "", DWORD flags = 0);

// RunProgram for a program the signed-in user works with (the product the agent restarts): when
// this process runs with administrator rights, the program is started with the token of the
// user's shell instead, so it does not inherit those rights. Without a shell window to take the
// token from (another shell, or none running) it is started as RunProgram does, and the trace
// says so: the user is not left without the program. A process without administrator rights
// starts it as RunProgram does.
ScopedHandle RunProgramAsShellUser(const std::string& program, const std::string& command_line,
                                   int show);

// Starts a program the stub has just written (the engine, or a span package's copy of itself)
// through RunProgram. A start refused for a passing reason (the fresh file still held open by a
// scanner) is tried again, dispatching messages in between. Returns the owned process handle, or
// an invalid one with the system's error code, never 0, in *error.
ScopedHandle StartWrittenProgram(const std::string& program, const std::string& command_line,
                                 int show, DWORD* error);

// Waits, dispatching messages, until the process has ended.
void WaitForProcessExit(HANDLE process);

}  // namespace velkor
