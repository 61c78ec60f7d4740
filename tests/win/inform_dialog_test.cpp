#include <gtest/gtest.h>

#include <string>

#include "common/test_env_win.h"

namespace velkor {
namespace {

using test::BinPath;
using test::ReadWholeFile;
using test::ScratchDir;

// A quit message that reaches the dialog's loop closes the dialog and is handed on to the loop
// that runs after it; the announcement still counts as presented.
TEST(InformDialog, QuitMessageClosesTheDialogAndIsPostedAgain) {
  ScratchDir dir("inform_dialog");
  const std::string out = dir.File("result.txt");
  const long code = test::RunAndWait("\"" + BinPath("inform_show.exe") +
                                         "\" --text=News --link=http://example.test/ --quit-first "
                                         "--out=" + out,
                                     60000);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(out), "result=1\nrequeued=1\n");
}

}  // namespace
}  // namespace velkor
