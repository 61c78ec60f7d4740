// Built into every test program that the Wine runner starts (scripts/wine-run.sh.in): before main,
// it creates the file named by VELKOR_STARTED_MARKER. Wine now and then fails to bring a program
// up at all (it cannot reserve its address ranges and ends the process before any of the
// program's code runs); the missing file tells the runner that this, and not a test, failed.
#include <windows.h>

namespace {

struct StartedMarker {
  StartedMarker() {
    char path[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableA("VELKOR_STARTED_MARKER", path, sizeof path);
    if (n == 0 || n >= sizeof path) return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // Programs the test starts in turn are not watched.
    SetEnvironmentVariableA("VELKOR_STARTED_MARKER", nullptr);
  }
};

const StartedMarker started_marker;

}  // namespace
