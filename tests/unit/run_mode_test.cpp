/*
 * Checks, with tables of inputs and expected results, the pure decisions a stub makes at start:
 * which run mode applies, what its window class and agent copies are called, which messages a
 * switch turns into, and with which arguments a spanned package starts itself again. Names tie the
 * parts together: the class computed from a copy's path has to equal the one ClassifyAgent derives
 * from the agent name. The relaunch passes level 2, the level at which ChooseRunMode goes to the
 * main loop.
 */
#include "stub/run_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/agent_messages.h"
#include "agent/agent_role.h"
#include "package/update_info.h"

namespace velkor {
namespace {

TEST(ChooseRunMode, FirstMatchingRowWins) {
  // Four of the facts are adjacent bools filled by position, so reordering them in RunModeFacts
  // would still compile but change what each row means. Several rows set more than one fact to pin
  // the precedence: a running instance beats the plain agent, and both agent roles beat the span
  // relaunch.
  struct Case {
    const char* name;
    RunModeFacts facts;
    RunMode expected;
  } cases[] = {
      {"setup package", {false, false, false, false, 1}, RunMode::kMainLoop},
      {"second start of anything", {true, true, false, true, 1}, RunMode::kAlreadyRunning},
      {"plain agent", {false, true, false, false, 1}, RunMode::kPlainAgent},
      {"plain agent beats span", {false, true, false, true, 1}, RunMode::kPlainAgent},
      {"transient agent", {false, false, true, true, 1}, RunMode::kTransientAgent},
      {"span, first level", {false, false, false, true, 1}, RunMode::kSpanRelaunch},
      {"span, second level", {false, false, false, true, 2}, RunMode::kMainLoop},
      {"span level not 1", {false, false, false, true, 0}, RunMode::kMainLoop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseRunMode(c.facts), c.expected);
  }
  // Only the copy at span level 2 is told to delete itself; the first level is the file the user
  // started.
  EXPECT_TRUE(DeleteSelfAfterMainLoop(2));
  EXPECT_FALSE(DeleteSelfAfterMainLoop(1));
}

TEST(StubNames, WindowClassAndAgentRoles) {
  EXPECT_EQ(MainWindowClassName(false, "C:\\Setup Files\\setup.v2.exe"),
            "C:\\Setup Files\\setup.v2.exe");
  EXPECT_EQ(MainWindowClassName(true, "C:\\Prog\\X_agent.exe"), ".AutoUpdate.X_agent");
  // The name is cut at its first dot, not its last, so agent.v2.exe gives agent. The dot in the
  // folder Prog.d does not count.
  EXPECT_EQ(MainWindowClassName(true, "C:\\Prog.d\\agent.v2.exe"), ".AutoUpdate.agent");

  // The plain role needs the file name to equal the agent name, ignoring case and blanks around
  // the agent name. The transient role needs an X_ name from the list of copy names, so .1 and .2
  // match while .3 does not. Without is_agent neither role is given, whatever the file is called.
  struct Case {
    bool is_agent;
    const char* path;
    const char* agent_name;
    bool plain, transient;
  } cases[] = {
      {true, "C:\\P\\agent.exe", "agent.exe", true, false},
      {true, "C:\\P\\AGENT.EXE", " agent.exe ", true, false},
      {true, "C:\\P\\x_Agent.exe", "agent.exe", false, true},
      {true, "C:\\P\\X_agent.1.exe", "agent.exe", false, true},
      {true, "C:\\P\\X_AGENT.2.EXE", "agent.exe", false, true},
      {true, "C:\\P\\X_agent.3.exe", "agent.exe", false, false},
      {true, "C:\\P\\X_agent.exe.1", "agent.exe", false, false},
      {true, "C:\\P\\other.exe", "agent.exe", false, false},
      {false, "C:\\P\\agent.exe", "agent.exe", false, false},
      {false, "C:\\P\\X_agent.exe", "agent.exe", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AgentRole role = ClassifyAgent(c.is_agent, c.path, c.agent_name);
    EXPECT_EQ(role.plain, c.plain);
    EXPECT_EQ(role.transient, c.transient);
  }
  // The class comes from the agent name and not from the path: a.exe plays no part, and
  // upd.agent.exe is cut at its first dot to upd.
  EXPECT_EQ(ClassifyAgent(true, "C:\\a.exe", "upd.agent.exe").x_window_class, ".AutoUpdate.X_upd");
}

// The spares keep the title, so the copy's window class is the same under every name.
TEST(StubNames, TransientCopyNamesKeepTheTitle) {
  // The spare number goes before the last extension, or at the end when there is none.
  struct Case {
    const char* agent_name;
    std::vector<std::string> names;
  } cases[] = {
      {"agent.exe", {"X_agent.exe", "X_agent.1.exe", "X_agent.2.exe"}},
      {"upd.agent.exe", {"X_upd.agent.exe", "X_upd.agent.1.exe", "X_upd.agent.2.exe"}},
      {"agent", {"X_agent", "X_agent.1", "X_agent.2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent_name);
    EXPECT_EQ(TransientCopyNames(c.agent_name), c.names);
    for (const std::string& name : c.names)
      EXPECT_EQ(MainWindowClassName(true, "C:\\P\\" + name),
                ClassifyAgent(true, "C:\\P\\" + name, c.agent_name).x_window_class);
  }
}

TEST(PlanHandleParam, ForwardsSwitchesToTheTransientCopy) {
  const std::string target = "C:\\P\\X_agent.exe";
  struct Post {
    unsigned message;
    std::uint64_t wparam;
    std::int64_t lparam;
  };
  // In the switches -1 means not given, while 0 is a real value that still posts a message. The
  // listener text splits at the colon into wparam and lparam, so 12:34 gives 12 and 34. A copy
  // started just for a check gets a closing wm_ShutDown when the test value is 1 or 2, but not for
  // 0.
  struct Case {
    const char* name;
    ParamSwitches switches;
    bool target_exists;
    bool x_was_running;
    std::vector<Post> expected;
  } cases[] = {
      {"nothing asked", {}, true, true, {}},
      {"stop 0", {0, "", -1, ""}, true, true, {{wm_ShutDown, 0, 0}}},
      {"stop without copy", {0, "", -1, ""}, false, false, {}},
      {"listener", {-1, "12:34", -1, ""}, true, true, {{wm_LocalMsg, 12, 34}}},
      {"listener text", {-1, "abc", -1, ""}, true, true, {{wm_LocalMsg, 0, 0}}},
      // The copy's quit after the check is marked as its own, so it is not taken for a stop.
      {"test 2, copy started now",
       {-1, "", 2, ""},
       true,
       false,
       {{wm_AgentMsg, kAgentPerformUpdateCycle, 2}, {wm_ShutDown, 2, kShutDownAfterCheck}}},
      {"stop and test, copy started now",
       {4, "", 1, ""},
       true,
       false,
       {{wm_ShutDown, 4, 0},
        {wm_AgentMsg, kAgentPerformUpdateCycle, 1},
        {wm_ShutDown, 2, kShutDownAfterCheck}}},
      {"test 0, copy started now",
       {-1, "", 0, ""},
       true,
       false,
       {{wm_AgentMsg, kAgentPerformUpdateCycle, 0}}},
      {"test 2, copy was running",
       {-1, "", 2, ""},
       true,
       true,
       {{wm_AgentMsg, kAgentPerformUpdateCycle, 2}}},
      {"all, in order",
       {5, "7:8", 1, ""},
       true,
       true,
       {{wm_ShutDown, 5, 0}, {wm_LocalMsg, 7, 8}, {wm_AgentMsg, kAgentPerformUpdateCycle, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamPlan plan = PlanHandleParam(c.switches, target, c.target_exists, c.x_was_running);
    // This must be an ASSERT: with fewer posts than expected, the loop below would index past the
    // end.
    ASSERT_EQ(plan.posts.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(plan.posts[i].message, c.expected[i].message);
      EXPECT_EQ(plan.posts[i].wparam, c.expected[i].wparam);
      EXPECT_EQ(plan.posts[i].lparam, c.expected[i].lparam);
    }
  }
  // The same input as the row "test 2, copy was running", which has already proved that exactly
  // one post exists, so posts[0] is valid here.
  const ParamPlan with_test = PlanHandleParam({-1, "", 2, ""}, target, true, true);
  EXPECT_EQ(with_test.posts[0].trace,
            "PostProcessMessage(wm_AgentMsg) to: C:\\P\\X_agent.exe - AU_PerformUpdateCycle (2)");
  // Overrides apply to this process even when no copy exists.
  EXPECT_EQ(PlanHandleParam({-1, "", -1, "|1|255|"}, target, false, false).overrides, "|1|255|");
}

TEST(SpanRelaunchArguments, AddsLevelVolumeAndOrigin) {
  // Both paths are quoted because they may hold blanks, and .001 is added after the full file
  // name, extension included.
  EXPECT_EQ(SpanRelaunchArguments("/hide", "C:\\My Files\\setup.exe"),
            "/hide /SpanCdLvl=2 /SpanDiskFName1=\"C:\\My Files\\setup.exe.001\" "
            "/OriginExe=\"C:\\My Files\\setup.exe\"");
  // With no switches from the caller the result starts without a leading blank.
  EXPECT_EQ(SpanRelaunchArguments("", "C:\\s.exe"),
            "/SpanCdLvl=2 /SpanDiskFName1=\"C:\\s.exe.001\" /OriginExe=\"C:\\s.exe\"");
}

}  // namespace
}  // namespace velkor
