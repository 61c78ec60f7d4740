#include "stub/stub_main_win.h"

#include "stub/agent_main_window_win.h"

#include <memory>
#include <string>
#include <vector>

#include "agent/agent_overrides.h"
#include "agent/agent_probe_win.h"
#include "agent/transient_agent_win.h"
#include "base/text.h"
#include "base/trace.h"
#include "package/language_win.h"
#include "package/own_file_win.h"
#include "package/update_info.h"
#include "process/process_win.h"
#include "process/program_start_win.h"
#include "process/self_delete_win.h"
#include "setup/setup_run_win.h"
#include "stub/main_window_win.h"
#include "stub/run_mode.h"
#include "stub/stub_state.h"
#include "ui/msg_box_win.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/switches_win.h"
#include "win/text_win.h"
#include "win/trace_win.h"

namespace velkor {

namespace {

const char* TrueFalse(bool value) { return value ? "TRUE" : "FALSE"; }

bool TopLevelWindowOfClassExists(const std::string& class_name) {
  return FindWindowA(class_name.c_str(), nullptr) != nullptr;
}

// Whether another process started from one of `programs` has a top-level window of `class_name`.
// Anyone can make a window of an agent's class (another product's agent of the same file name, or a
// program squatting on it to keep the agent from running): a window of another program is not
// counted, and the trace says so.
bool AgentWindowOfProgramExists(const std::string& class_name,
                                const std::vector<std::string>& programs) {
  bool foreign = false;
  for (HWND w = FindWindowExA(nullptr, nullptr, class_name.c_str(), nullptr); w != nullptr;
       w = FindWindowExA(nullptr, w, class_name.c_str(), nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == GetCurrentProcessId()) continue;
    for (const std::string& program : programs)
      if (ProcessRunsProgram(owner, program)) return true;
    foreign = true;
  }
  if (foreign)
    DebugTrace("A window of class " + class_name + " belongs to another program than " +
               programs.front() + ": not counted");
  return false;
}

// The paths the transient copy of the agent `agent_exe_name` in `folder` may run from.
std::vector<std::string> TransientCopyPaths(const std::string& folder,
                                            const std::string& agent_exe_name) {
  std::vector<std::string> paths;
  for (const std::string& name : TransientCopyNames(agent_exe_name)) paths.push_back(folder + name);
  return paths;
}

// The path a transient copy runs from; the usual "X_" name when none runs.
std::string RunningTransientCopy(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (FindProcessId(path, true) != 0) return path;
  return paths.front();
}

// Posts a forwarded request to the transient copy at `target`: to its own window (class
// `class_name`) in that process. While the copy shows a box, the box is a top-level window of
// the same process that looks more like a main window than the hidden agent window; a request
// posted there would be lost, and a "/STOP=" would not stop an update the box asks about. When
// no such window is found, the process's main window as the finder chooses it.
void PostToTransientCopy(const std::string& target, const std::string& class_name, UINT message,
                         WPARAM wparam, LPARAM lparam) {
  const DWORD pid = FindProcessId(target, true);
  if (pid == 0) return;
  for (HWND w = FindWindowExA(nullptr, nullptr, class_name.c_str(), nullptr); w != nullptr;
       w = FindWindowExA(nullptr, w, class_name.c_str(), nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) {
      PostMessageA(w, message, wparam, lparam);
      return;
    }
  }
  PostProcessMessage(target, true, message, wparam, lparam);
}

}  // namespace

int StubMain(HINSTANCE) {
  // The own file is opened before anything else and read only through this handle from here on:
  // while the program runs nobody can rename, replace or change it (see own_file_win.h).
  const std::string own_path = ExePath();
  const ScopedOwnFile own_file(own_path);
  InitDebugOutputs();
  const DWORD pid = GetCurrentProcessId();
  const std::string command_line = GetCommandLineA();
  ViewerWriteLine(pid, " ==== STUB START ====> ", command_line, "<");
  StubState& stub = Stub();
  // Texts are chosen by the language the thread had when the process started.
  ReadSystemLocaleFromThread();

  if (!own_file.opened())
    ViewerWriteLine(pid, " ==== own file not readable without sharing, no package: ", own_path);
  stub.own_descriptor = std::make_unique<TGFileInfo>(ReadPackageDescriptor(own_path));
  stub.ThisIs_AutoUpdateProg = stub.own_descriptor->ThisIs_AutoUpdateProg();
  // A setup run shows its window and boxes, so their libraries are loaded up front. The agent
  // idles hidden for days: a box or an information dialog it shows loads and keeps what it
  // needs when it first appears.
  if (!stub.ThisIs_AutoUpdateProg) PreloadUiLibraries();
  stub.TracingEnabled = stub.ThisIs_AutoUpdateProg && stub.own_descriptor->TraceLog();
  const AgentRole role =
      ClassifyAgent(stub.ThisIs_AutoUpdateProg, own_path, stub.own_descriptor->AgentExeName());
  stub.ThisIs_Plain_AutoUpdate_Exe = role.plain;
  stub.ThisIs_X_AutoUpdate_Exe = role.transient;
  InstallAgentHost();
  SetTracingEnabled(stub.TracingEnabled);
  // Plain agent and transient copy share one log, whichever name the copy runs under; the
  // indent tells their lines apart.
  if (stub.ThisIs_X_AutoUpdate_Exe) {
    SetTraceIndent(" X ");
    SetTraceLogProgram(FolderPart(own_path) + "X_" + Trim(stub.own_descriptor->AgentExeName()));
  }
  DebugTrace("");
  DebugTrace("");
  DebugTrace("=== START === " + own_path);
  DebugTrace("CommandLine=" + command_line);
  ViewerWriteLine(pid, " ==== ThisIs_AutoUpdateProg=", TrueFalse(stub.ThisIs_AutoUpdateProg));

  const std::uint32_t exit_code = DoRunStubWin();

  stub.own_descriptor.reset();
  ViewerWriteLine(pid, " ==== STUB END ====> ", command_line, "<");
  ViewerWriteLine("");
  DebugTrace("=== EXIT === " + own_path);
  DebugTrace("");
  return static_cast<int>(exit_code);
}

std::uint32_t DoRunStubWin() {
  DebugTrace("DoRunStubWin() --- Start");
  StubState& stub = Stub();
  const std::string own_path = ExePath();
  stub.WindowClassName = MainWindowClassName(stub.ThisIs_AutoUpdateProg, own_path);
  const AgentRole role =
      ClassifyAgent(stub.ThisIs_AutoUpdateProg, own_path, OwnDescriptor().AgentExeName());
  const std::vector<std::string> copies =
      TransientCopyPaths(FolderPart(own_path), FileNamePart(own_path));
  stub.X_ExeIsRunning = AgentWindowOfProgramExists(role.x_window_class, copies);
  DebugTrace(std::string("X_ExeIsRunning=") + TrueFalse(stub.X_ExeIsRunning));
  DebugTrace(std::string("ThisIs_Plain_AutoUpdate_Exe=") +
             TrueFalse(stub.ThisIs_Plain_AutoUpdate_Exe));
  DebugTrace(std::string("ThisIs_X_AutoUpdate_Exe=") + TrueFalse(stub.ThisIs_X_AutoUpdate_Exe));

  RunModeFacts facts;
  // A transient copy counts the copies under its other names as itself.
  const std::vector<std::string> own_programs =
      stub.ThisIs_X_AutoUpdate_Exe
          ? TransientCopyPaths(FolderPart(own_path), Trim(OwnDescriptor().AgentExeName()))
          : std::vector<std::string>{own_path};
  facts.window_class_exists = stub.ThisIs_AutoUpdateProg
                                  ? AgentWindowOfProgramExists(stub.WindowClassName, own_programs)
                                  : TopLevelWindowOfClassExists(stub.WindowClassName);
  facts.plain_agent_exe = stub.ThisIs_Plain_AutoUpdate_Exe;
  facts.x_agent_exe = stub.ThisIs_X_AutoUpdate_Exe;
  facts.span_cd = OwnDescriptor().SpanCd();
  facts.span_level = GetSwitchInt("/SpanCdLvl=", 1);

  std::uint32_t exit_code = 0;
  switch (ChooseRunMode(facts)) {
    case RunMode::kAlreadyRunning:
      break;
    case RunMode::kPlainAgent:
      CreateAndRun_X_Exe();
      break;
    case RunMode::kTransientAgent:
      DebugTrace("CheckTestMode");
      CheckTestMode(true);
      ApplyTransientOverrides();
      DebugTrace("WinMain");
      exit_code = RunMainWindow();
      DebugTrace("DeleteMySelf");
      DeleteMySelf(false);
      break;
    case RunMode::kSpanRelaunch:
      exit_code = SpanRelaunch();
      break;
    case RunMode::kMainLoop:
      exit_code = RunMainWindow();
      if (DeleteSelfAfterMainLoop(GetSwitchInt("/SpanCdLvl=", 1))) DeleteMySelf(true);
      break;
  }
  // A plain agent forwards its commands whether or not its copy was already running.
  if (stub.ThisIs_Plain_AutoUpdate_Exe) HandleParamOK(stub.X_ExeIsRunning);
  DebugTrace("DoRunStubWin() --- End");
  return exit_code;
}

bool HandleParamOK(bool x_was_running) {
  DebugTrace("HandleParamOK() --- Start");
  const std::string own_path = ExePath();
  // Requests go to the copy that runs, under whichever of its names.
  const std::string target =
      RunningTransientCopy(TransientCopyPaths(FolderPart(own_path), FileNamePart(own_path)));
  ParamSwitches switches;
  switches.stop = GetSwitchInt("/STOP=", -1);
  switches.wm_msg = GetSwitchValue("/WM_MSG=");
  switches.test = GetSwitchInt("/TEST=", -1);
  switches.transient = GetSwitchValue("/TRANSIENTx=");
  const ParamPlan plan = PlanHandleParam(switches, target, FileExists(target), x_was_running);
  const std::string copy_class =
      ClassifyAgent(true, own_path, OwnDescriptor().AgentExeName()).x_window_class;
  for (const ProcessPost& post : plan.posts) {
    if (!post.trace.empty()) DebugTrace(post.trace);
    // A post that finds no window of the copy fails silently, as the forwarding always has.
    PostToTransientCopy(target, copy_class, post.message, static_cast<WPARAM>(post.wparam),
                        static_cast<LPARAM>(post.lparam));
  }
  if (!plan.overrides.empty()) OverridesFromList(plan.overrides, &ProcessOverrides());
  DebugTrace("HandleParamOK() --- End");
  return !plan.posts.empty();
}

std::uint32_t SpanRelaunch() {
  const std::string own_path = ExePath();
  const std::string folder = GetSetupFolder();
  if (folder.empty()) return 0;
  const std::string copy = folder + "\\Y_" + FileNamePart(own_path);
  DWORD error = 0;
  // The copy is written from the own file's handle, not copied by name.
  if (CopyOwnFileTo(copy, &error)) {
    const std::string line = copy + " " + SpanRelaunchArguments(GetCommandTail(), own_path);
    // The copy is named to the system explicitly: a blank in the setup folder's path must not
    // let the system start some other program found by splitting the line.
    const ScopedHandle process = StartWrittenProgram(copy, line, SW_HIDE, &error);
    if (process.valid()) return 0;
  }
  // The user started the setup and nothing would happen: say why, leave no partial copy behind
  // and end with the system's error code, not with a success.
  ProgramStartErrorBox(OwnDescriptor(), copy, error);
  DeleteSetupFolder();
  return error;
}

}  // namespace velkor
