#include "stub/setup_tick_win.h"

#include <string>

#include "package/own_file_win.h"
#include "package/trailer.h"
#include "setup/internet_setup_win.h"
#include "setup/setup_run.h"
#include "package/unpack.h"
#include "stub/main_window_win.h"
#include "stub/stub_state.h"
#include "win/files_win.h"
#include "win/switches_win.h"
#include "base/text.h"
#include "win/text_win.h"
#include "base/trace.h"

namespace velkor {

SetupRunRequest OwnSetupRequest() {
  const TGFileInfo& own = OwnDescriptor();
  SetOwnPackageSpans(own.SpanCd());
  SetupRunRequest request;
  request.folder = GetSetupFolder();
  request.switches = GetCommandTail();
  request.foreground = !(HasSwitch(kHideSwitch) || own.RunHidden());
  request.own_exe = ExePath();
  request.is_agent = Stub().ThisIs_AutoUpdateProg;
  // A setup file run by its user removes no shortcuts: only the agent's update cycle does.
  return request;
}

namespace {

// The own file, or the first volume named by "/SpanDiskFName1=" where the span relaunch put it:
// only a span launcher's copy at span level 2 takes it, and only when that volume carries the
// same package token. Any other package would otherwise run whatever package the switch names.
std::string PackageFileToRun(const TGFileInfo& own) {
  const std::string first_volume = GetSwitchValue(kSpanFirstVolumeSwitch);
  if (first_volume.empty()) return ExePath();
  if (GetSwitchInt("/SpanCdLvl=", 1) == 2 && own.SpanCd()) {
    const TGFileInfo volume(first_volume);
    if (volume.PackageToken(false) == own.PackageToken(false) || volume.SamePackageToken(own))
      return first_volume;
  }
  ViewerWriteLine(GetCurrentProcessId(), " ==== ", kSpanFirstVolumeSwitch, " ignored: ",
                  first_volume);
  return ExePath();
}

}  // namespace

std::uint32_t SetupTimerTick(HWND main_window) {
  KillTimer(main_window, kMainTimerId);
  const TGFileInfo& own = OwnDescriptor();
  SetupRunRequest request = OwnSetupRequest();
  const std::string agent_name = own.HasAgent() ? own.AgentExeName() : "";
  SetupOutcome outcome;
  if (GetSetupFolder().empty()) {
    // Without a new folder of our own nothing is unpacked or downloaded anywhere else.
    ViewerWriteLine(GetCurrentProcessId(), " ==== no setup folder could be created");
  } else if (own.InternetPackage()) {
    // Only the file-name part of the agent name counts, and only when it is a name the system
    // keeps as it is: the copy must land in the setup folder under the name it is looked for by.
    const std::string agent_file = FileNamePart(agent_name);
    if (!agent_file.empty() && !IsUnsafeName(agent_file)) {
      // Read through the handle held since start, never by name (see own_file_win.h).
      const std::string image = ReadOwnFile();
      const std::uint32_t end = static_cast<std::uint32_t>(ReadEndOffsetInImage(image));
      WriteStringToFile(GetSetupFolder() + "\\" + agent_file,
                        AgentCopyFromOwnImage(image, end), OwnFileDosDate());
    } else if (!agent_file.empty()) {
      ViewerWriteLine(GetCurrentProcessId(), " Unsafe AU-Agent name, not written: ", agent_file);
    }
    std::string url = own.SetupUrl();
    if (!own.AlwaysDownload() && FileExists(ExeDir(true) + own.SetupFileName()))
      url = ExeDir(false);
    outcome = DownloadInternetSetup(MainWindowDisplay(), own, request, url, own.SetupFileName());
  } else {
    request.package_file = PackageFileToRun(own);
    request.agent_name = agent_name;
    outcome = RunSetup(MainWindowDisplay(), request);
  }
  DeleteSetupFolder();
  PostQuitMessage(0);
  // The quit message may be taken by a nested pumping wait; end the loop either way.
  EndMessageLoop();
  return outcome.exit_code;
}

}  // namespace velkor
