/*
 * Drives the agent's timer loop by hand on a plain AgentTickState and a fixed time, so nothing
 * waits for a clock. A tick is BeginAgentTick, then EndProbeStep if a probe was considered, then
 * EndAgentTick. Control codes and SetStopCountdown change the state between ticks, and the next
 * BeginAgentTick acts on it. The other tests feed tables of values to the functions that decide
 * when a probe is due, whether a stored time or the test mode counts, and what the user is asked
 * or told.
 */
#include "agent/schedule.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "agent/memory_ini.h"
#include "agent/stored_time.h"

namespace velkor {
namespace {

// Seconds counted from 30 December 1899, the day that EveryCode below gets back for a stored 0.
// The value is above the signed 32-bit range, so a time cut to 32 bits would show.
constexpr std::int64_t kNow = 3913228800;

// The counter of a fresh state is -3 and goes up by one a tick: -2, -1, 0, then 1 on the fourth,
// the first value above zero. Later ticks stay above it.
TEST(AgentTick, FreshAgentConsidersItsFirstProbeOnTheFourthTick) {
  AgentTickState state;
  for (int tick = 1; tick <= 5; ++tick) {
    SCOPED_TRACE(tick);
    const TickStart start = BeginAgentTick(state);
    EXPECT_EQ(start.consider_probe, tick >= 4);
    EXPECT_FALSE(start.quit);
    EndProbeStep(state);
    EndAgentTick(state);
  }
}

TEST(AgentTick, BusyTickReturnsAtOnceAndChangesNothing) {
  AgentTickState state;
  // Left without its EndAgentTick, so the state is still inside a tick when the nested call comes.
  BeginAgentTick(state);
  const std::int32_t count = state.AutoUpdateTimerCount;
  // Set in mid-tick to show that the nested call neither obeys the stop nor uses it up. The first
  // tick begun after EndAgentTick finds the 0 and quits.
  state.StopCount = 0;
  const TickStart nested = BeginAgentTick(state);
  EXPECT_TRUE(nested.busy);
  EXPECT_FALSE(nested.quit);
  EXPECT_EQ(state.AutoUpdateTimerCount, count);
  EXPECT_EQ(state.StopCount, 0);
  EndAgentTick(state);
  EXPECT_TRUE(BeginAgentTick(state).quit);
}

// A tick that finds a count above zero lowers it by one, and a tick that finds 0 quits. With 2 the
// ticks find 2, 1 and 0, so the third one quits. -1 means that no countdown is set, and it stays
// -1 however many ticks pass.
TEST(AgentTick, StopCountdownQuitsOnTheTickThatFindsZero) {
  // A countdown of n quits during the (n + 1)-th tick after it was set.
  for (std::int32_t n : {0, 1, 2}) {
    SCOPED_TRACE(n);
    AgentTickState state;
    state.StopCount = n;
    int quit_tick = 0;
    for (int tick = 1; tick <= 5 && quit_tick == 0; ++tick) {
      if (BeginAgentTick(state).quit) quit_tick = tick;
      EndAgentTick(state);
    }
    EXPECT_EQ(quit_tick, n + 1);
  }
  AgentTickState idle;
  for (int tick = 0; tick < 5; ++tick) {
    EXPECT_FALSE(BeginAgentTick(idle).quit);
    EndAgentTick(idle);
  }
  EXPECT_EQ(idle.StopCount, -1);
}

// A stop falling on a tick that would probe: that tick ends the loop and does nothing else, so a
// stop can never be followed by an update, an announcement or a relaunched agent.
TEST(AgentTick, TickThatQuitsNeverProbes) {
  // Without the stop, a tick in any of these states would consider a probe: 100 is already above
  // zero, and asking for a cycle raises -3 to 1. The answer false therefore comes from the stop
  // alone.
  struct Case {
    const char* name;
    std::int32_t counter;
    bool force;
    int cycle_mode;
  } cases[] = {
      {"scheduled probe due", 100, false, kCycleScheduled},
      {"forced probe", -3, true, kCycleScheduled},
      {"interactive check asked for", -3, true, kCycleInteractiveRequested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTickState state;
    AgentOverrides overrides;
    MemoryIniFiles ini;
    const AgentSettings settings(ini, {"s", "i"}, overrides, ":");
    state.AutoUpdateTimerCount = c.counter;
    if (c.force)
      HandleAgentControl(
          kAgentPerformUpdateCycle,
          c.cycle_mode == kCycleInteractiveRequested ? kCycleInteractive : kCycleUnattended, state,
          overrides, settings);
    // A countdown of 0 is sent after the request for a cycle, so the very next tick has both a
    // probe and a stop waiting.
    HandleAgentControl(kAgentStopCountdown, 0, state, overrides, settings);
    const TickStart start = BeginAgentTick(state);
    EXPECT_TRUE(start.quit);
    EXPECT_FALSE(start.consider_probe);
    EndAgentTick(state);
  }
}

// Who set the countdown decides what it stops: a stop that was asked for abandons an update
// before the product is shut down; the quit a one-shot check on a fresh agent asks for itself
// only keeps the agent from relaunching.
TEST(AgentStop, RequestedStopAgainstTheQuitAfterACheck) {
  // One call of SetStopCountdown; after_check is true for the quit that a one-shot check sets for
  // itself.
  struct Step {
    std::int32_t count;
    bool after_check;
  };
  // A quit is pending while the count is 0 or more, so 0 counts as set. A stop that was asked for
  // is remembered when the check's own quit follows it, as in 4 then 2, and is forgotten when -1
  // cancels the countdown.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool request_pending;
    bool quit_pending;
  } cases[] = {
      {"none", {}, false, false},
      {"the check's own quit", {{2, true}}, false, true},
      {"a stop asked for", {{3, false}}, true, true},
      {"a stop of 0", {{0, false}}, true, true},
      {"a stop asked for after the check's quit", {{2, true}, {5, false}}, true, true},
      {"the check's quit after a stop asked for", {{4, false}, {2, true}}, true, true},
      {"a stop cancelled", {{0, false}, {-1, false}}, false, false},
      {"the check's quit cancelled", {{2, true}, {-1, false}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTickState state;
    for (const Step& s : c.steps) SetStopCountdown(state, s.count, s.after_check);
    EXPECT_EQ(StopRequestPending(state), c.request_pending);
    EXPECT_EQ(QuitPending(state), c.quit_pending);
  }
  // The stop countdown control code is a stop asked for.
  AgentTickState state;
  AgentOverrides overrides;
  MemoryIniFiles ini;
  const AgentSettings settings(ini, {"s", "i"}, overrides, ":");
  HandleAgentControl(kAgentStopCountdown, 1, state, overrides, settings);
  EXPECT_TRUE(StopRequestPending(state));
}

// A one-shot check on a fresh agent: the forced probe runs on the next tick with the check's
// quit counting down but no stop asked for, so the update goes through and only the relaunch is
// skipped; the agent quits two ticks later without probing again.
TEST(AgentStop, OneShotCheckOnAFreshAgentProbesOnceThenQuits) {
  AgentTickState state;
  AgentOverrides overrides;
  MemoryIniFiles ini;
  const AgentSettings settings(ini, {"s", "i"}, overrides, ":");
  HandleAgentControl(kAgentPerformUpdateCycle, kCycleUnattended, state, overrides, settings);
  // This must be marked as the check's own quit: set as a requested stop, it would abandon the
  // very update the check was started for. The three ticks below find the count at 2, 1 and 0.
  SetStopCountdown(state, 2, true);
  TickStart start = BeginAgentTick(state);
  EXPECT_TRUE(start.consider_probe);
  EXPECT_FALSE(StopRequestPending(state)) << "the update is not abandoned";
  EXPECT_TRUE(QuitPending(state)) << "the agent does not relaunch";
  // Ends the forced probe before the tick itself is closed, the same order as in the other tests.
  EndProbeStep(state);
  EndAgentTick(state);
  start = BeginAgentTick(state);
  EXPECT_FALSE(start.quit);
  EndAgentTick(state);
  start = BeginAgentTick(state);
  EXPECT_TRUE(start.quit);
  EXPECT_FALSE(start.consider_probe);
}

// The request is looked at before the counter and the countdown, so -3 is still there afterwards
// and the waiting stop of 0 does not quit. Taking the request clears it, so it costs one tick and
// does not repeat.
TEST(AgentTick, InformationOnlyRequestTakesTheWholeTick) {
  AgentTickState state;
  state.JustDownloadInfoFileRequest = true;
  state.StopCount = 0;
  const TickStart start = BeginAgentTick(state);
  EXPECT_TRUE(start.just_download_info);
  EXPECT_FALSE(start.quit) << "the countdown is not looked at in that tick";
  EXPECT_FALSE(state.JustDownloadInfoFileRequest);
  EXPECT_EQ(state.AutoUpdateTimerCount, -3);
}

// The mode goes from requested to running when the tick begins and back to scheduled by the time
// it has ended, so one request gives one interactive cycle. The counter is raised from -3 to 1,
// which spares a fresh agent its waiting ticks.
TEST(AgentTick, InteractiveRequestRunsOnTheNextTickAndEnds) {
  AgentTickState state;
  AgentOverrides overrides;
  MemoryIniFiles ini;
  const AgentSettings settings(ini, {"s", "i"}, overrides, ":");
  EXPECT_EQ(
      HandleAgentControl(kAgentPerformUpdateCycle, kCycleInteractive, state, overrides, settings),
      0);
  EXPECT_EQ(state.CycleMode, kCycleInteractiveRequested);
  EXPECT_EQ(state.AutoUpdateTimerCount, 1);
  const TickStart start = BeginAgentTick(state);
  EXPECT_TRUE(start.consider_probe);
  EXPECT_EQ(state.CycleMode, kCycleInteractiveRunning);
  EXPECT_TRUE(ShouldAskBeforeProbe(state, overrides));
  // -1 is the interval that keeps the agent from probing on its own; a forced probe comes before
  // that rule.
  EXPECT_EQ(GetShotTimeStatus(state, -1, 0, kNow), kShotDue) << "forced even with interval -1";
  EndProbeStep(state);
  EndAgentTick(state);
  EXPECT_EQ(state.CycleMode, kCycleScheduled);
  EXPECT_FALSE(ShouldAskBeforeProbe(state, overrides));
  // With the first override set to 1, the user is asked before scheduled probes too.
  overrides.Set(0, 1);
  EXPECT_TRUE(ShouldAskBeforeProbe(state, overrides));
}

// One more step from the maximum would overflow a signed integer. The counter stays where it is
// instead, and the tick still considers a probe.
TEST(AgentTick, CounterStopsAtItsMaximum) {
  AgentTickState state;
  state.AutoUpdateTimerCount = std::numeric_limits<std::int32_t>::max();
  EXPECT_TRUE(BeginAgentTick(state).consider_probe);
  EXPECT_EQ(state.AutoUpdateTimerCount, std::numeric_limits<std::int32_t>::max());
}

// A forced probe comes first, whatever the interval. Then 0 means a single probe while
// ProbeAllowed holds, and -1 means none. For the others the time since the last probe must reach
// the interval: exactly 86400 seconds is due, and with -2 even 0 seconds is enough. Test mode puts
// 5 seconds in place of the day but leaves 0 and -1 as they are.
TEST(ShotTimeStatus, ScheduleTable) {
  struct Case {
    const char* name;
    std::int64_t interval, last;
    bool allowed, force, test_mode;
    int expected;
  } cases[] = {
      {"interval 0: the single probe", 0, 0, true, false, false, kSingleShot},
      {"interval 0 after it", 0, 0, false, false, false, kNoShot},
      {"interval 0 forced later", 0, kNow, false, true, false, kShotDue},
      {"never on its own", -1, 0, true, false, false, kNoShot},
      {"never, also in test mode", -1, 0, true, false, true, kNoShot},
      {"never, forced", -1, kNow, true, true, false, kShotDue},
      {"day interval, never probed", 86400, 0, true, false, false, kShotDue},
      {"day interval, probed now", 86400, kNow, true, false, false, kNoShot},
      {"day interval, exactly a day", 86400, kNow - 86400, true, false, false, kShotDue},
      {"test mode: 5 s", 86400, kNow - 5, true, false, true, kShotDue},
      {"test mode: 4 s", 86400, kNow - 4, true, false, true, kNoShot},
      {"test mode keeps the single probe", 0, kNow - 5, true, false, true, kSingleShot},
      {"other negative intervals: always", -2, kNow, true, false, false, kShotDue},
      {"huge interval does not wrap", std::numeric_limits<std::int64_t>::max(), kNow - 10, true,
       false, false, kNoShot},
      // Stored times ahead of now: a clock change is waited for, a wrong clock is not.
      {"an hour ahead after the clock went back", 86400, kNow + 3600, true, false, false, kNoShot},
      {"an hour ahead, short interval", 60, kNow + 3600, true, false, false, kNoShot},
      {"a day ahead", 86400, kNow + 86400, true, false, false, kNoShot},
      {"more than a day ahead", 86400, kNow + 86401, true, false, false, kShotDue},
      {"years ahead", 86400, kNow + 100000000, true, false, false, kShotDue},
      {"at the end of the range", 86400, std::numeric_limits<std::int64_t>::max(), true, false,
       false, kShotDue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTickState state;
    state.ProbeAllowed = c.allowed;
    state.ForceShot = c.force;
    state.TestMode = c.test_mode;
    EXPECT_EQ(GetShotTimeStatus(state, c.interval, c.last, kNow), c.expected);
    // Reading the status uses up the force flag, so a forced probe is answered once. A caller has
    // to keep the result rather than ask again.
    EXPECT_FALSE(state.ForceShot);
  }
}

// The web words are added when the address has at least two characters and the second is no colon.
// So "C:\Updates" and "z:" go without them, as do "x" and the empty address, while "ab" and a
// network share get them. The test mode notice goes at the very end, after the question mark.
TEST(ProbeQuestion, WebWordsOnlyForAnAddressThatIsNoDriveAndTheTestModeNotice) {
  const std::string notice =
      "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";
  struct Case {
    const char* base;
    bool test_mode;
    std::string expected;
  } cases[] = {
      {"http://updates.example.test/tool", false, "Look for Tool updates on the web?"},
      {"C:\\Updates", false, "Look for Tool updates?"},
      {"z:", true, "Look for Tool updates?" + notice},
      {"\\\\server\\share", true, "Look for Tool updates on the web?" + notice},
      {"x", false, "Look for Tool updates?"},
      {"", true, "Look for Tool updates?" + notice},
      {"ab", false, "Look for Tool updates on the web?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(ProbeQuestion("Look for PROG_NAME updates", " on the web", "?", c.base, c.test_mode,
                            "Tool"),
              c.expected);
  }
  // The name is put in the joined text, the notice included, and with case only.
  EXPECT_EQ(ProbeQuestion("prog_name ", "", "PROG_", "x", false, "T"), "prog_name PROG_");
}

// A missing connection is reported before a download error: in the first case "x" is dropped in
// favour of the offline text and its reason. In test mode both are passed over, and the user hears
// that there is nothing new, which is not marked as an error.
TEST(CheckReport, ConnectionThenDownloadErrorThenNothingNew) {
  struct Case {
    const char* name;
    bool test_mode, connected;
    const char* reason;
    const char* error;
    bool report_error;
    const char* text;
  } cases[] = {
      {"offline with a reason", false, false, "No network", "x", true, "Offline<P><P>No network"},
      {"offline without a reason", false, false, "", "", true, "Offline"},
      {"download failed", false, true, "", "File Not Found !", true, "File Not Found !"},
      {"nothing new", false, true, "", "", false, "Nothing new"},
      {"test mode hides a download error", true, true, "", "File Not Found !", false,
       "Nothing new"},
      {"test mode hides the connection", true, false, "No network", "x", false, "Nothing new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckReport report = InteractiveCheckReport(c.test_mode, c.connected, c.reason, c.error,
                                                      "Offline", "Nothing new");
    EXPECT_EQ(report.error, c.report_error);
    EXPECT_EQ(report.text, c.text);
  }
}

// The difference has to be judged without overflow at both ends of the range. Adding a day to kMax
// - 10 would wrap, though the stored time is just 10 seconds ahead. From kMin to 0 is 2^63
// seconds, one more than a signed 64-bit value can hold, and it still has to count as wrong.
TEST(StoredTime, WrongClockOnlyMoreThanADayAhead) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t stored, now;
    bool wrong;
  } cases[] = {
      {kNow - 86400, kNow, false}, {kNow, kNow, false},
      {kNow + 1, kNow, false},     {kNow + 3600, kNow, false},
      {kNow + 86400, kNow, false}, {kNow + 86401, kNow, true},
      {kMax, kNow, true},          {kMax, kMax - 10, false},
      {kMin, kNow, false},         {0, kMin, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " at " + std::to_string(c.now));
    EXPECT_EQ(IsWrongClockTime(c.stored, c.now), c.wrong);
  }
}

TEST(TestMode, AnElevatedAgentReadsTheMachinesKeyOnly) {
  // The text is compared rather than the pointers. Only the root of the key changes with the
  // argument; the path below it is the same.
  EXPECT_STREQ(TestModeKeyFor(false), "HKEY_CURRENT_USER\\Software\\Mirelund\\Velkor\\AutoUpdate");
  EXPECT_STREQ(TestModeKeyFor(true), "HKEY_LOCAL_MACHINE\\Software\\Mirelund\\Velkor\\AutoUpdate");
}

// The elapsed time is an unsigned difference, so it stays right when the millisecond counter
// wraps: 100 - 0xFFFFFF00 is 356, not yet due, and 40000 gives 40256, which is. The limit itself
// is not enough: 30000 waits and 30001 is due. Force skips the comparison.
TEST(TestMode, CheckIsDueByElapsedTicksAcrossTheWrap) {
  struct Case {
    bool force;
    std::uint32_t now, last;
    bool due;
  } cases[] = {
      {true, 5, 5, true},
      {false, 30000, 0, false},
      {false, 30001, 0, true},
      {false, 100, 0xFFFFFF00u, false},  // 356 ms after the counter wrapped
      {false, 40000, 0xFFFFFF00u, true},
      {false, 0xFFFFFF00u, 0xFFFF0000u, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(TestModeCheckDue(c.force, c.now, c.last), c.due);
  }
  // Test mode needs the exact value "1" and two dates that are equal letter for letter, so a month
  // in lower case or a date one day off turns it off.
  EXPECT_TRUE(TestModeIsOn("1", "05-MAR-2024", "05-MAR-2024"));
  EXPECT_FALSE(TestModeIsOn("1", "05-mar-2024", "05-MAR-2024"));
  EXPECT_FALSE(TestModeIsOn("1", "04-MAR-2024", "05-MAR-2024"));
  EXPECT_FALSE(TestModeIsOn("0", "05-MAR-2024", "05-MAR-2024"));
  EXPECT_FALSE(TestModeIsOn("true", "05-MAR-2024", "05-MAR-2024"));
}

TEST(AgentControl, EveryCode) {
  const AgentFilePaths paths{"C:\\P\\T.original", "C:\\P\\T.info"};
  MemoryIniFiles ini;
  // Two values do not fit the 32-bit answer and come back as their low half: 4294967297 is 2^32 +
  // 1 and reads as 1, and 3913228800 reads as -381738496. A program that asks for a time has to
  // take the answer as unsigned.
  ini.Load(paths.state_file,
           "[OriginalSetup]\nVersionOriginal=5\nProbeSecondsInterval=4294967297\n"
           "ReAskSecondsInterval=-2\nProbeSecondsLast=3913228800\nReAskSecondsLast=7\n");
  ini.Load(paths.info_file, "[NewSetup]\nVersionNew=6\n");
  AgentTickState state;
  state.AgentState = kAgentDownloadingInfo;
  AgentOverrides overrides;
  const AgentSettings settings(ini, paths, overrides, ":");
  // Captures by reference, so the calls below act on one state and one set of files, and later
  // checks build on earlier ones.
  auto run = [&](std::int32_t code, std::int32_t arg) {
    return HandleAgentControl(code, arg, state, overrides, settings);
  };
  struct Read {
    std::int32_t code;
    std::int32_t result;
  } reads[] = {{kAgentGetVersionOriginal, 5},
               {kAgentGetVersionNew, 6},
               {kAgentGetState, kAgentDownloadingInfo},
               {kAgentGetProbeInterval, 1},
               {kAgentGetReAskInterval, -2},
               {kAgentGetProbeLast, static_cast<std::int32_t>(3913228800u)},
               {kAgentGetReAskLast, 7},
               // Codes the agent does not know answer 0.
               {3, 0},
               {6, 0},
               {99, 0},
               {-1, 0}};
  for (const Read& r : reads) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(run(r.code, 0), r.result);
  }
  EXPECT_LT(run(kAgentGetProbeLast, 0), 0) << "a current time has its low half negative";

  // The setters come after the reads because they overwrite the values which the table above
  // expects. An argument of -1 has to be stored as -1 in 64 bits, not as 4294967295, or the agent
  // would take it for a very long interval.
  EXPECT_EQ(run(kAgentSetProbeInterval, -1), 0);
  EXPECT_EQ(settings.ProbeSecondsInterval(), -1) << "arguments are sign-extended";
  EXPECT_EQ(run(kAgentSetReAskInterval, 86400), 0);
  EXPECT_EQ(settings.ReAskSecondsInterval(), 86400);
  EXPECT_EQ(run(kAgentSetProbeLast, 0), 0);
  EXPECT_EQ(settings.ProbeSecondsLast(), 0);
  // Setting a time also writes it as readable text under the same key with two underscores in
  // front; a time of 0 gives the first day of the count.
  EXPECT_EQ(ini.ReadString(paths.state_file, "OriginalSetup", "__ProbeSecondsLast", ""),
            "30-DEC-1899  00:00:00");
  EXPECT_EQ(run(kAgentSetReAskLast, -5), 0);
  EXPECT_EQ(settings.ReAskSecondsLast(), -5);
  EXPECT_FALSE(ini.ReadString(paths.state_file, "OriginalSetup", "__ReAskSecondsLast", "").empty());

  for (std::int32_t code = kAgentSetOverrideFirst; code <= kAgentSetOverrideLast; ++code)
    run(code, 0x100 + code);
  // The code less 20 is the place in the list, and only the low byte of the argument is kept:
  // 0x100 + 20 is stored as 20. The last two places have no code and still show 255, the value of
  // an override that is not set.
  EXPECT_EQ(OverridesToList(overrides), "|20|21|22|23|24|25|255|255|");

  EXPECT_EQ(run(kAgentStopCountdown, 3), 0);
  EXPECT_EQ(state.StopCount, 3);
  // -1 withdraws the countdown set just before.
  EXPECT_EQ(run(kAgentStopCountdown, -1), 0);
  EXPECT_EQ(state.StopCount, -1);

  // The counter is already past its waiting ticks, so asking for a cycle must not pull it back to
  // 1.
  state.AutoUpdateTimerCount = 40;
  EXPECT_EQ(run(kAgentPerformUpdateCycle, kCycleUnattended), 0);
  EXPECT_TRUE(state.ForceShot);
  EXPECT_EQ(state.AutoUpdateTimerCount, 40) << "the greater of 1 and the counter";
  EXPECT_EQ(state.CycleMode, kCycleScheduled) << "argument 1 is not the interactive cycle";

  EXPECT_EQ(run(kAgentDownloadInfoOnly, 0), 0);
  EXPECT_TRUE(state.JustDownloadInfoFileRequest);
}

}  // namespace
}  // namespace velkor
