// The demo's sample product: one visible, titled window that stays until it is closed. The
// version it shows comes from version.txt beside the program, which each version of the sample
// package installs. Every start and every end is appended to product.log beside the program, so
// the demo can tell what the agent did to it.
//
//   sample-product.exe          runs the product
//   sample-product.exe /close   asks a running product to close (WM_CLOSE) and ends at once
#include <windows.h>

#include <string>

namespace {

const char kWindowClass[] = "VelkorSampleProduct";

std::string ProgramFolder() {
  char buf[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  const std::string exe(buf, n < sizeof buf ? n : 0);
  return exe.substr(0, exe.find_last_of('\\') + 1);
}

std::string InstalledVersion() {
  std::string version = "?";
  HANDLE h = CreateFileA((ProgramFolder() + "version.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return version;
  char buf[32];
  DWORD got = 0;
  if (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) {
    version.assign(buf, got);
    version.erase(version.find_last_not_of("\r\n \t") + 1);
  }
  CloseHandle(h);
  return version;
}

void Log(const std::string& line) {
  HANDLE h = CreateFileA((ProgramFolder() + "product.log").c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD put = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(h);
}

std::string g_ended_by = "ended";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      g_ended_by = "closed (WM_CLOSE)";
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_tail, int show) {
  if (std::string(command_tail).find("/close") != std::string::npos) {
    HWND running = FindWindowA(kWindowClass, nullptr);
    if (running) PostMessageA(running, WM_CLOSE, 0, 0);
    return running ? 0 : 1;
  }
  const std::string version = InstalledVersion();
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassA(&wc)) return 2;
  const std::string title = "Velkor Sample " + version;
  HWND window = CreateWindowA(kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 360, 160, nullptr, nullptr, instance, nullptr);
  if (!window) return 2;
  const std::string text = "Velkor Sample, version " + version + ", is running.";
  CreateWindowA("Static", text.c_str(), WS_CHILD | WS_VISIBLE, 20, 40, 300, 20, window, nullptr,
                instance, nullptr);
  ShowWindow(window, show == SW_HIDE ? SW_SHOWNORMAL : show);
  Log("version " + version + " started, process " + std::to_string(GetCurrentProcessId()));
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Log("version " + version + " " + g_ended_by);
  return 0;
}
