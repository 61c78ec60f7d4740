#include "process/program_start_win.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_env_win.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

using test::BinPath;
using test::ScratchDir;

// A small program that ends at once with exit code 2 when started without switches.
std::string CopyOfQuickProgram(const ScratchDir& dir, const std::string& name) {
  const std::string exe = dir.File(name);
  EXPECT_TRUE(CopyFileA(BinPath("switch_echo.exe").c_str(), exe.c_str(), FALSE));
  return exe;
}

DWORD ExitCodeOf(const ScopedHandle& process) {
  DWORD code = 0;
  EXPECT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(process.get(), &code));
  return code;
}

// Opens a file for reading without sharing it, as a virus scanner may hold a fresh program.
ScopedHandle HoldWithoutSharing(const std::string& path) {
  return ScopedHandle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A message-only window of this thread that closes a held file when its message is dispatched:
// whatever waits while passing this thread's messages on lets the file go at that moment.
class ReleaseOnMessage {
 public:
  explicit ReleaseOnMessage(ScopedHandle* held) : held_(held) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                              this);
  }
  ~ReleaseOnMessage() {
    if (window_) DestroyWindow(window_);
    UnregisterClassA(kClass, GetModuleHandleA(nullptr));
  }
  ReleaseOnMessage(const ReleaseOnMessage&) = delete;
  ReleaseOnMessage& operator=(const ReleaseOnMessage&) = delete;

  bool QueueRelease() { return window_ && PostMessageA(window_, kRelease, 0, 0); }
  int releases() const { return releases_; }

 private:
  static constexpr const char* kClass = "velkor_release_on_message";
  static constexpr UINT kRelease = WM_APP + 1;
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == kRelease) {
      auto* self = reinterpret_cast<ReleaseOnMessage*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      self->held_->Close();
      ++self->releases_;
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }

  ScopedHandle* held_;
  HWND window_ = nullptr;
  int releases_ = 0;
};

TEST(StartWrittenProgramTest, ProgramHeldOpenStartsOnceItIsLetGo) {
  ScratchDir dir("start_written_held");
  const std::string exe = CopyOfQuickProgram(dir, "held.exe");
  const std::string line = "\"" + exe + "\"";
  ScopedHandle hold = HoldWithoutSharing(exe);
  ASSERT_TRUE(hold.valid());

  // Held for the whole time: every try is refused, and the reason is the sharing violation.
  DWORD error = 0;
  ScopedHandle refused(StartWrittenProgram(exe, line, SW_HIDE, &error));
  EXPECT_FALSE(refused.valid());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // Let go after the first try: the wait before the next try passes this thread's messages on,
  // and a message queued beforehand closes the file there; the next try starts it.
  ReleaseOnMessage release(&hold);
  ASSERT_TRUE(release.QueueRelease());
  error = 0;
  ScopedHandle started(StartWrittenProgram(exe, line, SW_HIDE, &error));
  EXPECT_EQ(release.releases(), 1) << "the file was let go while no retry was waiting";
  ASSERT_TRUE(started.valid()) << "error " << error;
  EXPECT_EQ(ExitCodeOf(started), 2u);
}

TEST(StartWrittenProgramTest, LastingRefusalsReturnTheirCode) {
  ScratchDir dir("start_written_refused");
  const std::string text = dir.File("text.exe");
  ASSERT_TRUE(test::WriteWholeFile(text, "not a program\r\n"));
  struct Case {
    const char* label;
    std::string program;
    DWORD error;
  } cases[] = {
      {"not a program", text, ERROR_BAD_EXE_FORMAT},
      {"missing", dir.File("missing.exe"), ERROR_FILE_NOT_FOUND},
      {"missing folder", dir.File("gone\\a.exe"), ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DWORD error = 0;
    ScopedHandle process(StartWrittenProgram(c.program, "\"" + c.program + "\"", SW_HIDE, &error));
    EXPECT_FALSE(process.valid());
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace velkor
