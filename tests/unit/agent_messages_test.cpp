#include "agent/agent_messages.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Other programs send and receive these numbers as they stand: products steer their agent with
// them and listeners wait for them. Every other test names them through the header, so this table
// is what notices when one of them is changed there.
TEST(AgentMessages, NumbersOtherProgramsUseStayAsPublished) {
  struct Case {
    const char* name;
    long long value;
    long long published;
  } const cases[] = {
      {"wm_ShutDown", wm_ShutDown, 1123},
      {"wm_LocalMsg", wm_LocalMsg, 1124},
      {"wm_AgentMsg", wm_AgentMsg, 1125},
      {"version original", kAgentGetVersionOriginal, 4},
      {"version new", kAgentGetVersionNew, 5},
      {"agent state", kAgentGetState, 7},
      {"get probe interval", kAgentGetProbeInterval, 8},
      {"get re-ask interval", kAgentGetReAskInterval, 9},
      {"get probe last", kAgentGetProbeLast, 10},
      {"get re-ask last", kAgentGetReAskLast, 11},
      {"set probe interval", kAgentSetProbeInterval, 12},
      {"set re-ask interval", kAgentSetReAskInterval, 13},
      {"set probe last", kAgentSetProbeLast, 14},
      {"set re-ask last", kAgentSetReAskLast, 15},
      {"first override", kAgentSetOverrideFirst, 20},
      {"last override", kAgentSetOverrideLast, 25},
      {"stop countdown", kAgentStopCountdown, 30},
      {"update cycle", kAgentPerformUpdateCycle, 31},
      {"information only", kAgentDownloadInfoOnly, 32},
      {"cycle unattended", kCycleUnattended, 1},
      {"cycle interactive", kCycleInteractive, 2},
      {"quit after a check", kShutDownAfterCheck, 31},
      {"idle", kAgentIdle, 0},
      {"downloading information", kAgentDownloadingInfo, 1},
      {"downloading a file", kAgentDownloadingFile, 2},
      {"installing", kAgentInstalling, 3},
      {"information download", kNotifyInfoDownload, 40},
      {"update download", kNotifyUpdateDownload, 41},
      {"inform download", kNotifyInformDownload, 41},
      {"setup run", kNotifySetupRun, 42},
      {"loop ended", kNotifyLoopEnded, 43},
      {"main window", kNotifyMainWindow, 50},
      {"agent message", kNotifyAgentMessage, 51},
      {"begin", kNotifyBegin, 1},
      {"end", kNotifyEnd, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.published) << c.name;
}

}  // namespace
}  // namespace velkor
