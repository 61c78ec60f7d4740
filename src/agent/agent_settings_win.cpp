#include "agent/agent_settings_win.h"

#include "agent/agent_host_win.h"
#include "base/text.h"
#include "base/trace.h"
#include "package/update_info.h"
#include "win/files_win.h"
#include "win/ini_registry_win.h"
#include "win/system_info_win.h"
#include "win/text_win.h"

namespace velkor {

std::string ProfileIniFiles::ReadString(const std::string& file, const std::string& section,
                                        const std::string& key, const std::string& def) {
  return ReadIniString(file, section, key, def);
}

bool ProfileIniFiles::WriteString(const std::string& file, const std::string& section,
                                  const std::string& key, const std::string& value) {
  // A logoff or a crash can end the agent at any moment: the file it finds at its next start
  // is the one before or the one after the write, never a part of it.
  return WriteIniStringWhole(file, section, key, value);
}

std::string AgentFolder() { return FolderPart(ExePath()); }

std::string SetupStateFilePath() { return AgentFolder() + Host().Descriptor().OriginalFileName(); }

std::string InfoFilePath() { return AgentFolder() + Host().Descriptor().InfoFileName(); }

AgentSettings OwnAgentSettings() {
  static ProfileIniFiles profile;
  return AgentSettings(profile, AgentFilePaths{SetupStateFilePath(), InfoFilePath()},
                       ProcessOverrides(), TimeSeparator());
}

std::vector<std::string> OwnAgentFileNames() {
  const TGFileInfo& own = Host().Descriptor();
  std::vector<std::string> names =
      AgentOwnFileNames(own.AgentExeName(), own.OriginalFileName(), own.InfoFileName());
  // An agent running under a third name guards its own file and log as well.
  const std::string exe = ExePath();
  names.push_back(FileNamePart(exe));
  names.push_back(FileNamePart(TraceLogFileNameFor(exe)));
  // And the files its own writes leave for a moment: the full trace moved aside, the setup-state
  // file's replacement on its way.
  names.push_back(FileNamePart(TraceLogOldFileNameFor(TraceLogFileNameFor(exe))));
  names.push_back(own.OriginalFileName() + kReplacingSuffix);
  return names;
}

}  // namespace velkor
