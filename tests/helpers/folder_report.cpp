// Test helper: writes the folders this process finds to the file named by its "/Out=" switch, one
// per line: the origin program, the origin folder, "<MyDocumentsDir>" (asked through the newer
// shell function) and "<UserDesktopDir>" (through the older one), each expanded as the agent does.
// With "/Load=NAME" it first loads that library as a plain LoadLibrary call would, which shows a
// test what the library search finds.
#include <windows.h>

#include <string>

#include "common/test_env_win.h"
#include "machine/macros_win.h"
#include "machine/special_folders_win.h"
#include "win/switches_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string out = velkor::GetSwitchValue("/Out=");
  if (out.empty() || out == "TRUE") return 2;
  const std::string load = velkor::GetSwitchValue("/Load=");
  if (!load.empty() && load != "TRUE" && LoadLibraryA(load.c_str()) == nullptr) return 3;
  const std::string report =
      velkor::GetOriginExe() + "\n" + velkor::GetOriginDir() + "\n" +
      velkor::ExpandMacros("<MyDocumentsDir>", "\\", true, true, true) + "\n" +
      velkor::ExpandMacros("<UserDesktopDir>", "\\", true, true, true) + "\n";
  return velkor::test::WriteWholeFile(out, report) ? 0 : 1;
}
