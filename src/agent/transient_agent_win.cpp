#include "agent/transient_agent_win.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "agent/agent_host_win.h"
#include "agent/agent_overrides.h"
#include "agent/agent_role.h"
#include "agent/agent_settings_win.h"
#include "agent/schedule.h"
#include "agent/transient_launch.h"
#include "base/text.h"
#include "base/trace.h"
#include "package/own_file_win.h"
#include "package/update_info.h"
#include "process/process_win.h"
#include "process/program_start_win.h"
#include "win/scoped_handle_win.h"
#include "win/switches_win.h"
#include "win/system_info_win.h"
#include "win/text_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

// A busy machine can take seconds to start a program: the wait ends with the copy's window or
// with the copy's end, and this limit only bounds a copy that hangs before its window exists.
constexpr DWORD kCopyWindowWaitMs = 60000;
constexpr DWORD kCopyWindowPollMs = 100;

// Whether `process` has a top-level window of `class_name`; a window of that class made by
// another program does not count.
bool ProcessHasWindowOfClass(const std::string& class_name, HANDLE process) {
  const DWORD pid = GetProcessId(process);
  for (HWND w = FindWindowExA(nullptr, nullptr, class_name.c_str(), nullptr); w != nullptr;
       w = FindWindowExA(nullptr, w, class_name.c_str(), nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return true;
  }
  return false;
}

// Waits, dispatching messages, until `process` has a window of `class_name`, has ended, or the
// time is up.
void WaitForWindowOfClass(const std::string& class_name, HANDLE process, DWORD limit_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    WaitPumping(kCopyWindowPollMs);
    if (ProcessHasWindowOfClass(class_name, process)) return;
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return;
    if (GetTickCount() - start > limit_ms) return;
  }
}

// The file the transient copy starts from; an empty path when none may start. `hold` keeps a
// file another program holds open from being changed until the copy has started.
struct TransientFile {
  std::string path;
  ScopedHandle hold;
};

// Makes the file the transient copy starts from.
// A copy that still runs from one of the names goes on alone. Otherwise the first name that
// can be written takes a fresh copy; a name another program holds open (a scanner, or a user's
// program bent on keeping the agent from running) is started as it is when its bytes are this
// program's, and passed over for the next spare when they are not.
TransientFile WriteTransientCopy(const std::string& folder, const std::string& own_name) {
  const std::vector<std::string> names = TransientCopyNames(own_name);
  for (const std::string& name : names) {
    if (FindProcessId(folder + name, true) != 0) {
      DebugTrace("ERROR: X_ File not written (a transient agent still runs from " + name +
                 "), not started");
      return {};
    }
  }
  for (const std::string& name : names) {
    const std::string copy = folder + name;
    DWORD copy_error = 0;
    const bool copied = CopyOwnFileTo(copy, &copy_error);
    DebugTrace("Create X_ File " + (name == names.front() ? std::string() : name));
    if (copied) return {copy, {}};
    ScopedHandle same = HoldIfSameAsOwnFile(copy);
    if (same.valid()) {
      DebugTrace("X_ File held open by another program (" + SystemErrorText(copy_error) +
                 "), started as it is: its bytes are this program's");
      return {copy, std::move(same)};
    }
    DebugTrace("ERROR: X_ File not written (" + SystemErrorText(copy_error) + "): " + name +
               " is held open by another program");
  }
  DebugTrace("ERROR: X_ File not written under any of its names, not started");
  return {};
}

}  // namespace

void CreateAndRun_X_Exe() {
  DebugTrace("CreateAndRun_X_Exe() --- Start");
  const DWORD pid = GetCurrentProcessId();
  const std::string zz = GetSwitchValue("/_ZZ=");
  ViewerWriteLine(pid, " CreateAndRun_X_Exe-1 ", zz);
  const std::string own_path = ExePath();
  const std::string own_name = FileNamePart(own_path);
  const std::string agent_name = Host().Descriptor().AgentExeName();
  if (Host().IsAgent() && !(Host().TransientCopyWasRunning() && zz != "99") &&
      SameTrimmedText(own_name, agent_name)) {
    ViewerWriteLine(pid, " CreateAndRun_X_Exe-2");
    const std::int64_t wait = GetSwitchInt("/WAIT=", 0);
    DebugTrace("Wait " + std::to_string(static_cast<std::int32_t>(wait)) + " SEC");
    const std::uint32_t wait_ms = WaitMilliseconds(wait);
    if (wait_ms > 0) WaitPumping(wait_ms);
    TransientFile file = WriteTransientCopy(AgentFolder(), own_name);
    const std::string& copy = file.path;
    if (!copy.empty()) {
      const std::string arguments =
          TransientArguments(GetSwitchValue("/TRANSIENT="), GetSwitchValue("/DELAY="));
      DebugTrace("WinExec: " + copy + arguments);
      DWORD start_error = 0;
      const ScopedHandle process(
          StartWrittenProgram(copy, copy + arguments, SW_HIDE, &start_error));
      file.hold.Close();  // the system has mapped the program: it may change hands now
      if (!process.valid()) {
        DebugTrace("ERROR: X_ File not started (" + SystemErrorText(start_error) + ")");
      } else if (!GetCommandTail().empty()) {
        // The requests forwarded next go to the copy's window: wait for the window, not just
        // the process, or a forwarded "/TEST=" is lost.
        WaitForWindowOfClass(ClassifyAgent(true, own_path, agent_name).x_window_class,
                             process.get(), kCopyWindowWaitMs);
      }
    }
  }
  DebugTrace("CreateAndRun_X_Exe() --- End");
}

void ReStartAutoUpdateExe() {
  DebugTrace(".. ReStartAutoUpdateExe() - Start");
  // Any running countdown, 0 included, keeps the agent from relaunching: it was told to quit,
  // or it ran a one-shot check and quits after it.
  if (!QuitPending(ProcessAgentState())) {
    const std::string line = RestartCommandLine(AgentFolder(), Host().Descriptor().AgentExeName(),
                                                OverridesToList(ProcessOverrides()));
    DebugTrace(".. WinExec - " + line);
    const std::string program = AgentFolder() + Host().Descriptor().AgentExeName();
    // Named to the system explicitly: a blank in the agent folder's name must not make the
    // system start another program found by cutting the line there.
    DWORD error = 0;
    const ScopedHandle process(StartWrittenProgram(program, line, SW_HIDE, &error));
    if (!process.valid()) {
      // Nobody would take over: this agent goes on rather than leave the product without one.
      DebugTrace(".. not started (" + SystemErrorText(error) + "), this agent goes on");
    } else {
      WaitPumping(1000);
      DebugTrace(".. PostMessage(WM_DESTROY)");
      PostMessageA(Host().Window(), WM_DESTROY, 0, 0);
    }
  }
  DebugTrace(".. ReStartAutoUpdateExe() - End");
}

}  // namespace velkor
