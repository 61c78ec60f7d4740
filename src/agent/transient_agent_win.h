#pragma once
// The agent's two launchers: the plain agent starting its transient "X_" copy, and the transient
// agent relaunching the plain one after an update.
namespace velkor {

// Copies the plain agent to "X_" + its name beside it and starts the copy (see
// TransientArguments), unless a transient agent already runs ("/_ZZ=99" starts one anyway).
// A copy that cannot be written (a stale "X_" still running) is traced and not started. With
// requests on the command line it waits up to 3 s for the copy's window, so the requests that
// are forwarded next reach it.
void CreateAndRun_X_Exe();

// Starts the plain agent anew with the override list and closes this transient agent, unless a
// stop countdown (0 or more) is pending.
void ReStartAutoUpdateExe();

}  // namespace velkor
