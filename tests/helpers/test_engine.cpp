// A stand-in setup engine for end-to-end tests.
//
// The stub starts it as "<setup folder>\<name> [passed-on switches] /TH_ID=_<tid> /OriginExe=...".
// It records what it saw, plays its part of the engine protocol and exits with a chosen code.
//
// Options, read from its own command line (a package puts them after the "*" of its entry) or,
// when absent there, from the environment variable VELKOR_ENGINE_OPTIONS (the stub passes its
// environment on):
//   /record=PATH    append the record below to PATH (default: %VELKOR_ENGINE_RECORD%, if set)
//   /exit=N         exit code (default 0)
//   /hold=NAME      once the record is written, wait until the named event NAME is set (the test
//                   lets the engine end when it has looked at the running setup); at most
//                   two minutes, which only bounds a forgotten event
//   /dialog=MS      show a window of class ".SDialog_Class_Name." + token for MS milliseconds,
//                   ending after this process (the window belongs to a child process started
//                   with /dialog-child, so it outlives this process). Just before the window
//                   closes, the child writes "stub_running=1" (or 0) to PATH.dialog (PATH as in
//                   /record=): whether the program that started this engine was still running
//   /keepatom       leave the run token's atom in place (installation not completed)
//   /crash          end by an access violation instead of exiting
//   /install=DIR    "install" the product: copy every file beside the engine but the engine
//                   itself (the package's files and the agent the stub wrote) into the folder
//                   DIR, as an installation does; DIR may be double-quoted
//
// Record format: one "key=value" line each, then "end" and an empty line:
//   cmdline=<the full command line>
//   cwd=<current folder>
//   exe=<own path>
//   pid=<own process id>
//   token=<value of /TH_ID=>
//   atom=<1 if the token's atom existed at start, else 0>
//   show=<the show state the starter asked for, -1 when it asked for none>
//   file=<name>|<size>|<packed date-time> for each file in the engine's own folder
#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <string>

#include "common/test_env_win.h"

namespace {

const char kAtomPrefix[] = "JbeiSwsbnwGwflHrvjcOzTzqvfg";
const char kDialogPrefix[] = ".SDialog_Class_Name.";
// Bounds only a hang: a test that forgets its event, or a child window that never comes.
const DWORD kHoldLimitMs = 120000;
const DWORD kWindowLimitMs = 30000;

// The value after `name`: up to the next blank, or, when it starts with a double quote, up to
// the closing one (the quotes removed).
std::string Option(const std::string& args, const std::string& name) {
  size_t p = args.find(name);
  if (p == std::string::npos) return "";
  p += name.size();
  if (p < args.size() && args[p] == '"') {
    const size_t close = args.find('"', p + 1);
    return args.substr(p + 1, close == std::string::npos ? std::string::npos : close - p - 1);
  }
  size_t e = args.find(' ', p);
  return args.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

bool Flag(const std::string& args, const std::string& name) {
  return args.find(name) != std::string::npos;
}

std::string Env(const char* name) {
  char buf[4096];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

std::string ExePath() {
  char buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return std::string(buf, n);
}

void Append(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(h);
}

std::string ListFolder(const std::string& dir) {
  std::string out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    FILETIME local;
    WORD dos_date = 0, dos_time = 0;
    FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local);
    FileTimeToDosDateTime(&local, &dos_date, &dos_time);
    unsigned long long size = (static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) |
                              fd.nFileSizeLow;
    out += "file=" + std::string(fd.cFileName) + "|" + std::to_string(size) + "|" +
           std::to_string((static_cast<unsigned long>(dos_date) << 16) | dos_time) + "\n";
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

// "Installs" the product: every file beside the engine but the engine itself (the package's
// files and the agent copy the stub wrote) is copied into `target`, replacing older ones.
void InstallFiles(const std::string& exe, const std::string& target) {
  const std::string folder = exe.substr(0, exe.find_last_of('\\') + 1);
  const std::string own = exe.substr(folder.size());
  CreateDirectoryA(target.c_str(), nullptr);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (lstrcmpiA(fd.cFileName, own.c_str()) == 0) continue;
    CopyFileA((folder + fd.cFileName).c_str(), (target + "\\" + fd.cFileName).c_str(), FALSE);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

// The process that started this one, 0 when it cannot be told.
DWORD ParentProcessId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  CloseHandle(snapshot);
  return parent;
}

// The dialog child's state: the program whose waiting is under test, and where to note it.
HANDLE g_stub = nullptr;
std::string g_note;

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    // Noted while the window still exists: a stub that waits for it cannot have ended yet.
    const bool stub_running = g_stub && WaitForSingleObject(g_stub, 0) == WAIT_TIMEOUT;
    Append(g_note, std::string("stub_running=") + (stub_running ? "1" : "0") + "\n");
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Shows the engine's dialog window for `ms` milliseconds; as it closes, notes in `note` whether
// the process `stub_pid` was still running.
int RunDialog(const std::string& token, UINT ms, DWORD stub_pid, const std::string& note) {
  g_stub = stub_pid ? OpenProcess(SYNCHRONIZE, FALSE, stub_pid) : nullptr;
  g_note = note;
  std::string cls = kDialogPrefix + token;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DialogProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = cls.c_str();
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowA(cls.c_str(), "Test engine", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                            nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 1;
  SetTimer(hwnd, 1, ms, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  if (g_stub) CloseHandle(g_stub);
  return 0;
}

// Starts the dialog child and waits until its window exists.
void StartDialog(const std::string& exe, const std::string& token, UINT dialog_ms) {
  std::string child = "\"" + exe + "\" /dialog-child /dialog=" + std::to_string(dialog_ms) +
                      " /TH_ID=" + token + " /stub-pid=" + std::to_string(ParentProcessId());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(exe.c_str(), child.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return;
  const std::string cls = kDialogPrefix + token;
  velkor::test::WaitUntil(kWindowLimitMs, [&] {
    return FindWindowA(cls.c_str(), nullptr) != nullptr ||
           WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
  });
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// The options: the command line, then those of the environment.
std::string Arguments(const std::string& cmdline) {
  std::string args = cmdline;
  std::string env_options = Env("VELKOR_ENGINE_OPTIONS");
  if (!env_options.empty()) args += " " + env_options;
  return args;
}

std::string RecordPath(const std::string& args) {
  std::string record = Option(args, "/record=");
  return record.empty() ? Env("VELKOR_ENGINE_RECORD") : record;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string cmdline = GetCommandLineA();
  std::string token = Option(cmdline, "/TH_ID=");
  std::string args = Arguments(cmdline);
  std::string record = RecordPath(args);
  if (Flag(cmdline, "/dialog-child")) {
    return RunDialog(token, std::atoi(Option(cmdline, "/dialog=").c_str()),
                     std::strtoul(Option(cmdline, "/stub-pid=").c_str(), nullptr, 10),
                     record.empty() ? "" : record + ".dialog");
  }

  std::string atom_name = kAtomPrefix + token;
  ATOM atom = GlobalFindAtomA(atom_name.c_str());

  char cwd[MAX_PATH * 2];
  DWORD cwd_len = GetCurrentDirectoryA(sizeof cwd, cwd);
  std::string exe = ExePath();
  STARTUPINFOA own_start{};
  own_start.cb = sizeof own_start;
  GetStartupInfoA(&own_start);
  const int show = (own_start.dwFlags & STARTF_USESHOWWINDOW) ? own_start.wShowWindow : -1;
  std::string text = "cmdline=" + cmdline + "\n" + "cwd=" + std::string(cwd, cwd_len) + "\n" +
                     "exe=" + exe + "\n" + "pid=" + std::to_string(GetCurrentProcessId()) + "\n" +
                     "token=" + token + "\n" + "atom=" + (atom ? "1" : "0") + "\n" +
                     "show=" + std::to_string(show) + "\n" +
                     ListFolder(exe.substr(0, exe.find_last_of('\\'))) + "end\n\n";
  Append(record, text);

  const std::string install = Option(args, "/install=");
  if (!install.empty()) InstallFiles(exe, install);

  // The dialog runs in a child process so that it is still open after this process ends,
  // which is what the stub must wait for.
  if (UINT dialog_ms = std::atoi(Option(args, "/dialog=").c_str())) StartDialog(exe, token, dialog_ms);
  const std::string hold = Option(args, "/hold=");
  if (!hold.empty()) velkor::test::WaitForNamedEvent(hold, kHoldLimitMs);
  if (!Flag(args, "/keepatom") && atom) GlobalDeleteAtom(atom);
  if (Flag(args, "/crash")) {
    volatile int* p = nullptr;
    *p = 1;
  }
  return std::atoi(Option(args, "/exit=").c_str());
}
