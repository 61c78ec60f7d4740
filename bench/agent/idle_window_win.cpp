// The yardstick of the agent benchmark: the least a Win32 program can do with the agent's
// one-second timer, a hidden window and a message loop. Ends on WM_CLOSE.
#include <windows.h>

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER) return 0;
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = "VelkorBenchIdleWindow";
  RegisterClassA(&wc);
  HWND window = CreateWindowA(wc.lpszClassName, "idle", WS_CAPTION | WS_SYSMENU, 0, 0, 492, 110,
                              nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  SetTimer(window, 1, 1000, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
