// The setup run and the engine launch inside the test process: a real package unpacked into a
// scratch folder, the helper engine started from it, and a display that records what the run
// showed.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/dialog_record.h"
#include "common/test_env_win.h"
#include "package/file_info.h"
#include "package_writer.h"
#include "setup/setup_run.h"
#include "setup/setup_run_win.h"

namespace velkor {
namespace {

using test::BinPath;
using test::ReadWholeFile;
using test::ScratchDir;
using test::WriteWholeFile;

// Records every call in order as one short line each.
class RecordingDisplay final : public SetupDisplay {
 public:
  void SetStatusText(const std::string& text, const std::string& face, int size,
                     int charset) override {
    calls.push_back("status " + text + "|" + face + "|" + std::to_string(size) + "|" +
                    std::to_string(charset));
  }
  void SetProgressRange(int range, int position, int step) override {
    calls.push_back("range " + std::to_string(range) + " " + std::to_string(position) + " " +
                    std::to_string(step));
  }
  void StepProgress() override { ++steps; }
  void ShowActivityBar() override { calls.push_back("activity"); }
  void Show(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
  HWND OwnerWindow() override { return nullptr; }

  // The calls of one kind, in order.
  std::vector<std::string> Of(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

  std::vector<std::string> calls;
  int steps = 0;
};

// "MZ" at 0 and "PE" at 256, as the stub image after its header move; the rest is filler.
std::string StubImage() {
  std::string s(1536, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[256] = 'P';
  s[257] = 'E';
  for (size_t i = 512; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
  return s;
}

// The engine's record lines ("key=value") of its one run; empty when it did not run.
std::string RecordValue(const std::string& record, const std::string& key) {
  const std::string prefix = "\n" + key + "=";
  const std::string text = "\n" + record;
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return "";
  const size_t start = at + prefix.size();
  return text.substr(start, text.find('\n', start) - start);
}

class RunSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_.File("record.txt");
    SetEnvironmentVariableA("VELKOR_ENGINE_RECORD", record_.c_str());
    SetEnvironmentVariableA("VELKOR_ENGINE_OPTIONS", nullptr);
    ASSERT_TRUE(WriteWholeFile(dir_.File("stub.bin"), StubImage()));
    ASSERT_TRUE(WriteWholeFile(dir_.File("readme.src"), std::string(20000, 'r')));
    ASSERT_TRUE(CreateDirectoryA(target_.c_str(), nullptr));
  }

  // A fresh, empty folder to unpack into, as the stub's setup folder always is (blocks append to
  // files that are already there, so each run needs its own).
  std::string FreshFolder(const std::string& name) const {
    const std::string folder = dir_.File(name);
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    return folder;
  }
  void TearDown() override {
    SetEnvironmentVariableA("VELKOR_ENGINE_RECORD", nullptr);
    SetEnvironmentVariableA("VELKOR_ENGINE_OPTIONS", nullptr);
  }

  // A package of the helper engine and a readme; `change` adjusts the plan first.
  template <typename Change>
  std::string WritePackage(Change change) {
    pack::PackagePlan plan;
    plan.stub = dir_.File("stub.bin");
    plan.output = dir_.File("setup.exe");
    plan.files.push_back({"Engine.exe", BinPath("test_engine.exe"), std::nullopt});
    plan.files.push_back({"readme.txt", dir_.File("readme.src"), std::nullopt});
    plan.engine = "Engine.exe";
    plan.block_size = 4096;
    change(plan);
    const pack::PackResult result = pack::WritePackage(plan);
    EXPECT_TRUE(result.ok()) << result.error;
    return plan.output.string();
  }
  std::string WritePackage() {
    return WritePackage([](pack::PackagePlan&) {});
  }

  SetupRunRequest Request(const std::string& package) const {
    SetupRunRequest request;
    request.folder = target_;
    request.package_file = package;
    request.switches = "/lang=7";
    request.foreground = false;
    request.own_exe = dir_.File("own stub.exe");
    return request;
  }

  ScratchDir dir_{"run_setup"};
  std::string target_ = dir_.File("unpacked");
  std::string record_;
};

TEST_F(RunSetupTest, UnpacksStartsTheEngineAndHandsItsOutcomeBack) {
  struct Case {
    const char* label;
    const char* engine_options;
    bool is_agent;
    bool completed;
    std::uint32_t exit_code;
  } cases[] = {
      {"token taken back", "/exit=0", false, true, 0},
      {"token taken back, own exit code", "/exit=7", false, true, 7},
      {"token left in place", "/exit=3 /keepatom", false, false, 3},
      {"agent run", "/exit=0", true, true, 0},
  };
  const std::string package = WritePackage();
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DeleteFileA(record_.c_str());
    SetEnvironmentVariableA("VELKOR_ENGINE_OPTIONS", c.engine_options);
    RecordingDisplay display;
    SetupRunRequest request = Request(package);
    request.folder = FreshFolder("run" + std::to_string(++run));
    request.is_agent = c.is_agent;

    const SetupOutcome outcome = RunSetup(display, request);

    EXPECT_EQ(outcome.completed, c.completed);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    const std::string readme = ReadWholeFile(request.folder + "\\readme.txt");
    EXPECT_TRUE(readme == std::string(20000, 'r')) << "readme of " << readme.size() << " bytes";
    const std::string record = ReadWholeFile(record_);
    const std::string line = RecordValue(record, "cmdline");
    EXPECT_EQ(line.rfind(request.folder + "\\Engine.exe /lang=7 /TH_ID=_", 0), 0u) << line;
    EXPECT_NE(line.find("/OriginExe=\"" + request.own_exe + "\""), std::string::npos) << line;
    EXPECT_EQ(line.find("/AutoUpdateProg") != std::string::npos, c.is_agent) << line;
    EXPECT_EQ(RecordValue(record, "atom"), "1");
    EXPECT_EQ(RecordValue(record, "show"), std::to_string(SW_HIDE));
    // Background run: the status line is set, the window is never shown, only hidden when the
    // engine starts, and the unpacking moved the bars.
    EXPECT_EQ(display.calls.front(), "status Extracting Files...|Tahoma|8|0");
    EXPECT_TRUE(display.Of("show").empty());
    EXPECT_EQ(display.calls.back(), "hide");
    EXPECT_FALSE(display.Of("range").empty());
    EXPECT_GT(display.steps, 0);
  }
}

TEST_F(RunSetupTest, ForegroundRunShowsTheWindowAndTheEngine) {
  const std::string package = WritePackage([](pack::PackagePlan& plan) {
    plan.show_activity_bar = true;
  });
  RecordingDisplay display;
  SetupRunRequest request = Request(package);
  request.foreground = true;

  const SetupOutcome outcome = RunSetup(display, request);

  EXPECT_TRUE(outcome.completed);
  EXPECT_EQ(RecordValue(ReadWholeFile(record_), "show"), std::to_string(SW_SHOW));
  ASSERT_GE(display.calls.size(), 4u);
  EXPECT_EQ(display.calls[0], "activity");
  EXPECT_EQ(display.calls[1].rfind("status Extracting Files...", 0), 0u);
  EXPECT_EQ(display.Of("show").size(), 1u);
  EXPECT_EQ(display.calls.back(), "hide");
}

TEST_F(RunSetupTest, CompletedUpdateRemovesTheShortcutsItsInfoFileNames) {
  struct Case {
    const char* label;
    const char* engine_options;
    bool agent_update;        // the agent's update cycle runs the package
    const char* remove_startup;
    const char* remove_check;
    const char* check_name;   // the file the state file names for the second shortcut
    bool startup_gone;
    bool check_gone;
  } cases[] = {
      {"both asked, completed", "", true, "1", "1", "check.lnk", true, true},
      {"one asked, completed", "", true, "0", "1", "check.LNK", false, true},
      {"both asked, not completed", "/keepatom", true, "1", "1", "check.lnk", false, false},
      // Only shortcuts: the state file could name any file, and the run is elevated.
      {"a file that is no shortcut", "", true, "1", "1", "precious.dll", true, false},
      // A setup file that a user started, with INI files planted beside it.
      {"no update of the agent", "", false, "1", "1", "check.lnk", false, false},
  };
  const std::string package = WritePackage();
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetEnvironmentVariableA("VELKOR_ENGINE_OPTIONS", c.engine_options);
    const std::string startup = dir_.File("startup.lnk");
    const std::string check = dir_.File(c.check_name);
    ASSERT_TRUE(WriteWholeFile(startup, "link"));
    ASSERT_TRUE(WriteWholeFile(check, "link"));
    SetupRunRequest request = Request(package);
    request.folder = FreshFolder("run" + std::to_string(++run));
    request.is_agent = true;
    request.agent_update = c.agent_update;
    request.state_file = dir_.File("state.ini");
    request.info_file = dir_.File("info.ini");
    ASSERT_TRUE(WriteWholeFile(request.state_file, "[UnInstall]\r\nStartUpLink=" + startup +
                                                       "\r\nCheckforNewUpdateLink=" + check +
                                                       "\r\n"));
    ASSERT_TRUE(WriteWholeFile(request.info_file,
                               std::string("[NewSetup]\r\nRemoveStartUpShortcut=") +
                                   c.remove_startup + "\r\nRemoveCheckForNewUpdateShortcut=" +
                                   c.remove_check + "\r\n"));
    RecordingDisplay display;

    RunSetup(display, request);

    EXPECT_EQ(!test::FileExists(startup), c.startup_gone);
    EXPECT_EQ(!test::FileExists(check), c.check_gone);
  }
}

TEST_F(RunSetupTest, LaunchEnginePassesTheEntryArgumentsAndWaitsForTheEngine) {
  const std::string engine = target_ + "\\Engine.exe";
  ASSERT_TRUE(CopyFileA(BinPath("test_engine.exe").c_str(), engine.c_str(), FALSE));
  const TGFileInfo package;
  RecordingDisplay display;
  SetupRunRequest request = Request("");

  const SetupOutcome outcome =
      LaunchEngine(display, package, request, target_, "Engine.exe* /exit=9 /keepatom");

  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.exit_code, 9u);
  const std::string line = RecordValue(ReadWholeFile(record_), "cmdline");
  EXPECT_EQ(line.rfind(engine + " /lang=7 /exit=9 /keepatom /TH_ID=_", 0), 0u) << line;
  // The token's atom is gone again even though the engine left it.
  const std::string token = RecordValue(ReadWholeFile(record_), "token");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(GlobalFindAtomA(RunAtomName(token).c_str()), 0);
  EXPECT_EQ(display.calls, std::vector<std::string>{"hide"});
}

TEST_F(RunSetupTest, EngineThatCannotStartIsReportedWithTheSystemsCode) {
  // The message-box driver answers the box this process shows and records what it said.
  const std::string boxes = dir_.File("boxes.txt");
  test::Process driver;
  ASSERT_TRUE(driver.Start("\"" + BinPath("dialog_driver.exe") + "\" --out=" + boxes +
                           " --timeout=20000 --pid=" + std::to_string(GetCurrentProcessId())));
  const TGFileInfo package;
  RecordingDisplay display;
  const SetupRunRequest request = Request("");
  const SetupOutcome outcome = LaunchEngine(display, package, request, target_, "Missing.exe");
  const std::string token = outcome.token;
  EXPECT_EQ(token.rfind("_" + std::to_string(GetCurrentThreadId()) + "_", 0), 0u) << token;

  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.exit_code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GlobalFindAtomA(RunAtomName(token).c_str()), 0);
  EXPECT_EQ(display.calls, std::vector<std::string>{"hide"});
  ASSERT_TRUE(driver.Wait(30000));
  const std::string text = test::UnescapeRecordValue(ReadWholeFile(boxes));
  EXPECT_NE(text.find("Unable to start the setup program"), std::string::npos) << text;
  EXPECT_NE(text.find("File: " + target_ + "\\Missing.exe"), std::string::npos) << text;
  EXPECT_NE(text.find("(error 2)"), std::string::npos) << text;
}

}  // namespace
}  // namespace velkor
