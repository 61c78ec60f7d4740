#include "setup/unpack_host_win.h"

#include <gtest/gtest.h>

#include "common/test_env_win.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

using test::ReadWholeFile;
using test::ScratchDir;


// The open that appends tells from the system's own answer whether the file was new, which is
// what decides the file's progress step; a failed open still tells it.
TEST(WinUnpackHostAppend, TellsWhetherTheFileWasCreated) {
  ScratchDir dir("append");
  NoSetupDisplay display;
  WinUnpackHost host(display);
  const std::string path = dir.File("part.bin");

  bool created = false;
  std::unique_ptr<UnpackTarget> first = host.OpenTargetToAppend(path, created);
  ASSERT_TRUE(first);
  EXPECT_TRUE(created);
  ASSERT_TRUE(first->Write("first,", 6));
  ASSERT_TRUE(first->Close(0));

  std::unique_ptr<UnpackTarget> second = host.OpenTargetToAppend(path, created);
  ASSERT_TRUE(second);
  EXPECT_FALSE(created);
  ASSERT_TRUE(second->Write("second", 6));
  ASSERT_TRUE(second->Close(0));
  EXPECT_EQ(ReadWholeFile(path), "first,second");

  // Replacing is not appending, and says nothing about it either way.
  std::unique_ptr<UnpackTarget> replaced = host.OpenTarget(path, false);
  ASSERT_TRUE(replaced);
  ASSERT_TRUE(replaced->Close(0));
  EXPECT_EQ(ReadWholeFile(path), "");

  // Held open by another program that shares it with nobody.
  const std::string held = dir.File("held.bin");
  ASSERT_TRUE(test::WriteWholeFile(held, "kept"));
  ScopedHandle holder(
      CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.valid());
  struct Case {
    const char* name;
    std::string path;
    bool created;
  };
  const Case failures[] = {
      {"a file held by another program", held, false},
      {"a folder where the file should be", dir.path(), true},
      {"a missing folder on the way", dir.File("missing\\part.bin"), true},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    created = !c.created;
    EXPECT_FALSE(host.OpenTargetToAppend(c.path, created));
    EXPECT_EQ(created, c.created);
    EXPECT_FALSE(host.LastErrorText().empty());
  }
  holder.Close();
  EXPECT_EQ(ReadWholeFile(held), "kept");
}

}  // namespace
}  // namespace velkor
