#include "stub/setup_tick_win.h"

#include <string>

#include "package/trailer.h"
#include "setup/internet_setup_win.h"
#include "setup/setup_run.h"
#include "stub/main_window_win.h"
#include "stub/stub_state.h"
#include "support/files_win.h"
#include "support/switches_win.h"
#include "support/text_win.h"

namespace velkor {

SetupRunRequest OwnSetupRequest() {
  const TGFileInfo& own = OwnDescriptor();
  SetupRunRequest request;
  request.folder = GetSetupFolder();
  request.switches = GetCommandTail();
  request.foreground = !(HasSwitch(kHideSwitch) || own.RunHidden());
  request.own_exe = ExePath();
  request.is_agent = Stub().ThisIs_AutoUpdateProg;
  const std::string own_folder = ExeDir(true);
  request.state_file = own_folder + own.OriginalFileName();
  request.info_file = own_folder + own.InfoFileName();
  return request;
}

std::uint32_t SetupTimerTick(HWND main_window) {
  KillTimer(main_window, kMainTimerId);
  const TGFileInfo& own = OwnDescriptor();
  SetupRunRequest request = OwnSetupRequest();
  const std::string agent_name = own.HasAgent() ? own.AgentExeName() : "";
  SetupOutcome outcome;
  if (own.InternetPackage()) {
    if (!agent_name.empty()) {
      const std::string own_path = ExePath();
      const std::string image = ReadFileToString(own_path);
      const std::uint32_t end = static_cast<std::uint32_t>(ReadEndOffsetInImage(image));
      WriteStringToFile(GetSetupFolder() + "\\" + agent_name,
                        AgentCopyFromOwnImage(image, end), LastWriteDosDate(own_path));
    }
    std::string url = own.SetupUrl();
    if (!own.AlwaysDownload() && FileExists(ExeDir(true) + own.SetupFileName()))
      url = ExeDir(false);
    outcome = DownloadInternetSetup(MainWindowDisplay(), own, request, url, own.SetupFileName());
  } else {
    request.package_file = ExePath();
    const std::string first_volume = GetSwitchValue(kSpanFirstVolumeSwitch);
    if (!first_volume.empty()) request.package_file = first_volume;
    request.agent_name = agent_name;
    outcome = RunSetup(MainWindowDisplay(), request);
  }
  DeleteFolderTree(GetSetupFolder(), false);
  PostQuitMessage(0);
  // The quit message may be taken by a nested pumping wait; end the loop either way.
  EndMessageLoop();
  return outcome.exit_code;
}

}  // namespace velkor
