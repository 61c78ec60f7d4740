// The announcement window on screen, shown by inform_show and looked at from outside by
// dialog_driver, as a user would see it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/dialog_record.h"
#include "common/test_env_win.h"

namespace velkor::test {
namespace {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

struct InformRun {
  std::map<std::string, std::string> result;  // what inform_show wrote
  std::vector<DialogRecord> dialogs;          // what the driver saw
  long driver_exit = -1;
};

// Shows `text` `times` times through inform_show and closes each dialog with dialog_driver.
InformRun ShowAndClose(const std::string& text, int times) {
  ScratchDir dir("inform_dialog");
  InformRun run;
  EXPECT_TRUE(WriteWholeFile(dir.File("text.txt"), text));
  const std::string cmd = Quote(BinPath("inform_show.exe")) + " " +
                          Quote("--text-file=" + dir.File("text.txt")) +
                          " --link=http://example.test/ --times=" + std::to_string(times) + " " +
                          Quote("--out=" + dir.File("result.txt"));
  Process show;
  if (!show.Start(cmd)) {
    ADD_FAILURE() << "cannot start " << cmd;
    return run;
  }
  run.driver_exit = RunAndWait(Quote(BinPath("dialog_driver.exe")) + " " +
                                   Quote("--out=" + dir.File("dialogs.txt")) + " --pid=" +
                                   std::to_string(show.id()) +
                                   " --class=VRichEditBox --timeout=15000 --box=close --count=" +
                                   std::to_string(times),
                               60000);
  run.dialogs = ReadDialogRecords(dir.File("dialogs.txt"));
  if (!show.Wait(15000)) {
    show.Kill();
    ADD_FAILURE() << "the dialog did not end: " << cmd;
  }
  run.result = ReadKeyValueFile(dir.File("result.txt"));
  return run;
}

// The announcement is the control's text as written: the message box's tags and escapes mean
// nothing here (a network path keeps its backslashes), and rich text is rendered by the control.
TEST(InformDialog, TextIsShownAsWrittenAndRichTextIsRendered) {
  struct Case {
    const char* text;
    const char* shown;
    const char* bold;
  };
  const Case cases[] = {
      {"<B>New</B> version<P>copy from \\\\nas\\share\\new\\tool.exe\\t",
       "<B>New</B> version<P>copy from \\\\nas\\share\\new\\tool.exe\\t", ""},
      {"{\\rtf1\\ansi Version {\\b 2.0} is out.}", "Version 2.0 is out.", "8-11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const InformRun run = ShowAndClose(c.text, 1);
    ASSERT_EQ(run.driver_exit, 0);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(run.dialogs[0].Get("text"), c.shown);
    EXPECT_EQ(run.dialogs[0].Get("bold"), c.bold);
    EXPECT_EQ(run.result.at("result"), "1");
  }
}

// Every show starts afresh: the second dialog of a process has its text, its button and its
// window class, and closing it returns as the first did.
TEST(InformDialog, ShownTwiceInOneProcess) {
  const InformRun run = ShowAndClose("Version 2 is out.", 2);
  ASSERT_EQ(run.driver_exit, 0);
  ASSERT_EQ(run.dialogs.size(), 2u);
  for (const DialogRecord& d : run.dialogs) {
    EXPECT_EQ(d.Get("text"), "Version 2 is out.");
    EXPECT_EQ(d.GetInt("button_count"), 1);
  }
  EXPECT_EQ(run.result.at("shown"), "2");
}

// A quit message that reaches the dialog's loop closes the dialog and is handed on to the loop
// that runs after it; the announcement still counts as presented.
TEST(InformDialog, QuitMessageClosesTheDialogAndIsPostedAgain) {
  ScratchDir dir("inform_dialog");
  const std::string out = dir.File("result.txt");
  const long code = RunAndWait(Quote(BinPath("inform_show.exe")) +
                                   " --text=News --link=http://example.test/ --quit-first "
                                   "--out=" + out,
                               60000);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(out), "result=1\nshown=1\nrequeued=1\n");
}

}  // namespace
}  // namespace velkor::test
