#include "agent/agent_cycle_win.h"

#include "support/trace.h"

namespace velkor {

bool PerformAutoUpdate() {
  DebugTrace("PerformAutoUpdate() - not available in this build");
  return false;
}

void PerformAutoInform() { DebugTrace("PerformAutoInform() - not available in this build"); }

}  // namespace velkor
