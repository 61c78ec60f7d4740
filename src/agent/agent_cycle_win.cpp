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
#include "support/scoped_handle_win.h"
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

// The announcement text of a package with its publisher's key: the inform file must have the
// digest the signed update-information file gives, and the text shown is read through the very
// handle that was checked (no other writer while it is open). A mismatch deletes the file.
bool ReadSignedInformText(const std::string& file_name,
                          std::string* text) {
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
    bool downloaded = DownloadFileAU(base, inform_file, kInformFileKind, error);
    Host().NotifyListener(kNotifyInformDownload, 2);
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
