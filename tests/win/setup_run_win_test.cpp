#include "process/program_start_win.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/test_env_win.h"
#include "support/scoped_handle_win.h"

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

  // Let go after the first try: a later try starts it.
  std::thread release([&hold] {
    Sleep(kProgramStartRetryMs + kProgramStartRetryMs / 2);
    hold.Close();
  });
  error = 0;
  ScopedHandle started(StartWrittenProgram(exe, line, SW_HIDE, &error));
  release.join();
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
