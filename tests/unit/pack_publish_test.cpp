// The update-information file that `velkor-pack publish` writes, read back through the agent's
// settings reader: with the system's profile functions on Windows (under Wine in the tests), with
// the in-memory reader that copies their rules elsewhere. Texts with blanks at their edges or in
// quotes, signs and the largest numbers must come back exactly as given.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <climits>
#include <vector>

#include "agent/agent_settings.h"
#include "agent/memory_ini.h"
#include "pack_fixture.h"
#include "publish.h"

namespace velkor::pack::testing {
namespace {

#ifdef _WIN32
// The agent's own access on Windows goes through the profile functions; so does this one.
class ProfileReader : public IniFiles {
 public:
  std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& def) override {
    char buf[4096];
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf, sizeof buf,
                                             file.c_str());
    return std::string(buf, n);
  }
  bool WriteString(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return false;
  }
};
#endif

class PackPublishFile : public PackTest {
 protected:
  std::string PackedSetup() {
    PackagePlan plan = Plan({{"a.txt", "A"}});
    plan.package_token = "TOKEN 7";
    plan.agent_exe_name = "agent.exe";
    plan.info_file_name = "tool.info";
    const PackResult r = WritePackage(plan);
    EXPECT_TRUE(r.ok()) << r.error;
    return plan.output.string();
  }
};

TEST_F(PackPublishFile, ReadsBackThroughTheAgentsReader) {
  const std::string setup = PackedSetup();
  struct Case {
    const char* what;
    std::string program_name, running_process, url, expect_url;
    int32_t version, stamp;
  } cases[] = {
      {"plain texts", "Product", "C:\\Program Files\\Product\\p.exe", "http://h/p", "http://h/p", 2, 5},
      {"blanks at the edges", "  Product  ", " <InstallDir>\\p q.exe ", "C:\\Up dates\\", "C:\\Up dates", 3, -1},
      {"quotes around", "\"Product\"", "\"C:\\p.exe\"", "https://h/p/", "https://h/p", INT32_MAX, INT32_MIN},
      {"markup and separators", "<B>Pro|duct</B>; 1=2", "<InstallDir>\\p.exe", "\\\\server\\share", "\\\\server\\share", 1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IniDocument doc;
    for (const std::string& o : std::vector<std::string>{"Update/DownloadURL_UPDATE=" + c.url, "Update/VersionNew=" + std::to_string(c.version),
                                 "Update/ShutDownMethod=Using WM_QUIT", "Update/RunningProcess=p.exe",
                                 "Update/InformFinish=1"})
      ASSERT_EQ(ApplyOverride(o, doc), "");
    UpdateChoices choices;
    ASSERT_EQ(ReadUpdateChoices(doc, "test", choices), "");
    // Texts as a manifest gives them (overrides trim, which would hide the edge cases).
    choices.program_name = c.program_name;
    choices.running_process = c.running_process;
    choices.stamp = c.stamp;
    PublishedUpdate update;
    ASSERT_EQ(ComposeUpdateInfo(setup, choices, 99, update), "");
    // A file of its own per case: the profile functions may keep a file they read cached.
    const fs::path file = dir_ / "out" / ("tool" + std::to_string(++n) + ".info");
    ASSERT_EQ(WriteFileAtomically(file, update.text), "");

#ifdef _WIN32
    ProfileReader ini;
#else
    MemoryIniFiles ini;
    ini.Load(file.string(), ReadFile(file));
#endif
    const AgentOverrides overrides;
    const AgentSettings s(ini, AgentFilePaths{(dir_ / "out" / "tool.original").string(), file.string()},
                          overrides, ":");
    EXPECT_EQ(s.NewProgramName(), c.program_name);
    EXPECT_EQ(s.RunningProcess(), c.running_process);
    EXPECT_EQ(s.DownloadURL_UPDATE(), c.expect_url);
    EXPECT_EQ(s.VersionNew(), c.version);
    EXPECT_EQ(s.NewStamp(), c.stamp);
    EXPECT_EQ(s.NameOfUpdateFile(), "setup.exe");
    EXPECT_EQ(s.SizeOfUpdateFile(), static_cast<int32_t>(fs::file_size(setup)));
    EXPECT_EQ(s.ShutDownMethod(), "Using WM_QUIT");
    EXPECT_TRUE(s.InformFinish());
    EXPECT_FALSE(s.RestartProcess());
    EXPECT_FALSE(s.AutoInform());
    EXPECT_EQ(update.token, "TOKEN 7");
  }
}

}  // namespace
}  // namespace velkor::pack::testing
