#pragma once
// Small helpers shared by the Windows and end-to-end tests: where the built programs are, a
// scratch folder per test, and starting a program and waiting for it with a time limit.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace velkor::test {

// Folder of the running test program; the stub and every helper program are built beside it.
std::string BinDir();

// Full path of a program built beside the test, e.g. BinPath("velkor-stub.exe").
std::string BinPath(const std::string& exe_name);

// The Wine world this test runs in (see scripts/wine-run.sh.in): the folder of its nginx fixture,
// its small drive and its scratch folders, as a Windows path without a trailing backslash. Tests
// that run side by side each have their own; a program run by hand uses the build tree's.
std::string WorldDir();

// The world's nginx fixture (scripts/nginx-fixture.sh): its folder, and a value it writes there
// ("port") without the line end.
std::string FixtureDir();
std::string FixtureValue(const char* name);

// The world's misbehaving HTTP server (tests/servers/misbehaving_http_server.py), which serves
// the files of the nginx fixture's www folder badly, one way per case named by the first segment
// of the path: its folder (port, request log), and its address "http://127.0.0.1:PORT" ("" when
// it is not running).
std::string MisbehavingServerDir();
std::string MisbehavingServerAddress();

// A fresh, empty folder under the world's test-tmp folder, removed again (with everything in
// it) when the object goes out of scope. Its path has no trailing backslash.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// A started process; the handle is closed when the object goes out of scope.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `command_line` (program path first, quoted where it holds blanks) in `work_dir`
  // ("" for the caller's). Returns false when CreateProcess fails.
  bool Start(const std::string& command_line, const std::string& work_dir = "");
  // Waits up to `timeout_ms`; true when the process ended, its exit code in *exit_code.
  bool Wait(DWORD timeout_ms, DWORD* exit_code = nullptr);
  void Kill();
  DWORD id() const { return id_; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
};

// Starts a program, waits up to `timeout_ms` and returns its exit code; -1 when it could not be
// started, -2 when it had to be killed after the time limit.
long RunAndWait(const std::string& command_line, DWORD timeout_ms,
                const std::string& work_dir = "");

// Forgets the Serials of signed update information that agents recorded in this world's machine
// registry, so a test's agent starts from what its setup-state file says.
void ForgetRecordedSerials();

// The General section that binds signed update information to an agent: its information file
// name, the digest of its package token, and the time the file expires (far ahead by default).
std::string SignedInfoBinding(const std::string& info_file_name, const std::string& token,
                              const std::string& expires = "2099-01-01T00:00:00Z");

// Whole file as bytes ("" when it cannot be read) and writing a file; both with plain Win32 calls
// so tests do not depend on the code under test.
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Waits until `done` holds, checking it every 20 ms; this thread's messages stay queued.
// `timeout_ms` only bounds a hang: false when `done` still does not hold after it.
bool WaitUntil(DWORD timeout_ms, const std::function<bool()>& done);

// Waits until `path` exists, dispatching this thread's messages meanwhile (see WaitUntil).
bool WaitForFile(const std::string& path, DWORD timeout_ms);

// A manual-reset event under a name no other test process uses, which a helper program waits on
// until the test lets it go on (see WaitForNamedEvent). It is set when the object goes away, so a
// test that stops early leaves no helper waiting.
class NamedEvent {
 public:
  NamedEvent();
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  const std::string& name() const { return name_; }
  void Set();

 private:
  std::string name_;
  HANDLE handle_ = nullptr;
};

// Waits until the event called `name` is set, for a helper program; creates it when it does not
// exist yet, so the waiter may come first. False after `timeout_ms` (a limit that only bounds a
// hang) or when the event cannot be made.
bool WaitForNamedEvent(const std::string& name, DWORD timeout_ms);

// The machine's "TempRoot" setting, where elevated setup runs make their setup folders, set to
// `folder` for the life of the object ("" removes it: the system's temporary folder is taken);
// what was there before is put back afterwards.
class SetupRootSetting {
 public:
  explicit SetupRootSetting(const std::string& folder);
  ~SetupRootSetting();
  SetupRootSetting(const SetupRootSetting&) = delete;
  SetupRootSetting& operator=(const SetupRootSetting&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace velkor::test
