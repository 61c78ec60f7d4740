/*
 * Tells by file name whether the running program is the plain agent or a transient copy, and
 * derives the copy's window class from the agent name.
 */
#include "agent/agent_role.h"

#include "base/text.h"
#include "package/update_info.h"

namespace velkor {

AgentRole ClassifyAgent(bool is_agent, const std::string& module_path,
                        const std::string& agent_exe_name) {
  AgentRole role;
  const std::string own_name = FileNamePart(module_path);
  role.plain = is_agent && SameTrimmedText(own_name, agent_exe_name);
  if (is_agent) {
    for (const std::string& name : TransientCopyNames(Trim(agent_exe_name)))
      role.transient = role.transient || SameTrimmedText(own_name, name);
  }
  // Filled even when is_agent is false, while both flags then stay false.
  role.x_window_class = ".AutoUpdate.X_" + FileTitlePart(agent_exe_name, true);
  return role;
}

}  // namespace velkor
