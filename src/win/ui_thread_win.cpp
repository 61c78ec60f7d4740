/*
 * Keeps a thread's windows responsive while it waits, and answers small questions about the
 * screen, the shell and captions. WaitPumping repeats PumpAndSleep, which empties the message
 * queue before each sleep. The AutoPlay message number and the screen resolution are kept in one
 * state shared by the process.
 */
#include "win/ui_thread_win.h"

#include <shellapi.h>

namespace velkor {
namespace {

struct PumpState {
  UINT autoplay_message = 0;
  int pixels_per_inch = 0;
};

PumpState& State() {
  static PumpState state;
  return state;
}

}  // namespace

void PumpAndSleep(DWORD ms) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Sleep(ms);
}

void WaitPumping(DWORD ms, DWORD step_ms) {
  const DWORD step = WaitPumpingStep(ms, step_ms);
  // Unsigned difference keeps the wait right across the tick counter's wrap.
  const DWORD start = GetTickCount();
  // The clock is read only after a round, so the wait can overrun `ms`. A start of 0xFFFFFFF0 and
  // a count of 0x10 now make 32 ms.
  do {
    PumpAndSleep(step);
  } while (GetTickCount() - start < ms);
}

void RegisterAutoPlayQuery() { State().autoplay_message = RegisterWindowMessageA("QueryCancelAutoPlay"); }

UINT AutoPlayQueryMessage() { return State().autoplay_message; }

int PointsToPixels(int points) {
  PumpState& state = State();
  if (state.pixels_per_inch == 0) {
    HDC screen = GetDC(nullptr);
    state.pixels_per_inch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  // A point is 1/72 inch: 9 points at 96 pixels per inch give 12 pixels.
  return MulDiv(points, state.pixels_per_inch, 72);
}

bool OpenDocument(const std::string& target, const std::string& params, int show_command) {
  HINSTANCE result = ShellExecuteA(GetDesktopWindow(), nullptr, target.c_str(),
                                   params.empty() ? nullptr : params.c_str(), nullptr, show_command);
  // The result is no real instance handle; values up to 32 are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

std::string WindowText(HWND window) {
  if (!window) return "";
  char buf[1024];
  int n = GetWindowTextA(window, buf, sizeof buf);
  if (n < 0) n = 0;
  if (n > static_cast<int>(sizeof buf) - 1) n = sizeof buf - 1;
  return std::string(buf, static_cast<std::size_t>(n));
}

CenteredPos CenterInWorkArea(int width, int height) {
  RECT work{};
  // Without a work area the whole screen serves, its left and top staying 0.
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    work.right = GetSystemMetrics(SM_CXSCREEN);
    work.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  return CenterInArea(work.left, work.top, work.right - work.left, work.bottom - work.top, width,
                      height);
}

}  // namespace velkor
