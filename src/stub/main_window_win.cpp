/*
 * Builds the stub's main window with its status line and two progress bars, and runs its message
 * loop. The window starts hidden; its timer drives either the agent or the setup run, whose exit
 * code is kept in g_main and returned when the loop ends. Setup shows its status and progress
 * through MainWindowDisplay, and downloads move the same bars through UpdateProgressBars. Closing
 * first asks a download to stop, and destroying the window removes the setup folder and ends the
 * loop. The shared state has no lock, so all this belongs on the user-interface thread.
 */
#include "stub/main_window_win.h"

#include <commctrl.h>

#include "agent/agent_messages.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/http_win.h"
#include "setup/setup_run_win.h"
#include "stub/agent_main_window_win.h"
#include "stub/setup_tick_win.h"
#include "stub/stub_state.h"
#include "ui/msg_box_win.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/switches_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

// WS_CLIPCHILDREN keeps the background fill in Paint from drawing over the status line and the
// bars.
constexpr DWORD kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;  // 0x2C80000
constexpr int kIconLeft = 18;
constexpr int kIconTop = 20;

struct MainWindowState {
  HWND window = nullptr;
  HWND status = nullptr;
  HWND main_bar = nullptr;
  HWND activity_bar = nullptr;
  ScopedFont status_font;  // the status line's font, kept until the next one replaces it
  bool exit_loop = false;
  std::uint32_t exit_code = 0;  // of the setup run the timer carried out
  HWND listener = nullptr;
  UINT listener_message = 0;
  int activity_counter = 0;
  std::string class_name;  // kept alive for the registered class
} g_main;

void ReplaceStatusFont(HFONT font) {
  // The control must get the new font before the reset below deletes the old one, or it would go
  // on drawing with a deleted font.
  if (g_main.status) SendMessageA(g_main.status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  g_main.status_font.reset(font);
}

void CreateChildren(HWND window, HINSTANCE instance) {
  // The top row spans 70 to 462, like the main bar below it. Left to right, the status line takes
  // 70 to 410 and the activity bar 416 to 462; right to left, the bar takes 70 to 116 and the text
  // 122 to 462.
  const bool rtl = IsRightToLeftCharset(OwnDescriptor().LangCharset());
  g_main.status = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, rtl ? 122 : 70, 20, 340,
                                  18, window, nullptr, instance, nullptr);
  g_main.main_bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 70, 38, 392, 13,
                                    window, nullptr, instance, nullptr);
  // Made without WS_VISIBLE, so it stays hidden until ShowActivityBar is called.
  g_main.activity_bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, rtl ? 70 : 416, 20, 46,
                                        13, window, nullptr, instance, nullptr);
  ReplaceStatusFont(CreateFontA(-11, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MainIcon"))
      DrawIcon(dc, kIconLeft, kIconTop, icon);
  }
  // Called even when there is no device context, to close the BeginPaint call.
  EndPaint(window, &ps);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // Stored here because CreateWindowExA has not returned yet, and the messages that follow
      // already need the handle.
      g_main.window = window;
      CreateChildren(window, reinterpret_cast<CREATESTRUCTA*>(lparam)->hInstance);
      SetTimer(window, kMainTimerId, kMainTimerPeriodMs, nullptr);
      break;
    case WM_PAINT:
      Paint(window);
      break;
    case WM_CLOSE:
      // Returning 0 keeps the window open. The first close only sets the abort flag; a close that
      // finds it set goes on to DefWindowProcA, which destroys the window.
      if (!CloseMainWindow()) return 0;
      break;
    case WM_DESTROY:
      ViewerWriteLine("- wm_Destroy -");
      DestroyMainWindow();
      break;
    case WM_QUIT:
      ViewerWriteLine("- wm_Quit -");
      DestroyMainWindow();
      break;
    case WM_TIMER:
      // The same timer serves both kinds of stub. In a setup stub each tick's result replaces the
      // stored exit code.
      if (Stub().ThisIs_AutoUpdateProg)
        AgentTimerTick(window);
      else
        g_main.exit_code = SetupTimerTick(window);
      break;
    case wm_ShutDown:
      SetAgentStopCount(static_cast<std::int64_t>(wparam), lparam == kShutDownAfterCheck);
      break;
    case wm_LocalMsg:
      // The sender passes its window and the message number it wants to be answered with. The two
      // notices that follow tell it this window's handle and the number of the agent message, so
      // the listener must be stored first.
      g_main.listener = reinterpret_cast<HWND>(wparam);
      g_main.listener_message = static_cast<UINT>(lparam);
      NotifyListener(kNotifyMainWindow, reinterpret_cast<LPARAM>(window));
      NotifyListener(kNotifyAgentMessage, wm_AgentMsg);
      break;
    case wm_AgentMsg:
      return AgentControl(wparam, lparam);
    default:
      // The shell asks whether to start AutoPlay for a disk we asked the user to insert: no.
      if (message != 0 && message == AutoPlayQueryMessage()) return 1;
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Text and font of the status line; charsets 177 and 178 read right to left, right-aligned.
void SetStatusText(const std::string& text, const std::string& face, int size, int charset) {
  HWND window = g_main.status;
  if (!window) return;
  if (IsRightToLeftCharset(charset)) {
    SetWindowLongPtrA(window, GWL_EXSTYLE, WS_EX_RTLREADING);
    // This replaces the whole style, so WS_CHILD and WS_VISIBLE have to be repeated, or the line
    // would disappear.
    SetWindowLongPtrA(window, GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_RIGHT);
  } else {
    // Both styles are written here too, to undo what an earlier right-to-left text left behind.
    SetWindowLongPtrA(window, GWL_EXSTYLE, 0);
    SetWindowLongPtrA(window, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  }
  // A negative height asks for the height of the characters, not of the whole cell.
  ReplaceStatusFont(CreateFontA(-PointsToPixels(size), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                                static_cast<BYTE>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  // The text goes last: the font was set without a redraw, and setting the text repaints the line
  // in the new font and style.
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

class MainWindowSetupDisplay final : public SetupDisplay {
 public:
  void SetStatusText(const std::string& text, const std::string& face, int size,
                     int charset) override {
    velkor::SetStatusText(text, face, size, charset);
  }
  void SetProgressRange(int range, int position, int step) override {
    // Kind 0 sets up the bars; note that UpdateProgressBars takes the step before the position.
    UpdateProgressBars(0, 0, range, "", step, position);
  }
  void StepProgress() override { UpdateProgressBars(1, 0, 0, "", 0, 0); }
  // A bar repaints itself at once on every step; many steps together are taken with drawing
  // held back and the bars repainted once, at the next look at the message queue.
  void StepProgressBy(int steps) override {
    // A single step is shown directly, without holding back drawing; zero or fewer steps do
    // nothing.
    if (steps <= 1) {
      if (steps == 1) StepProgress();
      return;
    }
    HWND bars[] = {g_main.main_bar, g_main.activity_bar};
    bool held[2] = {};
    for (int i = 0; i < 2; ++i) {
      // Only a bar that is shown: letting a bar draw again also shows it.
      held[i] = bars[i] && (GetWindowLongA(bars[i], GWL_STYLE) & WS_VISIBLE);
      if (held[i]) SendMessageA(bars[i], WM_SETREDRAW, FALSE, 0);
    }
    for (int i = 0; i < steps; ++i) StepProgress();
    for (int i = 0; i < 2; ++i) {
      if (!held[i]) continue;
      SendMessageA(bars[i], WM_SETREDRAW, TRUE, 0);
      // Only marks the bar for repainting; the drawing happens when its WM_PAINT is handled.
      RedrawWindow(bars[i], nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    }
  }
  void ShowActivityBar() override {
    if (g_main.activity_bar) ShowWindow(g_main.activity_bar, SW_SHOW);
  }
  void Show(bool visible) override { ShowWindow(g_main.window, visible ? SW_SHOW : SW_HIDE); }
  HWND OwnerWindow() override { return g_main.window; }
};

}  // namespace

SetupDisplay& MainWindowDisplay() {
  static MainWindowSetupDisplay display;
  return display;
}

HWND MainWindow() { return g_main.window; }
HWND StatusWindow() { return g_main.status; }
HWND MainProgressBar() { return g_main.main_bar; }
HWND ActivityBar() { return g_main.activity_bar; }

HWND CreateMainWindow() {
  // A window that still exists is reused, with its state untouched.
  if (g_main.window && IsWindow(g_main.window)) return g_main.window;
  // Must come before CreateWindowExA, because WM_CREATE fills in the handles during that call. It
  // also forgets the listener, the exit code and the request to end the loop.
  g_main = MainWindowState{};
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  g_main.class_name = Stub().WindowClassName;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "MainIcon");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = g_main.class_name.c_str();
  RegisterClassA(&wc);  // may already be registered by an earlier window of this process
  const CenteredPos pos = CenterInWorkArea(kMainWindowWidth, kMainWindowHeight);
  const std::string title = OwnDescriptor().GetLangText("s0", "Velkor Installation Suite");
  return CreateWindowExA(0, g_main.class_name.c_str(), title.c_str(), kMainWindowStyle, pos.left,
                         pos.top, kMainWindowWidth, kMainWindowHeight, nullptr, nullptr, instance,
                         nullptr);
}

std::uint32_t RunMainWindow() {
  // "/SleepX=30" starts the counter at -30. Without the switch the value is -1 and the counter is
  // left alone. It is set before the window exists, so the first tick already sees it.
  const std::int64_t sleep = GetSwitchInt("/SleepX=", -1);
  if (sleep >= 0) SetAgentTimerCount(-sleep);
  HWND window = CreateMainWindow();
  const TGFileInfo& own = OwnDescriptor();
  SetMsgBoxFont(own.LangFontName(), own.LangFontSize(), own.LangCharset());
  if (window) {
    ShowWindow(window, SW_HIDE);
    MSG msg;
    // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // Looked at only after a message was dispatched. If EndMessageLoop is called elsewhere, the
      // main timer brings the next message soon.
      if (g_main.exit_loop) break;
    }
  }
  if (g_main.window) KillTimer(g_main.window, kMainTimerId);
  // Asks a transfer that is still running to stop before WinInet is let go.
  SetDownloadAbort(true);
  UnloadWinInet();
  NotifyListener(kNotifyLoopEnded, 0);
  return g_main.exit_code;
}

// Kind 0 sets range, position and step; kind 1 advances both bars; other kinds do nothing. `range`
// has to lie within 0 to 65535, because PBM_SETRANGE carries it in 16 bits.
void UpdateProgressBars(int kind, int reserved, int range, const std::string&, int step,
                        int position) {
  if (kind == 0) {
    SendMessageA(g_main.main_bar, PBM_SETRANGE, static_cast<WPARAM>(reserved),
                 MAKELPARAM(0, static_cast<WORD>(range)));
    SendMessageA(g_main.main_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    SendMessageA(g_main.main_bar, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
    SendMessageA(g_main.activity_bar, PBM_SETRANGE, 0, MAKELPARAM(0, 5));
    SendMessageA(g_main.activity_bar, PBM_SETPOS, 0, 0);
    SendMessageA(g_main.activity_bar, PBM_SETSTEP, 1, 0);
  } else if (kind == 1) {
    SendMessageA(g_main.main_bar, PBM_STEPIT, 0, 0);
    // The counter runs 1, 2, 3, 4, 5, 0 and round again, so the activity bar fills and empties for
    // as long as steps arrive.
    if (++g_main.activity_counter > 5) g_main.activity_counter = 0;
    SendMessageA(g_main.activity_bar, PBM_SETPOS, static_cast<WPARAM>(g_main.activity_counter), 0);
  }
}

// Does nothing until wm_LocalMsg has named a listener. The notice is posted, not sent, so a
// listener that hangs cannot block this thread.
void NotifyListener(WPARAM code, LPARAM value) {
  if (g_main.listener && g_main.listener_message)
    PostMessageA(g_main.listener, g_main.listener_message, code, value);
}

// Returns whether the abort was already set before this call: false on the first request to close,
// true on a later one while the flag stands. Only true lets the window be destroyed.
bool CloseMainWindow() {
  DebugTrace(".. CloseMainWindow() - Start");
  const bool aborted = DownloadAborted();
  if (!aborted) SetDownloadAbort(true);
  DebugTrace(".. CloseMainWindow() - End");
  return aborted;
}

void DestroyMainWindow() {
  DebugTrace(".. DestroyMainWindow() - Start");
  SetDownloadAbort(true);
  // Comes after the abort flag, so that a download is told to stop before the folder is deleted.
  DeleteSetupFolder();
  PostQuitMessage(0);
  // Set besides posting WM_QUIT, so the main loop still ends if a nested message loop takes that
  // message.
  g_main.exit_loop = true;
  DebugTrace(".. DestroyMainWindow() - End");
}

// Ends the loop without destroying the window or deleting the setup folder.
void EndMessageLoop() { g_main.exit_loop = true; }

}  // namespace velkor
