/*
 * Gives the tests their surroundings on Windows: folders, child processes, file access, waits with
 * a time limit, named events and registry settings. Fixture, server and scratch paths all start
 * from WorldDir. Several classes tie clean-up to their lifetime: ScratchDir removes its folder,
 * NamedEvent signals and closes its event, and SetupRootSetting writes the earlier value back.
 */
#include "common/test_env_win.h"

#include <shellapi.h>

#include <atomic>

#include "common/test_signer_win.h"

namespace velkor::test {

std::string BinDir() {
  char buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string path(buf, n);
  return path.substr(0, path.find_last_of('\\'));
}

std::string BinPath(const std::string& exe_name) { return BinDir() + "\\" + exe_name; }

std::string WorldDir() {
  // The runner names the world as a Unix path; Wine shows the whole Unix tree as drive Z:.
  char buf[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableA("VELKOR_WORLD_DIR", buf, sizeof buf);
  // A variable that is unset, empty or too long for the buffer gives way to the built-in folder.
  // "/tmp/w/" ends up as "Z:\tmp\w", while the root keeps its backslash as "Z:\".
  std::string dir =
      "Z:" + ((n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string(VELKOR_BINARY_DIR));
  for (char& c : dir)
    if (c == '/') c = '\\';
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string FixtureDir() { return WorldDir() + "\\nginx-fixture"; }

std::string FixtureValue(const char* name) {
  // Trailing line ends are cut so that the value can be compared or joined; a missing file gives
  // "".
  std::string v = ReadWholeFile(FixtureDir() + "\\" + name);
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

std::string MisbehavingServerDir() { return WorldDir() + "\\misbehaving-http"; }

std::string MisbehavingServerAddress() {
  // Read anew at every call, so a port file written later is picked up; until then the address is
  // "".
  std::string port = ReadWholeFile(MisbehavingServerDir() + "\\port");
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
  return port.empty() ? "" : "http://127.0.0.1:" + port;
}

namespace {

// Works depth first, because RemoveDirectoryA takes only empty folders. Failures are passed over,
// so a file still held open leaves its folder behind.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = dir + "\\" + name;
      // DeleteFileA refuses read-only files. The folder test below uses the attributes found by
      // the search, which this call does not change.
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(full);
      else
        DeleteFileA(full.c_str());
    } while (FindNextFileA(h, &fd));
    // Closed before the folder is removed, as an open search can keep it in use.
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

}  // namespace

ScratchDir::ScratchDir(const std::string& name) {
  static std::atomic<int> counter{0};
  std::string root = WorldDir() + "\\test-tmp";
  CreateDirectoryA(root.c_str(), nullptr);
  char full[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(root.c_str(), sizeof full, full, nullptr);
  root.assign(full, n);
  // The process id keeps test programs running side by side apart, the counter the folders of one
  // program, as in "copy_1234_0". RemoveTree then clears leftovers from an earlier process with
  // the same id.
  path_ = root + "\\" + name + "_" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(counter++);
  RemoveTree(path_);
  CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

Process::~Process() {
  // Only the handle is closed; a child that still runs goes on running.
  if (handle_) CloseHandle(handle_);
}

Process::Process(Process&& other) noexcept : handle_(other.handle_), id_(other.id_) {
  // The source gives up the handle, so it is closed only once.
  other.handle_ = nullptr;
  other.id_ = 0;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (handle_) CloseHandle(handle_);
    handle_ = other.handle_;
    id_ = other.id_;
    other.handle_ = nullptr;
    other.id_ = 0;
  }
  return *this;
}

bool Process::Start(const std::string& command_line, const std::string& work_dir) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a non-const command line, hence the copy.
  std::string cmd = command_line;
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      work_dir.empty() ? nullptr : work_dir.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  // The earlier child's handle is closed only after the new start succeeded; a failed Start leaves
  // it in place.
  if (handle_) CloseHandle(handle_);
  handle_ = pi.hProcess;
  id_ = pi.dwProcessId;
  return true;
}

// False means no process or no end within the time, and `exit_code` is then left untouched.
bool Process::Wait(DWORD timeout_ms, DWORD* exit_code) {
  if (!handle_) return false;
  if (WaitForSingleObject(handle_, timeout_ms) != WAIT_OBJECT_0) return false;
  if (exit_code) GetExitCodeProcess(handle_, exit_code);
  return true;
}

void Process::Kill() {
  if (handle_) {
    TerminateProcess(handle_, 99);
    // TerminateProcess returns before the process is gone; waiting lets its files and handles be
    // released first.
    WaitForSingleObject(handle_, 5000);
  }
}

// Gives -1 when the start fails and -2 when the time runs out and the child is killed. Exit codes
// with the top bit set come out negative too: 0xC0000005 is -1073741819.
long RunAndWait(const std::string& command_line, DWORD timeout_ms, const std::string& work_dir) {
  Process p;
  if (!p.Start(command_line, work_dir)) return -1;
  DWORD code = 0;
  if (!p.Wait(timeout_ms, &code)) {
    p.Kill();
    return -2;
  }
  return static_cast<long>(code);
}

std::string ReadWholeFile(const std::string& path) {
  // Shared for deletion too: a file just renamed into place may still be held by the renaming
  // process with delete access, and an open that does not share it would fail and read "".
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened reads the same as an empty one.
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // Old contents are dropped, and share mode 0 keeps other openers out until the handle is closed.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
            put == bytes.size();
  CloseHandle(h);
  return ok;
}

bool FileExists(const std::string& path) {
  // True for folders as well.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// The condition is asked before the clock, so one that already holds succeeds even with a limit of
// 0. With `pump`, this thread's windows keep getting messages between looks.
bool PollUntil(DWORD timeout_ms, const std::function<bool()>& done, bool pump) {
  const DWORD start = GetTickCount();
  while (!done()) {
    // Unsigned difference: right across the tick counter's wrap.
    if (GetTickCount() - start > timeout_ms) return false;
    MSG msg;
    while (pump && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(20);  // the interval between two looks, not a wait for anything
  }
  return true;
}

}  // namespace

bool WaitUntil(DWORD timeout_ms, const std::function<bool()>& done) {
  return PollUntil(timeout_ms, done, false);
}

bool WaitForFile(const std::string& path, DWORD timeout_ms) {
  return PollUntil(
      timeout_ms, [&path] { return FileExists(path); }, true);
}

NamedEvent::NamedEvent() {
  static std::atomic<int> counter{0};
  name_ = "velkor-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  // Manual reset: once set, the event stays set, so a waiter that comes late still sees it.
  handle_ = CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
}

NamedEvent::~NamedEvent() {
  if (!handle_) return;
  // Releases anyone still waiting when a test ends early.
  SetEvent(handle_);
  CloseHandle(handle_);
}

void NamedEvent::Set() {
  if (handle_) SetEvent(handle_);
}

bool WaitForNamedEvent(const std::string& name, DWORD timeout_ms) {
  // Creates the event or opens the existing one of that name, so it does not matter which side
  // comes first.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (!event) return false;
  const bool set = WaitForSingleObject(event, timeout_ms) == WAIT_OBJECT_0;
  CloseHandle(event);
  return set;
}

void ForgetRecordedSerials() {
  // Names the 64-bit registry view, so 32-bit and 64-bit test programs reach the same key.
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velkor\\UpdateSerials", KEY_WOW64_64KEY, 0);
}

std::string SignedInfoBinding(const std::string& info_file_name, const std::string& token,
                              const std::string& expires) {
  // The token goes in as its digest text, not in the clear.
  return "[General]\r\nInfoFileName=" + info_file_name +
         "\r\nPackageTokenSHA256=" + TestSigner::DigestText(token) + "\r\nExpires=" + expires +
         "\r\n";
}

namespace {

constexpr char kSetupSettingsKey[] = "Software\\Mirelund\\Velkor\\Setup";

std::optional<std::string> ReadSetupRoot() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSetupSettingsKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                    &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  char buf[MAX_PATH * 2] = {};
  // One byte stays zero, because a registry string may be stored without its terminator.
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LONG read =
      RegQueryValueExA(key, "TempRoot", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(buf);
}

// No folder deletes the value instead of storing an empty one, so a setting that was absent before
// can be absent again.
void WriteSetupRoot(const std::optional<std::string>& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSetupSettingsKey, 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (folder) {
    RegSetValueExA(key, "TempRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                   static_cast<DWORD>(folder->size() + 1));
  } else {
    RegDeleteValueA(key, "TempRoot");
  }
  RegCloseKey(key);
}

}  // namespace

// The earlier value is read in the initializer, before the body overwrites it. An empty `folder`
// removes the setting. Nested objects must end in reverse order to bring back the first value.
SetupRootSetting::SetupRootSetting(const std::string& folder) : previous_(ReadSetupRoot()) {
  WriteSetupRoot(folder.empty() ? std::nullopt : std::optional<std::string>(folder));
}

SetupRootSetting::~SetupRootSetting() { WriteSetupRoot(previous_); }

}  // namespace velkor::test
