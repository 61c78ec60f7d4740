// The demo's setup engine: what a product's real installer does with the stub's protocol, in
// miniature. It shows its dialog window (the stub waits while it is open), copies every file
// it was unpacked with (the product, its version.txt, the agent the stub wrote beside it, ...)
// from that folder into "<Program Files>\Velkor Sample", writes the agent's setup-state file
// there on the first installation, writes what it saw to install.log there, removes the run
// token's atom (the installation went through) and exits 0.
//
// An update started by the agent passes "/AutoUpdateProg" and "/OriginalInfoFile=" on the
// command line; the setup-state file then exists already and is left to the agent, which
// records the new version itself once the setup run reports success.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The agent's files beside the product: the package's InfoFileName is "sample.info", so the
// setup-state file is "sample.original".
const char kStateFile[] = "sample.original";

std::string SwitchValue(const std::string& line, const std::string& name) {
  const size_t p = line.find(name);
  if (p == std::string::npos) return "";
  const size_t start = p + name.size();
  return line.substr(start, line.find(' ', start) - start);
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void ShowDialog(const std::string& token, const std::string& version) {
  const std::string cls = ".SDialog_Class_Name." + token;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DialogProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = cls.c_str();
  RegisterClassA(&wc);
  HWND window = CreateWindowA(cls.c_str(), "Velkor Sample Setup", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              100, 100, 360, 160, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return;
  const std::string text = "Installing Velkor Sample " + version + "...";
  CreateWindowA("Static", text.c_str(), WS_CHILD | WS_VISIBLE, 20, 40, 300, 20, window, nullptr,
                wc.hInstance, nullptr);
  SetTimer(window, 1, 1500, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return text;
  char buf[64];
  DWORD got = 0;
  if (ReadFile(h, buf, sizeof buf, &got, nullptr)) text.assign(buf, got);
  CloseHandle(h);
  text.erase(text.find_last_not_of("\r\n \t") + 1);
  return text;
}

bool WriteNewFile(const std::string& path, const std::string& text) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
                  put == text.size();
  CloseHandle(h);
  return ok;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

// What the agent needs to know about the installation, and the texts it shows.
std::string StateFileText(const std::string& folder, const std::string& version) {
  return "[OriginalSetup]\r\n"
         "VersionOriginal=" + version + "\r\n"
         "ProbeSecondsInterval=0\r\n"
         "ReAskSecondsInterval=0\r\n"
         "ProgramName=Velkor Sample\r\n"
         "[Directories]\r\n"
         "TargetDir=" + folder + "\r\n"
         "[AutoUpdate]\r\n"
         "s11=A new version of PROG_NAME is available.\r\n"
         "s12=<P>It will be downloaded and installed now.\r\n"
         "s13=<P>Download it now?\r\n"
         "s14=Install the new version of PROG_NAME now?\r\n"
         "s15=Please close PROG_NAME so that it can be updated.\r\n"
         "s16=PROG_NAME has been updated.\r\n"
         "s17=<P>Start it again now?\r\n"
         "s21=Velkor Sample is up to date.\r\n"
         "s22=Check for a new version of PROG_NAME\r\n"
         "s23= on the Internet\r\n"
         "s24= now?\r\n";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string line = GetCommandLineA();
  const std::string token = SwitchValue(line, "/TH_ID=");

  char buf[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  const std::string exe(buf, n < sizeof buf ? n : 0);
  const std::string from = exe.substr(0, exe.find_last_of('\\'));
  const std::string own_name = exe.substr(exe.find_last_of('\\') + 1);
  const std::string version = ReadSmallFile(from + "\\version.txt");
  ShowDialog(token, version);

  char program_files[MAX_PATH] = "C:\\Program Files";
  GetEnvironmentVariableA("ProgramFiles", program_files, sizeof program_files);
  const std::string to = std::string(program_files) + "\\Velkor Sample";
  CreateDirectoryA(to.c_str(), nullptr);
  std::string log = "cmdline=" + line + "\r\nunpacked=" + from + "\r\nversion=" + version + "\r\n";
  bool all_copied = true;
  for (const std::string& name : FilesIn(from)) {
    if (lstrcmpiA(name.c_str(), own_name.c_str()) == 0) continue;
    const bool ok = CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    all_copied = all_copied && ok;
    log += "installed=" + to + "\\" + name + (ok ? "" : " (failed)") + "\r\n";
  }
  const std::string state = to + "\\" + kStateFile;
  if (GetFileAttributesA(state.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const bool ok = WriteNewFile(state, StateFileText(to, version));
    all_copied = all_copied && ok;
    log += std::string("state=") + state + (ok ? " (written)" : " (failed)") + "\r\n";
  } else {
    log += "state=" + state + " (kept: the agent records the new version)\r\n";
  }
  WriteNewFile(to + "\\install.log", log);
  // The atom stays when something failed: the stub and the agent then know that the
  // installation did not go through.
  if (all_copied)
    if (ATOM atom = GlobalFindAtomA(("JbeiSwsbnwGwflHrvjcOzTzqvfg" + token).c_str()))
      GlobalDeleteAtom(atom);
  return all_copied ? 0 : 1;
}
