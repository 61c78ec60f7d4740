/*
 * Drives the real main window inside the test process and reads its state back with plain Win32
 * calls. The fixture tests share one window made once for the suite, so bar positions and status
 * text carry over from one test to the next. The close test builds its own window under another
 * class name, because it destroys it. Requests go in synchronously through SendMessageA or the
 * display functions, while what the window posts in reply is taken from this thread's queue with
 * PeekMessageA.
 */
#include "stub/main_window_win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "agent/agent_messages.h"
#include "net/http_win.h"
#include "stub/stub_state.h"
#include "win/ui_thread_win.h"

namespace velkor {
namespace {

// Each test asserts the shared handle first, so a failed creation shows as a plain failure in each
// of them instead of as odd values read from a null window.
class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the window is created, and different from the name in the close test, so that the
    // two windows do not share a class name.
    Stub().WindowClassName = "velkor_main_window_test";
    window_ = CreateMainWindow();
    // No timer tick may start a setup run inside the test.
    if (window_) KillTimer(window_, kMainTimerId);
  }
  static HWND window_;
};
HWND MainWindowTest::window_ = nullptr;

TEST_F(MainWindowTest, LayoutOfTheHiddenWindowAndItsChildren) {
  ASSERT_NE(window_, nullptr);
  EXPECT_FALSE(IsWindowVisible(window_));
  RECT r;
  GetWindowRect(window_, &r);
  EXPECT_EQ(r.right - r.left, 492);
  EXPECT_EQ(r.bottom - r.top, 110);
  // The mask is WS_CLIPCHILDREN (0x2000000) plus WS_CAPTION (0xC00000) plus WS_SYSMENU (0x80000).
  // All of these bits must be set; other style bits are left open.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window_, GWL_STYLE)) & 0x2C80000u, 0x2C80000u);
  // The system adds WS_EX_WINDOWEDGE to captioned windows by itself, so it is masked out before
  // comparing with 0.
  EXPECT_EQ(GetWindowLongA(window_, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
  struct Child {
    HWND window;
    int left, top, width, height;
    bool visible;
  } children[] = {{StatusWindow(), 70, 20, 340, 18, true},
                  {MainProgressBar(), 70, 38, 392, 13, true},
                  {ActivityBar(), 416, 20, 46, 13, false}};
  for (const Child& c : children) {
    ASSERT_NE(c.window, nullptr);
    GetWindowRect(c.window, &r);
    // A RECT is two POINTs in a row, so a count of 2 converts both corners from screen to client
    // coordinates in one call.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
    // The style bit is read because IsWindowVisible would answer FALSE for each child as long as
    // the parent is hidden.
    EXPECT_EQ((GetWindowLongA(c.window, GWL_STYLE) & WS_VISIBLE) != 0, c.visible);
  }
}

TEST_F(MainWindowTest, ProgressStepsFillTheMainBarAndCycleTheActivityBar) {
  ASSERT_NE(window_, nullptr);
  // A call of kind 0 starts a run: the third argument becomes the upper limit of the main bar.
  // PBM_GETRANGE with FALSE returns that upper limit.
  UpdateProgressBars(0, 0, 104, "", 1, 0);
  EXPECT_EQ(SendMessageA(MainProgressBar(), PBM_GETRANGE, FALSE, 0), 104);
  EXPECT_EQ(SendMessageA(ActivityBar(), PBM_GETRANGE, FALSE, 0), 5);
  std::vector<LRESULT> cycle;
  for (int i = 0; i < 104; ++i) {
    // One call of kind 1 moves both bars by one step. The activity bar has the six positions 0 to
    // 5, so the step after 5 lands on 0 again.
    UpdateProgressBars(1, 0, 0, "", 0, 0);
    if (i < 8) cycle.push_back(SendMessageA(ActivityBar(), PBM_GETPOS, 0, 0));
  }
  EXPECT_EQ(SendMessageA(MainProgressBar(), PBM_GETPOS, 0, 0), 104);
  EXPECT_EQ(cycle, (std::vector<LRESULT>{1, 2, 3, 4, 5, 0, 1, 2}));
  // 104 steps are 17 full rounds of 6 (102 steps) plus 2 more, so the bar ends at 2.
  EXPECT_EQ(SendMessageA(ActivityBar(), PBM_GETPOS, 0, 0), 104 % 6);
  // Other kinds change nothing.
  UpdateProgressBars(7, 0, 10, "", 1, 3);
  EXPECT_EQ(SendMessageA(MainProgressBar(), PBM_GETPOS, 0, 0), 104);
}

TEST_F(MainWindowTest, StatusTextDirectionFollowsTheCharset) {
  ASSERT_NE(window_, nullptr);
  // 177 is HEBREW_CHARSET. Besides the reading order it brings SS_RIGHT (2) into the style, next
  // to WS_CHILD and WS_VISIBLE (0x50000000).
  MainWindowDisplay().SetStatusText("abc", "Tahoma", 8, 177);
  EXPECT_EQ(GetWindowLongA(StatusWindow(), GWL_EXSTYLE) & WS_EX_RTLREADING, WS_EX_RTLREADING);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(StatusWindow(), GWL_STYLE)), 0x50000002u);
  char text[16] = {};
  GetWindowTextA(StatusWindow(), text, sizeof text);
  EXPECT_STREQ(text, "abc");
  // The same control is used again, so this call has to take back both the reading order and the
  // alignment of the previous one.
  MainWindowDisplay().SetStatusText("def", "Tahoma", 8, 0);
  EXPECT_EQ(GetWindowLongA(StatusWindow(), GWL_EXSTYLE) & WS_EX_RTLREADING, 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(StatusWindow(), GWL_STYLE)), 0x50000000u);
}

TEST_F(MainWindowTest, PrivateMessagesAndAutoPlayAnswer) {
  ASSERT_NE(window_, nullptr);
  // Unknown agent control codes answer 0.
  constexpr WPARAM kNoSuchCode = 9999;
  EXPECT_EQ(SendMessageA(window_, wm_AgentMsg, kNoSuchCode, 0), 0);
  // Once registered, the AutoPlay query is answered with 1 (cancel).
  RegisterAutoPlayQuery();
  // An id of 0 would turn the send below into a WM_NULL, hence the check before it is used.
  ASSERT_NE(AutoPlayQueryMessage(), 0u);
  EXPECT_EQ(SendMessageA(window_, AutoPlayQueryMessage(), 0, 0), 1);
  // A registered listener is told the window and the agent message at once.
  HWND listener =
      CreateWindowA("Static", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(listener, nullptr);
  constexpr UINT kListenerMessage = 1200;
  // The listener's handle goes in wParam and the number of the message it wants to be called with
  // in lParam.
  SendMessageA(window_, wm_LocalMsg, reinterpret_cast<WPARAM>(listener), kListenerMessage);
  std::vector<std::pair<WPARAM, LPARAM>> got;
  MSG m;
  // Filtering on the listener and its message leaves other queued messages alone. Posted messages
  // come out in order, so the test also fixes that the window is announced before the agent
  // message.
  while (PeekMessageA(&m, listener, kListenerMessage, kListenerMessage, PM_REMOVE))
    got.emplace_back(m.wParam, m.lParam);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(WPARAM{kNotifyMainWindow}, reinterpret_cast<LPARAM>(window_)));
  EXPECT_EQ(got[1], std::make_pair(WPARAM{kNotifyAgentMessage}, LPARAM{wm_AgentMsg}));
  DestroyWindow(listener);
}

// The first close request only stops a running download; the window stays until a close request
// finds the download already stopped. Runs on its own window: it ends it.
TEST(MainWindowClose, FirstCloseOnlyAbortsTheDownload) {
  Stub().WindowClassName = "velkor_main_window_close_test";
  HWND window = CreateMainWindow();
  ASSERT_NE(window, nullptr);
  KillTimer(window, kMainTimerId);
  // The abort flag is not tied to a window, so a value left by earlier code would make the first
  // close already end this one.
  SetDownloadAbort(false);
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(DownloadAborted());
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  MSG m;
  // The loop empties the whole queue, which also keeps the quit message from reaching a later
  // test's message loop.
  bool quit = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit = quit || m.message == WM_QUIT;
  EXPECT_TRUE(quit) << "destroying the main window ends the message loop";
}

}  // namespace
}  // namespace velkor
