#include "agent/agent_cycle_win.h"

#include <windows.h>

#include <string>

#include "agent/agent_download_win.h"
#include "agent/agent_host_win.h"
#include "agent/agent_settings_win.h"
#include "agent/download_rules.h"
#include "agent/schedule.h"
#include "package/token.h"
#include "support/files_win.h"
#include "support/sysinfo.h"
#include "support/text.h"
#include "support/trace.h"
#include "ui/inform_dialog_win.h"

namespace velkor {

namespace {

constexpr WPARAM kNotifyInformDownload = 41;

// The announcement text: the body of the inform record beside the agent.
std::string InformText(const std::string& file_name) {
  const std::string path = AgentFolder() + FileNamePart(file_name);
  return SplitTokenRecord(ReadFileToString(path, kMaxAgentInfoFileSize)).body;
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

}  // namespace

bool PerformAutoUpdate() {
  DebugTrace("PerformAutoUpdate() - not available in this build");
  return false;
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
    Host().NotifyListener(kNotifyInformDownload, 1);
    std::string error;
    const bool downloaded = DownloadFileAU(base, inform_file, kInformFileKind, error);
    Host().NotifyListener(kNotifyInformDownload, 2);
    if (downloaded) {
      ViewerWriteLine(pid, " ==== PerformAutoInform-3 ====");
      presented = PresentAnnouncement(settings, InformText(inform_file));
      if (presented) settings.SetVersionOriginal(settings.VersionNew());
      ViewerWriteLine(pid, " ==== PerformAutoInform-4 ====");
    }
  }
  DebugTrace("PerformAutoInform() - END " + BoolToText(presented));
  return presented;
}

}  // namespace velkor
