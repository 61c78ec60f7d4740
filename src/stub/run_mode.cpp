/*
 * Turns facts and switch values gathered by the caller into a run mode, a class name, a list of
 * posts or an argument string. Nothing here touches windows, processes or files, so results depend
 * on the arguments alone and the caller carries them out.
 */
#include "stub/run_mode.h"

#include "agent/agent_messages.h"
#include "base/bar_list.h"
#include "base/text.h"

namespace velkor {

namespace {

std::int64_t DecimalOrZero(const std::string& text) { return StrToInt64Def(text, 0); }

}  // namespace

RunMode ChooseRunMode(const RunModeFacts& f) {
  if (f.window_class_exists) return RunMode::kAlreadyRunning;
  if (f.plain_agent_exe) return RunMode::kPlainAgent;
  if (f.x_agent_exe) return RunMode::kTransientAgent;
  // Level 2 fails this test and reaches the main loop, so the relaunched copy does not relaunch
  // itself again.
  if (f.span_cd && f.span_level == 1) return RunMode::kSpanRelaunch;
  return RunMode::kMainLoop;
}

std::string MainWindowClassName(bool is_agent, const std::string& module_path) {
  return is_agent ? ".AutoUpdate." + FileTitlePart(module_path, true) : module_path;
}

void ParseWmMsgValue(const std::string& value, std::int64_t* window, std::int64_t* message) {
  // "1234:5" becomes ":1234:5:", giving window 1234 and message 5.
  const std::string list = ":" + value + ":";
  *window = DecimalOrZero(BarListItem(list, 0, ""));
  *message = DecimalOrZero(BarListItem(list, 1, ""));
}

ParamPlan PlanHandleParam(const ParamSwitches& s, const std::string& target, bool target_exists,
                          bool x_was_running) {
  ParamPlan plan;
  // The default -1 means the switch was absent, so "/STOP=0" is still posted.
  if (target_exists && s.stop >= 0) {
    plan.posts.push_back({wm_ShutDown, static_cast<std::uint64_t>(s.stop), 0,
                          "PostProcessMessage(wm_ShutDown) to: " + target});
  }
  if (target_exists && !s.wm_msg.empty()) {
    std::int64_t window = 0, message = 0;
    ParseWmMsgValue(s.wm_msg, &window, &message);
    plan.posts.push_back(
        {wm_LocalMsg, static_cast<std::uint64_t>(window), message,
         "PostProcessMessage(wm_LocalMsg) to: " + target + " - :" + s.wm_msg + ":"});
  }
  // "/TEST=0" asks for a cycle too, but plans no quit afterwards.
  if (target_exists && s.test >= 0) {
    plan.posts.push_back({wm_AgentMsg, kAgentPerformUpdateCycle, s.test,
                          "PostProcessMessage(wm_AgentMsg) to: " + target +
                              " - AU_PerformUpdateCycle (" + std::to_string(s.test) + ")"});
    // A copy started only for this test quits again once the cycle has been asked for; marked
    // as its own quit, so the check is not abandoned as if a stop had been asked for.
    if (!x_was_running && s.test > 0)
      plan.posts.push_back({wm_ShutDown, 2, kShutDownAfterCheck, ""});
  }
  // Set even when the target is missing, since overrides apply to this process and need no copy.
  plan.overrides = s.transient;
  return plan;
}

std::string SpanRelaunchArguments(const std::string& command_tail, const std::string& own_path) {
  const std::string args = command_tail + " /SpanCdLvl=2" + " /SpanDiskFName1=\"" + own_path +
                           ".001\"" + " /OriginExe=\"" + own_path + "\"";
  // With an empty command tail the text starts with a blank, which this removes.
  return Trim(args);
}

}  // namespace velkor
