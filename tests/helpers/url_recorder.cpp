// url_recorder: stands in for the web browser in tests. Registered as the shell's open command for
// web addresses ("url_recorder.exe" "OUT_FILE" "%1"), it appends the address it was given and a
// line feed to OUT_FILE; the file appears complete at once (written beside it, then renamed in).
#include <windows.h>

#include <string>

#include "common/test_env_win.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string out = argv[1];
  const std::string before = velkor::test::FileExists(out) ? velkor::test::ReadWholeFile(out) : "";
  const std::string temp = out + ".part";
  if (!velkor::test::WriteWholeFile(temp, before + argv[2] + "\n")) return 1;
  return MoveFileExA(temp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
