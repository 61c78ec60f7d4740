/*
 * Checks the rules that decide whether a downloaded file's name and an update's address are
 * acceptable, when a download shows its progress and which message its failure gives, and how the
 * agent's command lines and waits are built. The functions take plain values and return text,
 * flags or numbers, so the tests need no files, network or shared state and can run in any order.
 * The two functions that look for a problem return an empty string to accept and a text to refuse,
 * which is why the tables compare emptiness with a refused flag.
 */
#include "package/update_info.h"

#include <gtest/gtest.h>

#include "agent/transient_launch.h"

namespace velkor {
namespace {

TEST(DownloadFileName, HostileNamesAreRefused) {
  // The list holds more than the three names given: it also covers X_ToolAgent with .exe, .log,
  // .1.exe and .2.exe, but not .3.exe. Matching ignores letter case.
  const std::vector<std::string> own =
      AgentOwnFileNames("ToolAgent.exe", "Tool.original", "Tool.beta.info");
  struct Case {
    const char* name;
    bool refused;
  } cases[] = {
      {"setup-2.exe", false},     {"News v2.txt", false},     {"a.b.c", false},
      {"", true},                 {".", true},                {"..", true},
      {"*", true},                {"*.*", true},              {"set?p.exe", true},
      {"a<b", true},              {"a>b", true},              {"a\"b", true},
      {"C:x.exe", true},          {"setup.exe:stream", true}, {"a\\b", true},
      {"a/b", true},              {"a|b", true},              {"tab\there", true},
      {"NUL", true},
      {"nul.txt", true},          {"Com1", true},             {"LPT9.log", true},
      {"con .txt", true},         {"CONOUT$", true},          {"COM", false},
      {"console.txt", false},     {"setup.exe.", true},       {"setup.exe ", true},
      {"SETUP~1.EXE", true},      {"toolagent.exe", true},    {"X_TOOLAGENT.EXE", true},
      {"x_toolagent.log", true},  {"tool.ORIGINAL", true},    {"Tool.beta.info", true},
      {"Tool.info", false},       {"X_ToolAgent.2.exe", true}, {"X_ToolAgent.3.exe", false},
      {"x_toolagent.1.EXE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!DownloadFileNameProblem(c.name, own).empty(), c.refused);
  }
  // The longest accepted name has 200 characters.
  EXPECT_FALSE(DownloadFileNameProblem(std::string(201, 'a'), own).empty());
  EXPECT_TRUE(DownloadFileNameProblem(std::string(200, 'a'), own).empty());
  // A control byte hidden after a NUL still counts.
  EXPECT_FALSE(DownloadFileNameProblem(std::string("ok\0.exe", 7), own).empty());
}

// The source decides, not the path alone: \\server\share is refused from web information but
// accepted otherwise. Either slash counts, also mixed, so "\/server" is a network path too.
TEST(UpdateAddress, NetworkPathsFromWebInformationAreRefused) {
  struct Case {
    const char* base;
    bool from_web;
    bool refused;
  } cases[] = {
      {"\\\\server\\share", true, true}, {"//server/share", true, true},
      {"\\/server", true, true},         {"\\\\server\\share", false, false},
      {"C:\\Updates", true, false},      {"http://host/u", true, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(!UpdateAddressProblem(c.base, c.from_web).empty(), c.refused);
  }
  EXPECT_TRUE(IsFolderAddress("C:\\Updates"));
  // Tells only the kind of address; a network path is a folder here even though web information
  // may not name one.
  EXPECT_TRUE(IsFolderAddress("\\\\srv\\s"));
  EXPECT_FALSE(IsFolderAddress("http://h"));
}

TEST(AgentDownload, ProgressWindowAndFailureMessages) {
  EXPECT_TRUE(ShowAgentDownloadProgress(kUpdateFileKind, true, false));
  EXPECT_FALSE(ShowAgentDownloadProgress(kUpdateFileKind, true, true));
  EXPECT_FALSE(ShowAgentDownloadProgress(kUpdateFileKind, false, false));
  EXPECT_FALSE(ShowAgentDownloadProgress(kInformFileKind, true, false));
  EXPECT_FALSE(ShowAgentDownloadProgress(kInfoFileKind, true, false));

  // S3, S4 and S5 mark which text was picked. A folder address gives S4 and a web address S5, both
  // behind the address; an abort gives S3 alone.
  struct Case {
    const char* address;
    bool aborted;
    const char* message;
  } cases[] = {
      {"C:\\Updates\\s.exe", false, "C:\\Updates\\s.exe<P><P>S4"},
      {"\\\\srv\\s\\s.exe", false, "\\\\srv\\s\\s.exe<P><P>S4"},
      {"http://h/s.exe", false, "http://h/s.exe<P><P>S5"},
      {"http://h/s.exe", true, "S3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(DownloadFailureMessage(c.address, c.aborted, "S3", "S4", "S5"), c.message);
  }
  EXPECT_NE(NothingFetchedText("C:\\T\\x", true), "");
}

TEST(TransientLaunch, CommandLines) {
  // The result starts with a space so that it can be appended to a command. An empty wait drops
  // /SleepX, and two empty values give an empty string without the space.
  EXPECT_EQ(TransientArguments("|1|1|1|1|1|1|1|1|", "30"),
            " /TRANSIENTx=|1|1|1|1|1|1|1|1| /SleepX=30");
  EXPECT_EQ(TransientArguments("TRUE", ""), " /TRANSIENTx=TRUE");
  EXPECT_EQ(TransientArguments("", ""), "");
  // The folder brings its own trailing backslash; none is added.
  EXPECT_EQ(RestartCommandLine("C:\\Tools\\", "ToolAgent.exe", "|255|255|255|255|255|255|255|255|"),
            "C:\\Tools\\ToolAgent.exe /_ZZ=99 /WAIT=10 /TRANSIENT=|255|255|255|255|255|255|255|255|");
  EXPECT_EQ(WaitMilliseconds(5), 5000u);
  EXPECT_EQ(WaitMilliseconds(0), 0u);
  EXPECT_EQ(WaitMilliseconds(-3), 0u);
  // 5000000 seconds are 5000000000 ms, above the 32-bit maximum of 4294967295. Wrapping would
  // leave 705032704, so the value is held at the maximum.
  EXPECT_EQ(WaitMilliseconds(5000000), 0xFFFFFFFFu) << "no wrap into a short wait";
}

}  // namespace
}  // namespace velkor
