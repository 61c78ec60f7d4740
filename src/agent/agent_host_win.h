#pragma once
// What the agent needs of the program it runs in: the package descriptor of its own file, the
// facts of start-up and the main window (its display, its bars, the listener and the loop). The
// stub installs its implementation at start; the agent reads nothing of the stub directly.
#include <windows.h>

#include "net/http_win.h"
#include "package/file_info.h"
#include "setup/setup_display_win.h"

namespace velkor {

class AgentHost {
 public:
  // The descriptor of the running program's own file.
  virtual const TGFileInfo& Descriptor() = 0;
  // The own descriptor marks this program as an agent.
  virtual bool IsAgent() = 0;
  // A transient copy's window was found at start-up.
  virtual bool TransientCopyWasRunning() = 0;
  // The main window: shown while downloads run, owner of what the agent shows, and the window
  // that ends the transient agent when destroyed; nullptr when there is none.
  virtual HWND Window() = 0;
  // The main window's status line and bars.
  virtual SetupDisplay& Display() = 0;
  // The progress procedure of the main window's bars.
  virtual DownloadProgress& Progress() = 0;
  // Posts a listener notification when a listener registered.
  virtual void NotifyListener(WPARAM code, LPARAM value) = 0;
  // Ends the main loop after the message being handled.
  virtual void EndMessageLoop() = 0;

 protected:
  ~AgentHost() = default;
};

// Installs the host for the rest of the process; it must outlive every agent call.
void SetAgentHost(AgentHost& host);
// The installed host; one without a package, window or listener until SetAgentHost.
AgentHost& Host();

}  // namespace velkor
