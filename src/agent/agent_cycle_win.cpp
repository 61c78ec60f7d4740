#include "agent/agent_cycle_win.h"

#include <windows.h>

#include <string>

#include "agent/agent_download_win.h"
#include "agent/agent_host_win.h"
#include "agent/agent_messages.h"
#include "agent/agent_settings_win.h"
#include "agent/schedule.h"
#include "agent/update_cycle.h"
#include "base/dates.h"
#include "base/text.h"
#include "base/trace.h"
#include "machine/macros_win.h"
#include "package/token.h"
#include "package/update_info.h"
#include "process/process_win.h"
#include "process/program_start_win.h"
#include "setup/setup_run_win.h"
#include "ui/inform_dialog_win.h"
#include "ui/msg_box_win.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/system_info_win.h"
#include "win/text_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

// The announcement text: the body of the inform record beside the agent.
std::string InformText(const std::string& file_name) {
  const std::string path = AgentFolder() + FileNamePart(file_name);
  return SplitTokenRecord(ReadFileToString(path, kMaxAgentInfoFileSize)).body;
}

// The announcement text of a package with its publisher's key: the inform file must have the
// digest the signed update-information file gives, and the text shown is read through the very
// handle that was checked (no other writer while it is open). A mismatch deletes the file.
bool ReadSignedInformText(const std::string& file_name, std::string* text) {
  const std::string path = AgentFolder() + FileNamePart(file_name);
  bool ok = false;
  {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid() && CheckPublishedDigest(Host().Descriptor(), file.get(), kInformFileKind)) {
      std::string data(kMaxAgentInfoFileSize + 1, '\0');
      DWORD got = 0;
      LARGE_INTEGER start{};
      ok = SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) &&
           ReadFile(file.get(), data.data(), DWORD(data.size()), &got, nullptr) &&
           got <= kMaxAgentInfoFileSize;
      data.resize(ok ? got : 0);
      *text = SplitTokenRecord(data).body;
    }
  }
  if (!ok) {
    DeleteFileA(path.c_str());
    DebugTrace("ERROR: inform file not presented: " + path);
  }
  return ok;
}

bool PresentAnnouncement(const AgentSettings& settings, const std::string& text) {
  const AgentMsgBoxStyle font = settings.MsgBoxFont();
  InformDialogArgs args;
  args.owner = Host().Window();
  args.title = settings.AgentText("s34", "New Version");
  args.button_caption = settings.AgentText("s35", "Download");
  args.charset = font.charset;
  args.font_size = font.font_size;
  args.face_name = font.font_name;
  args.right_to_left = false;
  args.width = settings.AutoInformW();
  args.height = settings.AutoInformH();
  args.link = settings.DownloadURL_INFORM();
  args.text = text;
  return ShowInformDialog(args);
}

bool Interactive() { return ProcessAgentState().CycleMode == kCycleInteractiveRunning; }

// A question the user may decline, or with `force` a notice that can only be acknowledged;
// then the pause the cycle makes after it. False when declined.
bool AskOrNotify(const AgentSettings& settings, const std::string& message, bool force,
                 DWORD pause_ms) {
  const AgentMsgBoxStyle style = settings.MsgBox();
  bool go_on = true;
  if (force) {
    AttentionBox(2, message, style.attention_caption, 0, style.charset, style.buttons);
  } else {
    go_on = ConfirmBox(0, message, style.confirm_caption, 0, style.charset, style.buttons);
  }
  WaitPumping(pause_ms);
  return go_on;
}

// The question (or, with the force flag, the notice) before the download; false when declined.
bool AgreeToDownload(const AgentSettings& settings) {
  if (!settings.RequestConfirmationBeforeDownload() || Interactive()) return true;
  DownloadQuestionTexts texts;
  texts.s11 = settings.AgentText("s11", "");
  texts.s12 = settings.AgentText("s12", "");
  texts.s13 = settings.AgentText("s13", "");
  texts.s18 = settings.AgentText("s18", "");
  texts.s19 = settings.AgentText("s19", "");
  const bool force = settings.RequestConfirmationBeforeDownloadForce();
  const std::string message = DownloadQuestion(texts, settings.RequestConfirmationBeforeInstall(),
                                               force, settings.NewProgramName());
  return AskOrNotify(settings, message, force, 500);
}

// The question (or notice) before installing a downloaded update; false when declined.
bool AgreeToInstall(const AgentSettings& settings) {
  if (!settings.RequestConfirmationBeforeInstall() || Interactive()) return true;
  const bool force = settings.RequestConfirmationBeforeInstallForce();
  const std::string message =
      InstallQuestion(settings.AgentText("s14", ""), settings.AgentText("s20", ""), force,
                      settings.NewProgramName());
  return AskOrNotify(settings, message, force, 100);
}

// The running product, as the update-information file names it and the setup-state file's
// folders expand it, and whether it lies inside the installation.
struct Product {
  std::string path;  // NewSetup RunningProcess, expanded once for the whole cycle
  bool inside = false;
};

Product ProductOf(const AgentSettings& settings) {
  const std::string target = settings.TargetDir();
  const std::string shared = settings.SharedDir();
  const std::string auxiliary = settings.AuxiliaryDir();
  SetInstallFolders(target, shared, auxiliary);
  Product product;
  product.path = ExpandMacros(settings.RunningProcess(), "\\", true, true, true);
  product.inside = IsInsideFolders(product.path, {target, shared, auxiliary});
  return product;
}

// Stops the running product by the configured method and waits, without limit, until it has
// gone. True when it had been running and is gone now. A program outside the installation is
// left alone: only a forged update-information file names one.
bool ShutDownProduct(const AgentSettings& settings, const Product& product, DWORD pid) {
  const std::string& p = product.path;
  const bool was_running = product.inside && IsProcessRunning(p);
  DebugTrace("Shut Down Process() - START  (" + p + ")  Method: " + settings.ShutDownMethod());
  if (!product.inside) {
    DebugTrace("Shut Down Process() - refused, not inside the installation's folders: " + p);
  } else if (settings.ShutDownMethod() == kShutDownMessageBox) {
    const std::string message =
        ReplaceStr(settings.AgentText("s15", ""), kProgNamePlaceholder, FileNamePart(p));
    ViewerWriteLine("s1=", message, "<");
    const AgentMsgBoxStyle style = settings.MsgBox();
    while (IsProcessRunning(p))
      AttentionBox(0, message, style.attention_caption, 0, style.charset, style.buttons);
  }
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-8 ====");
  if (product.inside) {
    // Each comparison reads the method anew, as the file says at that moment.
    if (settings.ShutDownMethod() == kShutDownClose) PostCloseToProcess(p, true);
    if (settings.ShutDownMethod() == kShutDownQuit) PostQuitToProcess(p, true);
    if (settings.ShutDownMethod() == kShutDownTerminate) TerminateProcessByName(p, true);
    if (settings.ShutDownMethod() != kShutDownNone) WaitForProcessEnd(p, 0);
  }
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-9 ====");
  DebugTrace("Shut Down Process() - END");
  return was_running && !IsProcessRunning(p);
}

// Runs the checked setup file (held open by `held` until the run has read it) with the engine
// switch naming the update-information file; true when the installation went through. The
// setup folder is removed afterwards, and only when this process made it.
bool RunUpdateSetup(const AgentSettings& settings, const std::string& setup_file, DWORD pid) {
  ProcessAgentState().AgentState = kAgentInstalling;
  Host().NotifyListener(kNotifySetupRun, kNotifyBegin);
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-10 ====");
  SetupRunRequest request;
  request.folder = GetSetupFolder();
  request.package_file = setup_file;
  request.agent_name = Host().Descriptor().AgentExeName();
  request.switches = OriginalInfoFileSwitch(InfoFilePath());
  request.foreground = !settings.BackgroundUpdate();
  request.own_exe = ExePath();
  request.is_agent = Host().IsAgent();
  request.agent_update = true;
  request.state_file = SetupStateFilePath();
  request.info_file = InfoFilePath();
  const SetupOutcome outcome = RunSetup(Host().Display(), request);
  RemoveOwnSetupFolder();
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-11 ====");
  Host().NotifyListener(kNotifySetupRun, kNotifyEnd);
  return outcome.completed;
}

// The final message and the restart of the product.
void FinishUpdate(const AgentSettings& settings, bool installed, bool restart,
                  const Product& product, DWORD pid) {
  bool answer = true;
  if (installed && (settings.InformFinish() || Interactive())) {
    const std::string message =
        FinalMessage(settings.AgentText("s16", ""), settings.AgentText("s17", ""), restart,
                     settings.NewProgramName());
    const AgentMsgBoxStyle style = settings.MsgBox();
    if (restart) {
      answer = ConfirmBox(1, message, style.confirm_caption, 0, style.charset, style.buttons);
    } else {
      AttentionBox(1, message, style.attention_caption, 0, style.charset, style.buttons);
    }
  }
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-12 ====");
  ViewerWriteLine(pid, BoolToText(restart), " ", BoolToText(answer), " >", product.path, "<");
  if (!restart || !answer || !product.inside) return;
  // The product is named to the system explicitly: a blank in its folder's name must not make
  // the system start another program found by cutting the line there. It sees its command line
  // as the file wrote it, and runs as the signed-in user, without the agent's rights.
  const ScopedHandle started =
      RunProgramAsShellUser(ProgramPathOf(product.path), product.path, SW_SHOW);
  if (!started.valid())
    DebugTrace("ERROR: " + product.path + " not started (" + SystemErrorText(GetLastError()) + ")");
}

// Steps from the question before the download to the restart; true when the installation went
// through.
bool UpdateCycle(const AgentSettings& settings, DWORD pid) {
  if (!AgreeToDownload(settings)) return false;
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-6 ====");
  ProcessAgentState().AgentState = kAgentDownloadingFile;
  Host().NotifyListener(kNotifyUpdateDownload, kNotifyBegin);
  // One name for the download, the check, the run and the deletion: the file-name part, which
  // the download validates, in the agent folder.
  const std::string file_name = FileNamePart(settings.NameOfUpdateFile());
  const std::string setup_file = AgentFolder() + file_name;
  std::string error;
  ScopedHandle held;
  const bool downloaded =
      DownloadListedFile(settings.DownloadURL_UPDATE(), file_name, kUpdateFileKind, error, &held);
  Host().NotifyListener(kNotifyUpdateDownload, kNotifyEnd);
  if (!downloaded || !AgreeToInstall(settings)) return false;

  ViewerWriteLine(pid, " ==== PerformAutoUpdate-7 ====");
  if (StopRequestPending(ProcessAgentState())) {
    // Someone asked the agent to stop; an update now would stop the product and leave it to an
    // agent that is gone. The quit a one-shot check asked for itself is no such stop: that
    // check installs and only skips the relaunch.
    DebugTrace("PerformAutoUpdate() - stop pending, update abandoned");
    held.reset();
    DeleteFileA(setup_file.c_str());
    return false;
  }
  const Product product = ProductOf(settings);
  const bool stopped = ShutDownProduct(settings, product, pid);
  const bool restart = settings.RestartProcess() && stopped;

  const bool installed = RunUpdateSetup(settings, setup_file, pid);
  if (installed) settings.SetVersionOriginal(settings.VersionNew());
  held.reset();
  DeleteFileA(setup_file.c_str());
  FinishUpdate(settings, installed, restart, product, pid);
  return installed;
}

}  // namespace

bool PerformAutoUpdate() {
  const DWORD pid = GetCurrentProcessId();
  DebugTrace("PerformAutoUpdate() - START");
  bool result = false;
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-4 ====");
  const AgentSettings settings = OwnAgentSettings();
  if (!settings.DownloadURL_UPDATE().empty() && !settings.NameOfUpdateFile().empty()) {
    ViewerWriteLine(pid, " ==== PerformAutoUpdate-5 ====");
    result = UpdateCycle(settings, pid);
  }
  ViewerWriteLine(pid, " ==== PerformAutoUpdate-13 ====");
  DebugTrace("PerformAutoUpdate() - END    Result=" + BoolToText(result));
  return result;
}

bool PerformAutoInform() {
  const DWORD pid = GetCurrentProcessId();
  DebugTrace("PerformAutoInform() - START ");
  ViewerWriteLine(pid, " ==== PerformAutoInform-1 ====");
  bool presented = false;
  const AgentSettings settings = OwnAgentSettings();
  const std::string base = settings.DownloadURL_UPDATE();
  const std::string inform_file = settings.NameOfInformFile();
  if (!base.empty() && !inform_file.empty()) {
    ViewerWriteLine(pid, " ==== PerformAutoInform-2 ====");
    ProcessAgentState().AgentState = kAgentDownloadingFile;
    Host().NotifyListener(kNotifyInformDownload, kNotifyBegin);
    std::string error;
    bool downloaded = DownloadListedFile(base, inform_file, kInformFileKind, error);
    Host().NotifyListener(kNotifyInformDownload, kNotifyEnd);
    std::string text;
    if (downloaded && Host().Descriptor().HasPublisherKey()) {
      downloaded = ReadSignedInformText(inform_file, &text);
    } else if (downloaded) {
      text = InformText(inform_file);
    }
    if (downloaded) {
      ViewerWriteLine(pid, " ==== PerformAutoInform-3 ====");
      presented = PresentAnnouncement(settings, text);
      if (presented) settings.SetVersionOriginal(settings.VersionNew());
      ViewerWriteLine(pid, " ==== PerformAutoInform-4 ====");
    }
  }
  DebugTrace("PerformAutoInform() - END " + BoolToText(presented));
  return presented;
}

}  // namespace velkor
