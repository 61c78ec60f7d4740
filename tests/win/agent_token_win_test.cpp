/*
 * Builds small setup packages and text files in a scratch folder and lets CheckSecretToken compare
 * each with the package token of an agent read from its own package. Package and Inform return the
 * path of what they wrote, so the case tables can build their inputs in place. One test passes
 * packages as update files, the other passes bar-separated text as inform files.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "agent/agent_download_win.h"
#include "package/update_info.h"
#include "common/test_env_win.h"
#include "package/file_info.h"
#include "package/token.h"
#include "package_writer.h"

namespace velkor {
namespace {

using test::BinPath;
using test::ScratchDir;
using test::WriteWholeFile;

class SecretToken : public ::testing::Test {
 protected:
  // A setup file carrying `token` (empty: a package without one).
  std::string Package(const std::string& name, const std::string& token) {
    pack::PackagePlan plan;
    plan.stub = BinPath("velkor-stub.exe");
    plan.output = dir_.File(name);
    const std::string readme = dir_.File(name + ".txt");
    // EXPECT and not ASSERT here and below: a gtest ASSERT returns without a value, which a
    // function returning a string cannot do.
    EXPECT_TRUE(WriteWholeFile(readme, "content"));
    plan.files.push_back({"readme.txt", readme, std::nullopt});
    plan.package_token = token;
    const pack::PackResult result = pack::WritePackage(plan);
    EXPECT_TRUE(result.ok()) << result.error;
    return plan.output.string();
  }
  // Writes raw text without any package structure, so it also serves for the update file that is
  // no package at all.
  std::string Inform(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }

  // gtest makes a new fixture object for every test, which is why both tests can write an
  // "agent.exe".
  ScratchDir dir_{"agent_token"};
};

TEST_F(SecretToken, UpdateFileMustCarryTheAgentsPackageToken) {
  const TGFileInfo agent(Package("agent.exe", "token-A"));
  struct Case {
    const char* name;
    std::string path;
    bool same;
  } cases[] = {
      {"same token", Package("same.exe", "token-A"), true},
      {"other token", Package("other.exe", "token-B"), false},
      {"no token", Package("none.exe", ""), false},
      {"no package at all", Inform("plain.exe", std::string(5000, 'x')), false},
      {"missing file", dir_.File("missing.exe"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckSecretToken(agent, c.path, kUpdateFileKind), c.same);
  }
  // Two descriptors without a valid token never match each other.
  const TGFileInfo tokenless(Package("agent2.exe", ""));
  EXPECT_FALSE(CheckSecretToken(tokenless, Package("none2.exe", ""), kUpdateFileKind));
}

// The token is the second field, between the first and second bar, and counts only in scrambled
// form. The oversized record holds the right token too, so only its length can make it fail.
TEST_F(SecretToken, InformRecordMustCarryTheAgentsPackageToken) {
  const TGFileInfo agent(Package("agent.exe", "token-A"));
  struct Case {
    const char* name;
    std::string text;
    bool same;
  } cases[] = {
      {"same token", "x|" + ScrambleToken("token-A", 3) + "|a|b|Hello|World", true},
      {"other token", "x|" + ScrambleToken("token-B", 3) + "|a|b|Hello", false},
      {"token not scrambled", "x|token-A|a|b|Hello", false},
      {"no bars", "token-A", false},
      {"larger than an inform file can be",
       "x|" + ScrambleToken("token-A", 3) + "|a|b|" + std::string(kMaxAgentInfoFileSize, 'x'),
       false},
  };
  // Numbers the files inform1.txt to inform5.txt, one per case.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Inform("inform" + std::to_string(++n) + ".txt", c.text);
    EXPECT_EQ(CheckSecretToken(agent, path, kInformFileKind), c.same);
  }
  // Holds the agent's own token in the usual field, so a wrong token cannot be why the next check
  // gives false.
  const std::string good = Inform("good.txt", "|" + ScrambleToken("token-A", 4) + "|a|b|Hi");
  EXPECT_FALSE(CheckSecretToken(agent, good, kInfoFileKind)) << "no token check for kind 1";
  EXPECT_FALSE(CheckSecretToken(agent, "", kInformFileKind));
}

}  // namespace
}  // namespace velkor
