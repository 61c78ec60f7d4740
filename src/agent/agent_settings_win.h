#pragma once
// The running agent's settings: the profile functions on the files beside the program, named by
// the agent's own descriptor, with this process's override table.
#include <string>
#include <vector>

#include "agent/agent_settings.h"

namespace velkor {

// IniFiles through GetPrivateProfileStringA; writes replace the file whole (WriteIniStringWhole).
class ProfileIniFiles : public IniFiles {
 public:
  std::string ReadString(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& def) override;
  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) override;
};

// The folder of the running program with its trailing backslash.
std::string AgentFolder();
// Agent folder + the descriptor's OriginalFileName, computed anew on every call.
std::string SetupStateFilePath();
// Agent folder + the descriptor's InfoFileName, computed anew on every call.
std::string InfoFilePath();

// Settings of the running agent; every read goes to the files.
AgentSettings OwnAgentSettings();

// The file names no download of this agent may touch (see AgentOwnFileNames).
std::vector<std::string> OwnAgentFileNames();

}  // namespace velkor
