/*
 * Checks how agent settings are read from two INI files, one for state and one for info, and how
 * changed values are written back. Each settings test builds one AgentSettings over an in-memory
 * file set and an overrides object, then keeps using it while the files or overrides change
 * underneath, so a value must be looked up at call time. The last test leaves the settings aside
 * and covers the text form of the override list.
 */
#include "agent/agent_settings.h"

#include <gtest/gtest.h>

#include "agent/agent_overrides.h"
#include "agent/memory_ini.h"

namespace velkor {
namespace {

const AgentFilePaths kPaths{"C:\\P\\Tool.original", "C:\\P\\Tool.beta.info"};

// The folder part of the program path, up to its last backslash, is put before each descriptor
// name. A program path without a folder, such as agent.exe, gives the bare name with no backslash
// in front.
TEST(AgentFiles, PathsComeFromTheProgramFolderAndTheDescriptorNames) {
  const AgentFilePaths paths =
      AgentFilePathsFor("C:\\Prog Files\\X_agent.exe", "Tool.original", "Tool.beta.info");
  EXPECT_EQ(paths.state_file, "C:\\Prog Files\\Tool.original");
  EXPECT_EQ(paths.info_file, "C:\\Prog Files\\Tool.beta.info");
  EXPECT_EQ(AgentFilePathsFor("agent.exe", "Tool.original", "Tool.beta.info").state_file,
            "Tool.original");
}

TEST(AgentSettings, KeysReadWithTheirEncodingsAndDefaults) {
  MemoryIniFiles ini;
  AgentOverrides overrides;
  const AgentSettings settings(ini, kPaths, overrides, ":");
  // Nothing on disk: every key gives its default.
  EXPECT_EQ(settings.ProbeSecondsInterval(), 0);
  EXPECT_EQ(settings.VersionOriginal(), 0);
  EXPECT_EQ(settings.AgentText("s31", "Downloading INFO File..."), "Downloading INFO File...");
  EXPECT_EQ(settings.MsgBox().buttons, "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
  EXPECT_EQ(settings.MsgBox().font_name, "Tahoma");
  EXPECT_EQ(settings.MsgBox().font_size, 8);
  EXPECT_EQ(settings.AutoInformW(), 360);

  // The settings object already returned defaults above, so these values show up only if the
  // getters go back to the files instead of keeping what they read first.
  ini.Load(kPaths.state_file,
           "[OriginalSetup]\nProbeSecondsInterval=9223372036854775807\nVersionOriginal=4294967301\n"
           "Stamp=-7\nReAskSecondsLast=abc\n[MsgBox]\nCharSet=177\n");
  EXPECT_EQ(settings.ProbeSecondsInterval(), INT64_MAX);
  // 4294967301 is 2^32 + 5, so dropping the high half leaves 5. The interval above is a 64-bit key
  // and keeps its full range.
  EXPECT_EQ(settings.VersionOriginal(), 5) << "a 32-bit key keeps the low 32 bits";
  EXPECT_EQ(settings.Stamp(), -7);
  EXPECT_EQ(settings.ReAskSecondsLast(), 0) << "text that does not convert gives the default";
  EXPECT_EQ(settings.MsgBox().charset, 177);
  EXPECT_EQ(settings.MsgBoxFont().charset, 177);
  // Only CharSet is present in the section, so the size still falls back to 8: each key takes its
  // default on its own, not the section as a whole.
  EXPECT_EQ(settings.MsgBoxFont().font_size, 8);
}

// The flag is compared as text once surrounding blanks and a pair of quotes are gone. That is why
// "01" is off here, although it equals one as a number.
TEST(AgentSettings, FlagsAreOnOnlyForOneAndOverridesDecideWhenSet) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true},     {" 1 ", true}, {"\"1\"", true}, {"yes", false},
               {"true", false}, {"01", false}, {"", false},     {"2", false}};
  MemoryIniFiles ini;
  AgentOverrides overrides;
  const AgentSettings settings(ini, kPaths, overrides, ":");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ini.Load(kPaths.info_file, std::string("[NewSetup]\nInformFinish=") + c.value + "\n");
    EXPECT_EQ(settings.InformFinish(), c.on);
  }
  // The file states the opposite of what each override leads to, so an answer taken from the file
  // would fail both checks below.
  ini.Load(kPaths.info_file, "[NewSetup]\nInformFinish=0\nBackgroundUpdate=1\n");
  overrides.Set(static_cast<int>(OverrideIndex::kInformFinish), 1);
  overrides.Set(static_cast<int>(OverrideIndex::kBackgroundUpdate), 7);
  EXPECT_TRUE(settings.InformFinish());
  EXPECT_FALSE(settings.BackgroundUpdate()) << "any set value but 1 is off";
}

// Unlike the flags above, this key is converted to an integer first. "01" becomes 1 and is on,
// while "1.0" does not convert and counts as off.
TEST(AgentSettings, AutoInformIsOnForTheNumberOne) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {"01", true}, {"1.0", false}, {"2", false}, {"", false}};
  MemoryIniFiles ini;
  AgentOverrides overrides;
  const AgentSettings settings(ini, kPaths, overrides, ":");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ini.Load(kPaths.info_file, std::string("[General]\nAutoInform=") + c.value + "\n");
    EXPECT_EQ(settings.AutoInform(), c.on);
  }
}

TEST(AgentSettings, TimeKeysWriteTheirReadableCompanionInTheSameCall) {
  MemoryIniFiles ini;
  AgentOverrides overrides;
  const AgentSettings settings(ini, kPaths, overrides, ":");
  // 3913228800 is 45292 days of 86400 seconds, counted from 1899-12-30, which lands exactly on
  // midnight of 1 January 2024.
  settings.SetProbeSecondsLast(3913228800);
  EXPECT_EQ(ini.ReadString(kPaths.state_file, "OriginalSetup", "ProbeSecondsLast", ""),
            "3913228800");
  EXPECT_EQ(ini.ReadString(kPaths.state_file, "OriginalSetup", "__ProbeSecondsLast", ""),
            "01-JAN-2024  00:00:00");
  // A negative time must survive the round trip, and its companion must still be written; the
  // exact text of that companion is left open.
  settings.SetReAskSecondsLast(-1);
  EXPECT_EQ(settings.ReAskSecondsLast(), -1);
  EXPECT_FALSE(
      ini.ReadString(kPaths.state_file, "OriginalSetup", "__ReAskSecondsLast", "").empty());
  // Intervals, versions and stamps have no companion.
  settings.SetProbeSecondsInterval(86400);
  settings.SetStamp(-3);
  // Getting "none" back shows that the key was never written. An empty default could not tell a
  // missing key from an empty one.
  EXPECT_EQ(ini.ReadString(kPaths.state_file, "OriginalSetup", "__ProbeSecondsInterval", "none"),
            "none");
  EXPECT_EQ(settings.Stamp(), -3);
}

// The list has eight entries of one byte each, and 255 stands for an entry that is not set. Empty,
// non-numeric and absent items leave their entry at 255, and items past the eighth are dropped.
// Numbers keep their low byte, so 257 becomes 1 and -1 becomes 255, the same as not set.
TEST(AgentOverrides, ListRoundTripAndPartialLists) {
  AgentOverrides overrides;
  EXPECT_EQ(OverridesToList(overrides), "|255|255|255|255|255|255|255|255|");
  struct Case {
    const char* list;
    const char* expected;
  } cases[] = {
      {"|1||x|0|", "|1|255|255|0|255|255|255|255|"},
      {"|1|1|1|1|1|1|1|1|", "|1|1|1|1|1|1|1|1|"},
      {"|257|-1|", "|1|255|255|255|255|255|255|255|"},
      {"", "|255|255|255|255|255|255|255|255|"},
      {"TRUE", "|255|255|255|255|255|255|255|255|"},
      {"|1|2|3|4|5|6|7|8|9|10|", "|1|2|3|4|5|6|7|8|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // A fresh object for each case, so that entries the list leaves out show 255 and not a value
    // from the case before.
    AgentOverrides o;
    OverridesFromList(c.list, &o);
    EXPECT_EQ(OverridesToList(o), c.expected);
  }
  AgentOverrides set;
  // Only the low byte is kept: 0x1234 becomes 0x34, which is 52.
  set.Set(2, 0x1234);
  set.Set(8, 1);  // no such entry
  set.Set(-1, 1);
  EXPECT_EQ(OverridesToList(set), "|255|255|52|255|255|255|255|255|");
}

}  // namespace
}  // namespace velkor
