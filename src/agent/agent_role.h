#pragma once
// Which agent program a file is: the plain agent or its transient copy, and the window class the
// copy is recognised by.
#include <string>

namespace velkor {

struct AgentRole {
  bool plain = false;          // own file name equals AgentExeName
  bool transient = false;      // own file name is one of TransientCopyNames(AgentExeName)
  std::string x_window_class;  // class of the transient copy's window
};
// Names are compared trimmed and ignoring ASCII case; neither predicate holds unless `is_agent`.
AgentRole ClassifyAgent(bool is_agent, const std::string& module_path,
                        const std::string& agent_exe_name);

}  // namespace velkor
