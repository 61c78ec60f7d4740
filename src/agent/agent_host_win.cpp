#include "agent/agent_host_win.h"

namespace velkor {

namespace {

// Stands in before the stub installs its host: no package, no window, nobody listening.
class NoHost final : public AgentHost, public NoSetupDisplay, public DownloadProgress {
 public:
  const TGFileInfo& Descriptor() override { return empty_; }
  bool IsAgent() override { return false; }
  bool TransientCopyWasRunning() override { return false; }
  HWND Window() override { return nullptr; }
  SetupDisplay& Display() override { return *this; }
  DownloadProgress& Progress() override { return *this; }
  void NotifyListener(WPARAM, LPARAM) override {}
  void EndMessageLoop() override {}

  void DownloadProgressProc(int, int, int, const std::string&, int, int) override {}

 private:
  const TGFileInfo empty_;
};

AgentHost* g_host = nullptr;

}  // namespace

void SetAgentHost(AgentHost& host) { g_host = &host; }

AgentHost& Host() {
  static NoHost none;
  return g_host != nullptr ? *g_host : none;
}

}  // namespace velkor
