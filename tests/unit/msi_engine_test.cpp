/*
 * Checks the chain from a command tail to an msiexec run without starting a process:
 * ReadMsiEngineOptions parses the tail, MsiEngineOptionsProblem says in words why the options
 * cannot be used, MsiexecCommandLine builds the call and MsiInstallCompleted judges its exit code.
 * An empty problem text is the sign to go on. The functions work on strings and numbers, so no
 * installer is needed.
 */
#include "engines/msi/msi_engine.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// 64 hexadecimal digits in mixed case: the length passes the check, and the case must come through
// parsing unchanged.
const char kSha[] = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

TEST(MsiEngine, ReadsThePackagesArgumentsAndTheStubsSwitches) {
  // The tail mixes quoted and bare values with switches that take none. Quotes are dropped but the
  // blanks inside them stay, /TH_ID= ends up in token, and /OriginExe= must not disturb its
  // neighbours.
  const MsiEngineOptions o = ReadMsiEngineOptions(
      "/hide /msi=product.msi /msisha256=" + std::string(kSha) +
      " /properties=\"ALLUSERS=1 ADDLOCAL=ALL\" /target=\"C:\\Program Files\\Tool\" /agent=a.exe"
      " /state=tool.original /product=Tool /version=4 /TH_ID=_1234"
      " /OriginExe=\"D:\\setup.exe\" /AutoUpdateProg");
  EXPECT_EQ(o.msi, "product.msi");
  EXPECT_EQ(o.msi_sha256, kSha);
  EXPECT_EQ(o.properties, "ALLUSERS=1 ADDLOCAL=ALL");
  EXPECT_EQ(o.target, "C:\\Program Files\\Tool");
  EXPECT_EQ(o.agent, "a.exe");
  EXPECT_EQ(o.state, "tool.original");
  EXPECT_EQ(o.product, "Tool");
  EXPECT_EQ(o.version, "4");
  EXPECT_EQ(o.token, "_1234");
  EXPECT_TRUE(o.hidden);
  EXPECT_TRUE(o.update);
  EXPECT_EQ(MsiEngineOptionsProblem(o), "");
}

TEST(MsiEngine, RefusesWhatWouldReachOutsideTheSetupFolderOrCannotBeDone) {
  struct Case {
    const char* tail;
    const char* problem;  // "" when the options can be carried out
  };
  // C:product.msi has no slash, yet it is refused like a path, because Windows resolves it against
  // the current folder of drive C. The last rows show dependencies: an agent needs a target and a
  // product, a state file needs a target.
  const Case cases[] = {
      {"/msi=product.msi", ""},
      {"", "/msi= names no file of the setup folder"},
      {"/msi=..\\other.msi", "/msi= names no file of the setup folder"},
      {"/msi=C:product.msi", "/msi= names no file of the setup folder"},
      {"/msi=\"\\\\server\\share\\p.msi\"", "/msi= names no file of the setup folder"},
      {"/msi=\"sub/p.msi\"", "/msi= names no file of the setup folder"},
      {"/msi=..", "/msi= names no file of the setup folder"},
      {"/msi=p.msi /msisha256=abc", "/msisha256= is not 64 hexadecimal digits"},
      {"/msi=p.msi /agent=..\\a.exe /target=C:\\T /product=T", "/agent= is not a plain file name"},
      {"/msi=p.msi /state=x\\t.original /target=C:\\T", "/state= is not a plain file name"},
      {"/msi=p.msi /agent=a.exe /product=T", "the agent and its setup-state file need /target="},
      {"/msi=p.msi /state=t.original", "the agent and its setup-state file need /target="},
      {"/msi=p.msi /agent=a.exe /target=C:\\T", "the agent's logon start needs /product="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MsiEngineOptionsProblem(ReadMsiEngineOptions(c.tail)), c.problem) << c.tail;
  }
}

TEST(MsiEngine, MsiexecLineInstallsFromTheSetupFolderWithALog) {
  MsiEngineOptions o = ReadMsiEngineOptions(
      "/msi=product.msi /target=\"C:\\Program Files\\Tool\" /properties=\"ALLUSERS=1\"");
  EXPECT_EQ(MsiexecCommandLine("C:\\Windows\\system32\\msiexec.exe", "C:\\Temp\\SETUP_1", o,
                               "C:\\Temp\\SETUP_1\\velkor-msi.log"),
            "\"C:\\Windows\\system32\\msiexec.exe\" /i \"C:\\Temp\\SETUP_1\\product.msi\" /qb"
            " /l*v \"C:\\Temp\\SETUP_1\\velkor-msi.log\" REBOOT=ReallySuppress"
            " INSTALLDIR=\"C:\\Program Files\\Tool\" ALLUSERS=1");
  o = ReadMsiEngineOptions("/msi=p.msi /hide");
  // /hide turns /qb into /qn, and without a target or properties the line ends after the REBOOT
  // property.
  EXPECT_EQ(MsiexecCommandLine("m.exe", "S", o, "S\\l.log"),
            "\"m.exe\" /i \"S\\p.msi\" /qn /l*v \"S\\l.log\" REBOOT=ReallySuppress");
}

TEST(MsiEngine, OnlySuccessAndRestartRequiredCompleteTheRun) {
  EXPECT_TRUE(MsiInstallCompleted(0));
  // 3010 is the installer's success code with a restart still due.
  EXPECT_TRUE(MsiInstallCompleted(3010));
  for (std::uint32_t code : {1602u, 1603u, 1618u, 1620u, 1638u, 1u, 259u})
    EXPECT_FALSE(MsiInstallCompleted(code)) << code;
}

}  // namespace
}  // namespace velkor
