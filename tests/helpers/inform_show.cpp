// inform_show: shows one announcement through the stub's own inform dialog, so that it can be
// driven and looked at from outside (dialog_driver --class=VRichEditBox).
//
// Command line:
//   --text-file=PATH    the announcement text (read as bytes); --text=T for a short one
//   --title=T  --button=T  --charset=N  --size=N  --face=F  --width=N  --height=N  --link=URL
//   --rtl               right-to-left text
//   --quit-first        posts a quit message before the call, as another part of the program
//                       ending the thread's loop would
//   --times=N           shows the announcement N times, one after the other (default 1)
//   --out=FILE          written when the last call returned: "result=0|1" (every call's result
//                       together), "shown=N" (calls that returned true) and "requeued=0|1" (a quit
//                       message waited in the queue afterwards)
// Exit code: 0.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/test_env_win.h"
#include "ui/inform_dialog_win.h"

namespace {

std::string Arg(int argc, char** argv, const std::string& name, const std::string& fallback = "") {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::string(argv[i]).substr(prefix.size());
  return fallback;
}

bool Flag(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--" + name) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  velkor::InformDialogArgs args;
  const std::string text_file = Arg(argc, argv, "text-file");
  args.text = text_file.empty() ? Arg(argc, argv, "text") : velkor::test::ReadWholeFile(text_file);
  args.title = Arg(argc, argv, "title", "New Version");
  args.button_caption = Arg(argc, argv, "button", "Download");
  args.charset = std::atoi(Arg(argc, argv, "charset", "0").c_str());
  args.font_size = std::atoi(Arg(argc, argv, "size", "8").c_str());
  args.face_name = Arg(argc, argv, "face", "Tahoma");
  args.width = std::atoi(Arg(argc, argv, "width", "360").c_str());
  args.height = std::atoi(Arg(argc, argv, "height", "360").c_str());
  args.link = Arg(argc, argv, "link");
  args.right_to_left = Flag(argc, argv, "rtl");
  if (Flag(argc, argv, "quit-first")) PostQuitMessage(7);
  const int times = std::max(1, std::atoi(Arg(argc, argv, "times", "1").c_str()));
  int shown = 0;
  for (int i = 0; i < times; ++i)
    if (velkor::ShowInformDialog(args)) ++shown;
  const bool result = shown == times;
  MSG msg;
  const bool requeued = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.wParam == 7;
  const std::string out = Arg(argc, argv, "out");
  if (!out.empty())
    velkor::test::WriteWholeFile(out, std::string("result=") + (result ? "1" : "0") +
                                          "\nshown=" + std::to_string(shown) + "\nrequeued=" + (requeued ? "1" : "0") + "\n");
  return 0;
}
