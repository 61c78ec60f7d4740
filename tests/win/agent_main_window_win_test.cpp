#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "agent/schedule.h"
#include "stub/agent_main_window_win.h"

namespace velkor {
namespace {

// What the window procedure hands over is read as signed 32-bit values, whatever the width of
// WPARAM and LPARAM: on the i686 build a stop count of -1 arrives as 4294967295.
TEST(AgentHooks, MessageParametersAreSigned32BitValues) {
  AgentTickState& state = ProcessAgentState();
  struct Case {
    std::int64_t raw;
    std::int32_t stop;
  } cases[] = {{4294967295LL, -1}, {-1, -1}, {0, 0}, {2, 2}, {4294967296LL + 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    SetAgentStopCount(c.raw, false);
    EXPECT_EQ(state.StopCount, c.stop);
    EXPECT_EQ(state.StopRequested, c.stop >= 0);
  }
  // The quit after a one-shot check counts down but is no stop request.
  SetAgentStopCount(-1, false);
  SetAgentStopCount(2, true);
  EXPECT_EQ(state.StopCount, 2);
  EXPECT_FALSE(state.StopRequested);
  EXPECT_EQ(AgentControl(static_cast<WPARAM>(0x10000001EULL), static_cast<LPARAM>(0xFFFFFFFFu)), 0)
      << "code 30 in the low 32 bits";
  EXPECT_EQ(state.StopCount, -1);
  EXPECT_EQ(AgentControl(30, static_cast<LPARAM>(0xFFFFFFFEu)), 0);
  EXPECT_EQ(state.StopCount, -2);
  EXPECT_EQ(AgentControl(static_cast<WPARAM>(-1), 5), 0) << "no such code";

  SetAgentTimerCount(-5);
  EXPECT_EQ(state.AutoUpdateTimerCount, -5);
  SetAgentTimerCount(-9999999999LL);
  EXPECT_EQ(state.AutoUpdateTimerCount, INT32_MIN) << "a huge /SleepX= stops at the limit";
}

}  // namespace
}  // namespace velkor
