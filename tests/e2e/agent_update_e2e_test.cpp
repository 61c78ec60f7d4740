// The agent's update cycle end to end: a setup package installs the agent into a product folder
// whose name holds a blank; the product is the fake product copied there; nginx serves the
// update information and a new setup file of the same package (engine: the test engine, which
// records its command line and installs the new files). The real transient agent probes, asks,
// downloads, shuts the product down, runs the setup, records the version, restarts the product
// and relaunches itself, while the test watches files, processes, the listener and the boxes.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "agent_e2e_support.h"
#include "base/ini_text.h"
#include "common/dialog_record.h"
#include "common/test_env_win.h"
#include "common/test_signer_win.h"
#include "net/http_win.h"
#include "package_writer.h"

namespace velkor {
namespace {

using test::BinPath;
using test::CountNotes;
using test::FileExists;
using test::FixtureDir;
using test::FixtureValue;
using test::g_notes;
using test::IniValue;
using test::LinesOf;
using test::NamedEvent;
using test::Occurrences;
using test::Process;
using test::ReadWholeFile;
using test::ScopedVariable;
using test::ScratchDir;
using test::TestModeKey;
using test::WaitFor;
using test::WriteWholeFile;

constexpr DWORD kLimitMs = test::kEventLimitMs;
constexpr UINT kListenerMessage = WM_APP + 18;
const char kToken[] = "update-token-A";

// The notifications of the update cycle (its download and setup run), in order.
std::vector<std::pair<WPARAM, LPARAM>> CycleNotes() {
  std::vector<std::pair<WPARAM, LPARAM>> notes;
  for (const auto& n : g_notes)
    if (n.first == kNotifyUpdateDownload || n.first == kNotifySetupRun) notes.push_back(n);
  return notes;
}

uint32_t FileDosDate(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  FILETIME local;
  WORD date = 0, time = 0;
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, &date, &time);
  return (static_cast<uint32_t>(date) << 16) | time;
}

// The engine's records (see test_engine.cpp): one map per run.
std::vector<std::map<std::string, std::string>> EngineRecords(const std::string& path) {
  std::vector<std::map<std::string, std::string>> records(1);
  for (const std::string& line : LinesOf(ReadWholeFile(path))) {
    if (line == "end") {
      records.emplace_back();
      continue;
    }
    const size_t eq = line.find('=');
    if (eq != std::string::npos) records.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  records.pop_back();
  return records;
}

// A running fake product with one visible, titled window; ended when the object goes, so no
// product outlives its test.
struct RunningProduct {
  RunningProduct() = default;
  ~RunningProduct() { process.Kill(); }
  RunningProduct(const RunningProduct&) = delete;
  RunningProduct& operator=(const RunningProduct&) = delete;
  Process process;
  std::string log;
};

class UpdateE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FixtureValue("port").empty()) << "nginx fixture not running";
    // A case of a table of cases is named "Name/N".
    std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test_name.begin(), test_name.end(), '/', '_');
    www_ = FixtureDir() + "\\www\\update_" + test_name;
    CreateDirectoryA(www_.c_str(), nullptr);
    url_ = InfoAddress(test_name);
    crawl_url_ = "http://127.0.0.1:" + FixtureValue("port") + "/crawl/update_" + test_name;
    // Each test's agent has a window class of its own, so agents of tests that run at the same
    // time never take each other for a running copy.
    agent_name_ = "upd" + std::to_string(GetCurrentProcessId()) + ".exe";
    ASSERT_TRUE(CreateDirectoryA(temp_.c_str(), nullptr));
    // A program where the system would find it by cutting the unquoted path of the product
    // folder at its blank: it must never run.
    ASSERT_TRUE(CopyFileA(BinPath("test_engine.exe").c_str(), decoy_.c_str(), FALSE));
    test::ForgetRecordedSerials();
    listener_ = test::CreateListener("UpdateE2EListener", kListenerMessage);
    ASSERT_NE(listener_, nullptr);
    InstallProduct();
  }

  // The web address of the update information (and, by default, of the update): the test's
  // folder on the nginx fixture.
  virtual std::string InfoAddress(const std::string& test_name) const {
    return "http://127.0.0.1:" + FixtureValue("port") + "/update_" + test_name;
  }

  // The texts of a message box that should not be there, to say which box it is.
  static BOOL CALLBACK AppendChildText(HWND child, LPARAM param) {
    char text[1024] = {};
    SendMessageA(child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    *reinterpret_cast<std::string*>(param) += std::string(" [") + text + "]";
    return TRUE;
  }
  static std::string BoxTexts() {
    const HWND box = FindWindowA("VMsgBox", nullptr);
    std::string out;
    if (box != nullptr) EnumChildWindows(box, AppendChildText, reinterpret_cast<LPARAM>(&out));
    return out;
  }

  void TearDown() override {
    // The agent's own account of a failed case.
    if (HasFailure()) std::fprintf(stderr, "agent trace:\n%s\n", Trace().c_str());
    // Whatever agent still runs from the product folder is told to stop and waited for; a
    // relaunch under way is let come first.
    if (Trace().find(".. WinExec - ") != std::string::npos) WaitForRelaunchedAgent();
    for (HWND w = AgentWindow(); w; w = AgentWindow()) {
      PostMessageA(w, wm_ShutDown, 0, 0);
      if (!test::WaitFor("the agent's window to go", [&] { return !IsWindow(w); })) break;
    }
    test::WaitFor("the transient copy to delete itself", [&] { return !FileExists(Transient()); });
    KillRestartedProducts();
    if (listener_) DestroyWindow(listener_);
    EXPECT_TRUE(DecoyRecords().empty()) << "the program at the cut path ran";
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((www_ + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileA((www_ + "\\" + fd.cFileName).c_str());
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(www_.c_str());
  }

  // The first installation: a package with the agent, run so that its engine copies the agent
  // into the product folder; then the product program beside it.
  void InstallProduct() {
    const ScopedVariable record("VELKOR_ENGINE_RECORD", dir_.File("install-record.txt"));
    const ScopedVariable options("VELKOR_ENGINE_OPTIONS", "");
    pack::PackagePlan layout = Layout(dir_.File("install.exe"), kToken, 1);
    const pack::PackResult result = pack::WritePackage(layout);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(test::RunAndWait("\"" + layout.output.string() + "\" /hide", kLimitMs), 0);
    ASSERT_TRUE(FileExists(Agent()));
    ASSERT_TRUE(CopyFileA(BinPath("fake_product.exe").c_str(), Product().c_str(), FALSE));
    installed_agent_ = ReadWholeFile(Agent());
  }

  // A package of this product: the engine, which installs into the product folder, and for an
  // update the new product files. `seed` changes the scrambling filler and so the agent copy.
  pack::PackagePlan Layout(const std::string& output, const std::string& token, uint32_t seed,
                           const std::string& engine_extra = "") {
    pack::PackagePlan layout;
    layout.stub = BinPath("velkor-stub.exe");
    layout.output = output;
    layout.files.push_back({"Engine.exe", BinPath("test_engine.exe"), std::nullopt});
    layout.engine = "Engine.exe";
    layout.engine_args = "/install=\"" + product_ + "\"" + engine_extra;
    layout.has_agent = true;
    layout.agent_exe_name = agent_name_;
    layout.info_url = InfoFromCrawl() ? crawl_url_ : url_;
    layout.info_file_name = "tool.info";
    layout.package_token = token;
    layout.trace_log = true;
    layout.seed = seed;
    if (!public_key_.empty()) layout.public_key = public_key_;
    return layout;
  }

  // Version 2 of the product as a setup file at `path`.
  std::string WriteUpdate(const std::string& path, const std::string& token = kToken,
                          const std::string& engine_extra = "") {
    const std::string version = dir_.File("version.src");
    EXPECT_TRUE(WriteWholeFile(version, "2"));
    pack::PackagePlan layout = Layout(path, token, 2, engine_extra);
    layout.files.push_back({"product.exe", BinPath("fake_product.exe"), std::nullopt});
    layout.files.push_back({"version.txt", version, std::nullopt});
    const pack::PackResult result = pack::WritePackage(layout);
    EXPECT_TRUE(result.ok()) << result.error;
    return ReadWholeFile(path);
  }

  // Whether the agent is installed to fetch its update information from the crawling location
  // of the web server (a few kilobytes a second), so a test can catch it transferring.
  virtual bool InfoFromCrawl() const { return false; }

  std::string Agent() const { return product_ + "\\" + agent_name_; }
  std::string Transient() const { return product_ + "\\X_" + agent_name_; }
  std::string Product() const { return product_ + "\\product.exe"; }
  std::string StateFile() const { return product_ + "\\tool.original"; }
  std::string InfoFile() const { return product_ + "\\tool.info"; }
  std::string TraceLog() const {
    return product_ + "\\X_" + agent_name_.substr(0, agent_name_.size() - 4) + ".log";
  }
  std::string Trace() const { return ReadWholeFile(TraceLog()); }
  std::string Version() const { return IniValue(StateFile(), "OriginalSetup", "VersionOriginal"); }

  // The setup-state file of the installation: version 5, the probe interval, the texts of the
  // cycle; `more` is appended (further sections).
  void WriteState(const std::string& interval = "-1", const std::string& more = "") {
    ASSERT_TRUE(WriteWholeFile(
        StateFile(),
        "[OriginalSetup]\r\nVersionOriginal=5\r\nProbeSecondsInterval=" + interval +
            "\r\nStamp=1\r\nProgramName=Tool\r\n"
            "[Directories]\r\nTargetDir=" +
            product_ +
            "\r\nSharedDir=\r\nAuxiliaryDir=\r\n"
            "[AutoUpdate]\r\ns11=\"PROG_NAME 6 is out. \"\r\ns12=Download and install it?\r\n"
            "s13=Download it?\r\ns18=It is installed now.\r\ns19=It is downloaded now.\r\n"
            "s14=Install PROG_NAME now?\r\ns20=PROG_NAME is installed now.\r\n"
            "s15=Please close PROG_NAME.\r\ns16=\"PROG_NAME is up to date. \"\r\n"
            "s17=Start PROG_NAME again?\r\ns21=Nothing new.\r\ns22=Look for updates?\r\n"
            "[MsgBox]\r\nConfirm=Frage\r\nAttention=Achtung\r\nError=Fehler\r\n" +
            more));
  }

  // The update information for the setup file `setup` (its size is published) at `base`;
  // `settings` are further [NewSetup] lines. Each call publishes a new stamp, so every probe
  // finds a new offer.
  std::string Info(const std::string& base, const std::string& setup, const std::string& settings,
                   const std::string& name = "setup.exe") {
    return "[NewSetup]\r\nDownloadURL_UPDATE=" + base + "\r\nNameOfUpdateFile=" + name +
           "\r\nSizeOfUpdateFile=" + std::to_string(setup.size()) +
           "\r\nVersionNew=6\r\nStamp=" + std::to_string(++stamp_) +
           "\r\nValidVersions=5\r\nProgramName=Tool Pro\r\nRunningProcess=<InstallDir>product.exe"
           "\r\n" +
           settings;
  }
  void Serve(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(WriteWholeFile(www_ + "\\" + name, bytes));
  }
  // Publishes the update on the web server (the setup file is written once per test).
  void Publish(const std::string& settings) {
    if (setup_.empty()) setup_ = WriteUpdate(www_ + "\\setup.exe");
    Serve("tool.info", Info(url_, setup_, settings));
  }

  // Starts the product with a visible titled window; waits until the window exists.
  // `more`: further switches of the fake product.
  void StartProduct(RunningProduct& product, const std::string& more = "") {
    const std::string ready = dir_.File("ready" + std::to_string(++product_starts_) + ".txt");
    product.log = dir_.File("product" + std::to_string(product_starts_) + ".log");
    ASSERT_TRUE(product.process.Start("\"" + Product() + "\" \"/Window=ToolMain|Tool Pro|V\" " +
                                      "\"/Ready=" + ready + "\" \"/Log=" + product.log +
                                      "\" /Limit=240000" + more));
    ASSERT_TRUE(test::WaitFor("the product's ready file", [&] { return FileExists(ready); }));
  }
  static bool Ended(RunningProduct& product, DWORD* code = nullptr) {
    DWORD c = 0;
    const bool ended = WaitForSingleObject(product.process.handle(), 0) == WAIT_OBJECT_0;
    if (ended && GetExitCodeProcess(product.process.handle(), &c) && code) *code = c;
    return ended;
  }
  // The starts of the product that the agent made (the test's own starts carry "/Limit=").
  std::vector<std::string> Restarts() const {
    std::vector<std::string> restarts;
    for (const std::string& line : LinesOf(ReadWholeFile(starts_)))
      if (line.find("/Limit=") == std::string::npos) restarts.push_back(line);
    return restarts;
  }
  void KillRestartedProducts() {
    for (const std::string& line : Restarts()) {
      const DWORD pid = std::strtoul(line.c_str() + 4, nullptr, 10);
      HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
      if (!h) continue;
      TerminateProcess(h, 0);
      WaitForSingleObject(h, 10000);
      CloseHandle(h);
    }
  }

  // Starts the plain agent with `args` and the listener; waits until the transient copy has
  // answered the listener with its window.
  void StartAgent(const std::string& args) {
    agent_window_ = test::StartAgentWithListener(Agent(), args, listener_);
    ASSERT_NE(agent_window_, nullptr);
  }
  LRESULT Control(int code, int argument) {
    return SendMessageA(agent_window_, wm_AgentMsg, static_cast<WPARAM>(code),
                        static_cast<LPARAM>(argument));
  }
  // Probes now and waits until the update cycle of that probe has ended; its result.
  std::string ProbeAndWaitForCycle() {
    const int cycles = Occurrences(Trace(), "PerformAutoUpdate() - END");
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    return WaitForCycleEnd(cycles + 1);
  }
  // Waits until the trace holds `n` ends of the update cycle; the result of the last.
  std::string WaitForCycleEnd(int n) {
    std::string result;
    test::WaitFor("the update cycle's end in the trace", [&] {
      const std::string log = Trace();
      if (Occurrences(log, "PerformAutoUpdate() - END    Result=") < n) return false;
      const size_t p = log.rfind("PerformAutoUpdate() - END    Result=");
      const size_t e = log.find("\r\n", p);
      if (e == std::string::npos) return false;
      result = log.substr(p + 36, e - p - 36);
      return true;
    });
    return result;
  }
  // Waits until a transient agent other than the one the test started has its window; nullptr
  // when none came.
  HWND WaitForRelaunchedAgent() {
    DWORD first = 0;
    GetWindowThreadProcessId(agent_window_, &first);
    const std::string cls = ".AutoUpdate.X_" + agent_name_.substr(0, agent_name_.size() - 4);
    HWND found = nullptr;
    test::WaitFor("the relaunched agent's window", [&] {
      for (HWND w = FindWindowExA(nullptr, nullptr, cls.c_str(), nullptr); w;
           w = FindWindowExA(nullptr, w, cls.c_str(), nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != first) found = w;
      }
      return found != nullptr;
    });
    return found;
  }
  // A window of an agent that runs from this test's product folder; nullptr when none.
  HWND AgentWindow() const {
    const std::string cls = ".AutoUpdate.X_" + agent_name_.substr(0, agent_name_.size() - 4);
    return FindWindowA(cls.c_str(), nullptr);
  }

  // Records of the program at the cut path.
  std::vector<std::map<std::string, std::string>> DecoyRecords() const {
    std::vector<std::map<std::string, std::string>> found;
    for (const auto& r : EngineRecords(record_))
      if (r.count("exe") && lstrcmpiA(r.at("exe").c_str(), decoy_.c_str()) == 0) found.push_back(r);
    return found;
  }
  std::vector<std::map<std::string, std::string>> UpdateRecords() const {
    std::vector<std::map<std::string, std::string>> found;
    for (const auto& r : EngineRecords(record_))
      if (!r.count("exe") || lstrcmpiA(r.at("exe").c_str(), decoy_.c_str()) != 0)
        found.push_back(r);
    return found;
  }
  // A dialog driver answering the agent's boxes.
  void StartDriver(Process& driver, const std::string& out, const std::string& args) {
    ASSERT_TRUE(driver.Start("\"" + BinPath("dialog_driver.exe") + "\" --out=" + out +
                             " --timeout=60000 " + args));
  }
  static std::vector<test::DialogRecord> Boxes(Process& driver, const std::string& out) {
    DWORD code = 1;
    EXPECT_TRUE(driver.Wait(kLimitMs, &code));
    EXPECT_EQ(code, 0u) << ReadWholeFile(out);
    return test::ReadDialogRecords(out);
  }

  ScratchDir dir_{"update_e2e"};
  std::string product_ = dir_.File("my product");
  std::string decoy_ = dir_.File("my.exe");
  std::string temp_ = dir_.File("temp");
  std::string record_ = dir_.File("record.txt");
  std::string starts_ = dir_.File("starts.txt");
  ScopedVariable tmp_{"TMP", temp_};
  ScopedVariable temp_var_{"TEMP", temp_};
  ScopedVariable record_var_{"VELKOR_ENGINE_RECORD", record_};
  ScopedVariable options_var_{"VELKOR_ENGINE_OPTIONS", ""};
  ScopedVariable starts_var_{"VELKOR_PRODUCT_STARTS", starts_};
  std::string www_;
  std::string url_;
  std::string crawl_url_;  // the same files at a few kilobytes a second
  std::string agent_name_;
  std::string installed_agent_;
  HWND listener_ = nullptr;
  HWND agent_window_ = nullptr;
  std::string setup_;       // the published setup file
  std::string public_key_;  // the publisher's key file the packages carry, "" for none
  int stamp_ = 10;
  int product_starts_ = 0;
};

TEST_F(UpdateE2E, UpdateStopsTheProductInstallsRestartsItAndRelaunchesTheAgent) {
  // The shortcuts: one real one, and a file that is no shortcut.
  const std::string startup = dir_.File("Tool.lnk");
  const std::string precious = dir_.File("precious.txt");
  ASSERT_TRUE(WriteWholeFile(startup, "link"));
  ASSERT_TRUE(WriteWholeFile(precious, "keep me"));
  WriteState("0", "[UnInstall]\r\nStartUpLink=" + startup +
                      "\r\nCheckforNewUpdateLink=" + precious + "\r\n");
  Publish(std::string("ShutDownMethod=Issue a Message Box\r\nRestartProcess=1\r\n") +
          "BackgroundUpdate=1\r\nRemoveStartUpShortcut=1\r\nRemoveCheckForNewUpdateShortcut=1\r\n");
  // A folder of another setup run under the name the setup folder once had (the low half of
  // the agent file's date): never the agent's to delete.
  const std::string foreign = temp_ + "\\SETUP_" + std::to_string(FileDosDate(Agent()) & 0xFFFF);
  ASSERT_TRUE(CreateDirectoryA(foreign.c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(foreign + "\\engine-at-work.txt", "busy"));
  RunningProduct product;
  StartProduct(product);
  NamedEvent box_seen;
  NamedEvent engine_seen;
  const ScopedVariable hold("VELKOR_ENGINE_OPTIONS", "/hold=" + engine_seen.name());
  // Box 1 asks before the probe (override entry 0), box 2 asks the user to close the product,
  // box 3 is the relaunched agent asking before its own probe: the overrides came along.
  Process driver;
  const std::string boxes_file = dir_.File("boxes.txt");
  StartDriver(
      driver, boxes_file,
      "--count=3 --box=click:Yes --box=hold:" + box_seen.name() + ",index:0 --box=click:No");
  StartAgent("/DELAY=0 /TRANSIENT=|1|255|255|255|255|255|255|255|");
  const std::string setup_file = product_ + "\\setup.exe";

  // The product is asked to close: the checked setup file is held, readable but not writable
  // nor deletable, and the agent is downloading.
  ASSERT_TRUE(test::WaitFor("the product's shut-down in the trace", [&] {
    return Occurrences(Trace(), "Shut Down Process() - START") > 0;
  }));
  ASSERT_TRUE(test::WaitFor("the agent's message box",
                            [&] { return FindWindowA("VMsgBox", nullptr) != nullptr; }));
  EXPECT_EQ(Control(kAgentGetState, 0), kAgentDownloadingFile);
  EXPECT_FALSE(DeleteFileA(setup_file.c_str())) << "the checked file could be deleted";
  HANDLE writer = CreateFileA(setup_file.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the checked file could be changed";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(MoveFileA(setup_file.c_str(), (setup_file + ".old").c_str()));
  HANDLE reader = CreateFileA(setup_file.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "readers are not shut out";
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  // The user closes the product, then acknowledges the box.
  HWND main = FindWindowA("ToolMain", "Tool Pro");
  ASSERT_NE(main, nullptr);
  PostMessageA(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(product.process.Wait(kLimitMs));
  box_seen.Set();

  // The engine runs: the agent is installing.
  ASSERT_TRUE(
      test::WaitFor("the update engine's record", [&] { return UpdateRecords().size() == 1; }));
  EXPECT_EQ(Control(kAgentGetState, 0), kAgentInstalling);
  engine_seen.Set();
  EXPECT_EQ(WaitForCycleEnd(1), "TRUE");

  const std::vector<test::DialogRecord> boxes = Boxes(driver, boxes_file);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].Get("text"), "Look for updates?");
  EXPECT_EQ(boxes[1].Get("text"), "Achtung\r\n\r\nPlease close product.exe.\r\n");
  EXPECT_EQ(boxes[1].Get("title"), "Achtung");
  EXPECT_EQ(boxes[2].Get("text"), "Look for updates?");
  EXPECT_NE(boxes[2].Get("pid"), boxes[0].Get("pid")) << "asked by the relaunched agent";

  const auto record = UpdateRecords().at(0);
  const std::string cmdline = record.at("cmdline");
  EXPECT_NE(cmdline.find(" /OriginalInfoFile=\"" + InfoFile() + "\""), std::string::npos)
      << cmdline;
  EXPECT_TRUE(cmdline.size() > 15 && cmdline.substr(cmdline.size() - 15) == "/AutoUpdateProg")
      << cmdline;
  EXPECT_EQ(record.at("show"), std::to_string(SW_HIDE)) << "BackgroundUpdate";
  EXPECT_EQ(Version(), "6");
  EXPECT_EQ(ReadWholeFile(product_ + "\\version.txt"), "2");
  EXPECT_FALSE(FileExists(setup_file));
  const std::string engine_folder = record.at("exe").substr(0, record.at("exe").rfind('\\'));
  EXPECT_EQ(GetFileAttributesA(engine_folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(FileExists(foreign + "\\engine-at-work.txt")) << "another run's folder was emptied";
  EXPECT_FALSE(FileExists(startup));
  EXPECT_EQ(ReadWholeFile(precious), "keep me") << "only shortcuts are removed";
  EXPECT_EQ(CycleNotes(),
            (std::vector<std::pair<WPARAM, LPARAM>>{{kNotifyUpdateDownload, kNotifyBegin},
                                                    {kNotifyUpdateDownload, kNotifyEnd},
                                                    {kNotifySetupRun, kNotifyBegin},
                                                    {kNotifySetupRun, kNotifyEnd}}));

  // The product runs again, started with the path as the file wrote it.
  ASSERT_TRUE(test::WaitFor("the product's restart", [&] { return Restarts().size() == 1; }));
  EXPECT_NE(Restarts()[0].find(" cmdline=" + Product()), std::string::npos) << Restarts()[0];

  // The old copy ends; the plain agent starts a new one from the updated file, which keeps the
  // overrides (box 3 above) and so far has no listener.
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  const std::string trace = Trace();
  EXPECT_NE(trace.find(".. WinExec - " + product_ + "\\" + agent_name_ +
                       " /_ZZ=99 /WAIT=10 /TRANSIENT=|1|255|255|255|255|255|255|255|"),
            std::string::npos)
      << trace;
  EXPECT_EQ(Occurrences(trace,
                        "WinExec: " + Transient() + " /TRANSIENTx=|1|255|255|255|255|255|255|255|"),
            2)
      << "the first start and the relaunch";
  const std::string updated_agent = ReadWholeFile(Agent());
  EXPECT_NE(updated_agent, installed_agent_) << "the agent file was not updated";
  EXPECT_EQ(ReadWholeFile(Transient()), updated_agent);
}

// Every way of stopping the product, with an engine that reports failure (it leaves the run
// token's atom): the product is stopped before the setup runs, restarted when it had been running
// and RestartProcess is on, and the version stays, so the agent goes on without a relaunch.
TEST_F(UpdateE2E, ShutDownMethodsStopTheProductAndAFailedSetupChangesNothing) {
  WriteState();
  const ScopedVariable fail("VELKOR_ENGINE_OPTIONS", "/keepatom");
  StartAgent("/DELAY=100");
  struct Case {
    const char* method;
    const char* restart;
    bool test_closes;     // the agent only waits: the test plays the user who closes it
    int exit_code;        // -1: still running after the cycle
    const char* message;  // what the product's log shows of the agent, "" for nothing
    bool restarted;
  } cases[] = {
      {"Using WM_CLOSE", "1", false, 16, "WM_CLOSE", true},
      {"Using WM_QUIT", "1", false, 18, "WM_QUIT", true},
      {"Using Terminate Process", "0", false, 0, "", false},
      {"Don't Shut Down", "1", false, -1, "", false},
      {"", "1", true, 16, "", true},
  };
  size_t restarts = 0;
  int cycle = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("method '") + c.method + "'");
    RunningProduct product;
    StartProduct(product);
    Publish(std::string("ShutDownMethod=") + c.method + "\r\nRestartProcess=" + c.restart +
            "\r\nBackgroundUpdate=1\r\n");
    const size_t records = UpdateRecords().size();
    ++cycle;
    if (c.test_closes) {
      Control(kAgentPerformUpdateCycle, kCycleUnattended);
      ASSERT_TRUE(test::WaitFor("this cycle's product shut-down in the trace", [&] {
        return Occurrences(Trace(), "Shut Down Process() - START") == cycle;
      }));
      EXPECT_FALSE(Ended(product)) << "nothing stops it but the user";
      EXPECT_EQ(FindWindowA("VMsgBox", nullptr), nullptr) << "no message:" << BoxTexts();
      EXPECT_EQ(UpdateRecords().size(), records) << "the setup waits for the product";
      PostMessageA(FindWindowA("ToolMain", "Tool Pro"), WM_CLOSE, 0, 0);
      EXPECT_EQ(WaitForCycleEnd(cycle), "FALSE");
    } else {
      EXPECT_EQ(ProbeAndWaitForCycle(), "FALSE");
    }
    const std::string log = ReadWholeFile(product.log);
    if (c.exit_code >= 0) {
      DWORD code = 0;
      ASSERT_TRUE(product.process.Wait(kLimitMs, &code));
      EXPECT_EQ(code, static_cast<DWORD>(c.exit_code));
    } else {
      EXPECT_FALSE(Ended(product)) << "left running";
    }
    if (*c.message) {
      EXPECT_NE(log.find(std::string(c.message) + " "), std::string::npos) << log;
      EXPECT_NE(log.find(" 15 255"), std::string::npos) << log;
    } else if (!c.test_closes) {
      EXPECT_EQ(log, "");
    }
    ASSERT_EQ(UpdateRecords().size(), records + 1);
    EXPECT_NE(UpdateRecords().back().at("cmdline").find("/OriginalInfoFile=\"" + InfoFile() + "\""),
              std::string::npos);
    if (c.restarted) {
      ASSERT_TRUE(test::WaitFor("this cycle's product restart",
                                [&] { return Restarts().size() == restarts + 1; }));
      EXPECT_NE(Restarts().back().find(" cmdline=" + Product()), std::string::npos);
    }
    EXPECT_EQ(Restarts().size(), restarts + (c.restarted ? 1 : 0));
    restarts = Restarts().size();
    KillRestartedProducts();
    product.process.Kill();
    product.process.Wait(kLimitMs);
    EXPECT_EQ(Version(), "5");
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
  }
  EXPECT_EQ(Trace().find("ReStartAutoUpdateExe"), std::string::npos) << "no relaunch after failure";
  EXPECT_EQ(static_cast<int>(CycleNotes().size()), 4 * cycle);
  EXPECT_TRUE(IsWindow(agent_window_)) << "the agent goes on";
}

// The questions before the download and before installing, declined; and their notice forms,
// which cannot be declined.
TEST_F(UpdateE2E, ConfirmationsCanBeDeclinedUnlessTheyAreNotices) {
  WriteState();
  const ScopedVariable fail("VELKOR_ENGINE_OPTIONS", "/keepatom");
  RunningProduct product;
  StartProduct(product);
  StartAgent("/DELAY=100");
  struct Case {
    const char* label;
    const char* settings;
    const char* answers;             // for the dialog driver
    std::vector<std::string> texts;  // of the boxes, in order
    bool downloaded;
    bool installed;
  } cases[] = {
      {"declined before the download",
       "RequestConfirmationBeforeDownload=1\r\n",
       "--count=1 --box=click:No",
       {"Tool Pro 6 is out. Download and install it?"},
       false,
       false},
      {"declined before installing",
       "RequestConfirmationBeforeDownload=1\r\nRequestConfirmationBeforeInstall=1\r\n",
       "--count=2 --box=click:Yes --box=click:No",
       {"Tool Pro 6 is out. Download it?", "Install Tool Pro now?"},
       true,
       false},
      {"notices only",
       "RequestConfirmationBeforeDownload=1\r\nRequestConfirmationBeforeDownloadForce=1\r\n"
       "RequestConfirmationBeforeInstall=1\r\nRequestConfirmationBeforeInstallForce=1\r\n",
       "--count=2 --box=index:0 --box=index:0",
       {"Tool Pro 6 is out. It is downloaded now.", "Tool Pro is installed now."},
       true,
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Publish(
        std::string("ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=0\r\nBackgroundUpdate=1\r\n") +
        c.settings);
    const std::string out = dir_.File("boxes" + std::to_string(++n) + ".txt");
    Process driver;
    StartDriver(driver, out, c.answers);
    const size_t notes = CycleNotes().size();
    EXPECT_EQ(ProbeAndWaitForCycle(), "FALSE");
    const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
    ASSERT_EQ(boxes.size(), c.texts.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_NE(boxes[i].Get("text").find(c.texts[i]), std::string::npos) << boxes[i].Get("text");
      // A question: Yes and No under the caption as a heading; a notice: its text and one button.
      EXPECT_EQ(boxes[i].Get("button_count"), c.installed ? "1" : "2");
      EXPECT_EQ(boxes[i].Get("title"), c.installed ? "Achtung" : "Frage");
      EXPECT_EQ(boxes[i].Get("text").rfind(c.installed ? c.texts[i] : "Frage\r\n", 0), 0u)
          << boxes[i].Get("text");
    }
    EXPECT_EQ(CycleNotes().size() - notes, c.downloaded ? (c.installed ? 4u : 2u) : 0u);
    EXPECT_EQ(Ended(product), c.installed) << "stopped only for an installation";
    EXPECT_EQ(UpdateRecords().size(), c.installed ? 1u : 0u);
    if (!c.downloaded) {
      EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
    }
  }
  EXPECT_EQ(Version(), "5");
}

// The user asked for the check: no questions before the download or the installation, and the
// final message even though the update information does not ask for one.
TEST_F(UpdateE2E, InteractiveCycleAsksNothingAndShowsTheFinalMessage) {
  WriteState();
  RunningProduct product;
  StartProduct(product);
  Publish(
      "ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=1\r\nBackgroundUpdate=1\r\n"
      "RequestConfirmationBeforeDownload=1\r\nRequestConfirmationBeforeInstall=1\r\n"
      "InformFinish=0\r\n");
  StartAgent("/DELAY=100");
  Process driver;
  const std::string out = dir_.File("boxes.txt");
  StartDriver(driver, out, "--count=2 --box=click:Yes --box=click:Yes");
  Process tester;
  ASSERT_TRUE(tester.Start("\"" + Agent() + "\" /TEST=2"));
  ASSERT_TRUE(tester.Wait(kLimitMs));
  EXPECT_EQ(WaitForCycleEnd(1), "TRUE");
  const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Get("text"), "Look for updates?");
  // s16 with the name, s17 as it stands; a question, since the product is started again.
  EXPECT_EQ(boxes[1].Get("text"), "Tool Pro is up to date. Start PROG_NAME again?");
  EXPECT_EQ(boxes[1].Get("title"), "Frage");
  EXPECT_EQ(Version(), "6");
  ASSERT_TRUE(test::WaitFor("the product's restart", [&] { return Restarts().size() == 1; }));
  DWORD code = 0;
  ASSERT_TRUE(product.process.Wait(kLimitMs, &code));
  EXPECT_EQ(code, 16u);
  // The relaunched agent takes over.
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  EXPECT_NE(WaitForRelaunchedAgent(), nullptr);
}

// The same update read from a folder that the update information names, and in test mode from
// the test-mode folder, never from the web.
TEST_F(UpdateE2E, UpdateFromAFolderAndInTestMode) {
  WriteState();
  const ScopedVariable fail("VELKOR_ENGINE_OPTIONS", "/keepatom");
  const std::string folder = dir_.File("source");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string setup = WriteUpdate(folder + "\\setup.exe");
  const std::string settings = "ShutDownMethod=Using WM_CLOSE\r\nBackgroundUpdate=1\r\n";
  StartAgent("/DELAY=100");
  const std::string access_log = FixtureDir() + "\\logs\\access.log";
  const std::string path = url_.substr(url_.rfind('/'));

  // The web serves the information, which names the folder.
  Serve("tool.info", Info(folder, setup, settings));
  size_t before = ReadWholeFile(access_log).size();
  EXPECT_EQ(ProbeAndWaitForCycle(), "FALSE");
  ASSERT_EQ(UpdateRecords().size(), 1u);
  EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
  EXPECT_TRUE(FileExists(folder + "\\setup.exe")) << "the source stays";
  EXPECT_EQ(ReadWholeFile(access_log).find(path + "/setup.exe", before), std::string::npos);

  // Test mode: everything comes from the test-mode folder.
  ASSERT_TRUE(
      WriteWholeFile(folder + "\\tool.info", Info("http://127.0.0.1:1/nowhere", setup, settings)));
  const TestModeKey test_mode(test::DayText(), folder);
  before = ReadWholeFile(access_log).size();
  EXPECT_EQ(ProbeAndWaitForCycle(), "FALSE");
  ASSERT_EQ(UpdateRecords().size(), 2u);
  EXPECT_NE(Trace().find("Download START: " + folder + "\\setup.exe"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(access_log).find(path, before), std::string::npos) << "the web was asked";
  EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
}

// What a forged or broken update information can name, and what the agent does with it: a setup
// file of another package, names that reach other files, programs outside the installation.
TEST_F(UpdateE2E, ForgedUpdateInformationNeitherRunsNorStopsAnythingElse) {
  WriteState();
  const ScopedVariable fail("VELKOR_ENGINE_OPTIONS", "/keepatom");
  const std::string settings =
      "ShutDownMethod=Using Terminate Process\r\nRestartProcess=1\r\nBackgroundUpdate=1\r\n";
  const std::string setup = WriteUpdate(www_ + "\\setup.exe");
  const std::string other = WriteUpdate(www_ + "\\other.exe", "another-token");
  // Beside the product folder: a setup file of the same package that nobody checked.
  WriteUpdate(dir_.File("setup.exe"), kToken, " /planted");
  const std::string outside_folder = dir_.File("outside");
  ASSERT_TRUE(CreateDirectoryA(outside_folder.c_str(), nullptr));
  const std::string outside = outside_folder + "\\product.exe";
  ASSERT_TRUE(CopyFileA(BinPath("fake_product.exe").c_str(), outside.c_str(), FALSE));
  RunningProduct product;
  StartProduct(product);
  RunningProduct outsider;
  ASSERT_TRUE(outsider.process.Start("\"" + outside + "\" /Limit=240000"));
  StartAgent("/DELAY=100");
  // The update information with RunningProcess naming `program`.
  const auto with_program = [](std::string info, const std::string& program) {
    const std::string macro = "<InstallDir>product.exe";
    return info.replace(info.find(macro), macro.size(), program);
  };

  struct Case {
    const char* label;
    std::string info;
    bool error_box;  // "Bad Secret Token!"
    size_t records;  // setup runs so far
  } cases[] = {
      {"a setup file of another package", Info(url_, other, settings, "other.exe"), true, 0},
      {"a name leading out of the agent folder",
       Info(url_, setup, "ShutDownMethod=Don't Shut Down\r\nBackgroundUpdate=1\r\n",
            "..\\setup.exe"),
       false, 1},
      {"a program outside the installation", with_program(Info(url_, setup, settings), outside),
       false, 2},
      {"a bare program name, which matches any folder",
       with_program(Info(url_, setup, "ShutDownMethod=Using WM_CLOSE\r\nBackgroundUpdate=1\r\n"),
                    "product.exe"),
       false, 3},
  };
  int n = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    Serve("tool.info", c.info);
    Process driver;
    const std::string out = dir_.File("boxes" + std::to_string(++n) + ".txt");
    if (c.error_box) StartDriver(driver, out, "--count=1 --box=index:0");
    EXPECT_EQ(ProbeAndWaitForCycle(), "FALSE");
    if (c.error_box) {
      const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].Get("text").find("Bad Secret Token!"), std::string::npos);
      EXPECT_EQ(boxes[0].Get("title"), "Fehler");
    }
    EXPECT_FALSE(Ended(product)) << "the product was stopped";
    EXPECT_FALSE(Ended(outsider)) << "a program outside was stopped";
    EXPECT_EQ(UpdateRecords().size(), c.records);
    EXPECT_TRUE(Restarts().empty()) << "a program was started";
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
    EXPECT_FALSE(FileExists(product_ + "\\other.exe"));
    EXPECT_EQ(Version(), "5");
  }
  EXPECT_TRUE(FileExists(dir_.File("setup.exe"))) << "a file outside the agent folder was deleted";
  for (const auto& r : UpdateRecords())
    EXPECT_EQ(r.at("cmdline").find("/planted"), std::string::npos) << "an unchecked file ran";
  EXPECT_EQ(Occurrences(Trace(), "not inside the installation's folders"), 2);
  outsider.process.Kill();
}

// A stop that arrives during the cycle: before the product is stopped it abandons the update;
// during the setup run it lets the update finish but keeps the agent from relaunching.
TEST_F(UpdateE2E, PendingStopAbandonsTheUpdateOrItsRelaunch) {
  RunningProduct product;
  StartProduct(product);
  const std::string settings =
      "ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=0\r\nBackgroundUpdate=1\r\n";

  // 1. The stop (countdown 0) comes while the agent asks before installing.
  WriteState();
  Publish(settings + "RequestConfirmationBeforeInstall=1\r\n");
  {
    NamedEvent asked;
    Process driver;
    const std::string out = dir_.File("boxes.txt");
    StartDriver(driver, out, "--count=1 --box=hold:" + asked.name() + ",click:Yes");
    StartAgent("/DELAY=100");
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    ASSERT_TRUE(test::WaitFor("the agent's message box",
                              [&] { return FindWindowA("VMsgBox", nullptr) != nullptr; }));
    Control(kAgentStopCountdown, 0);
    asked.Set();
    EXPECT_EQ(WaitForCycleEnd(1), "FALSE");
    Boxes(driver, out);
    ASSERT_TRUE(test::WaitFor("the end of the agent's message loop", [] {
      return CountNotes(kNotifyLoopEnded, 0) == 1;
    })) << "the agent quits";
    EXPECT_FALSE(Ended(product)) << "the product was stopped for an abandoned update";
    EXPECT_TRUE(UpdateRecords().empty());
    EXPECT_EQ(Version(), "5");
    EXPECT_NE(Trace().find("stop pending, update abandoned"), std::string::npos);
    ASSERT_TRUE(test::WaitFor("the transient copy to delete itself",
                              [&] { return !FileExists(Transient()); }));
  }

  // 2. The stop comes while the engine runs: the update completes, the agent does not relaunch.
  WriteState();
  Publish(settings);
  {
    NamedEvent engine_seen;
    const ScopedVariable hold("VELKOR_ENGINE_OPTIONS", "/hold=" + engine_seen.name());
    g_notes.clear();
    StartAgent("/DELAY=100");
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    ASSERT_TRUE(
        test::WaitFor("the update engine's record", [&] { return UpdateRecords().size() == 1; }));
    Control(kAgentStopCountdown, 0);
    engine_seen.Set();
    EXPECT_EQ(WaitForCycleEnd(2), "TRUE");
    EXPECT_EQ(Version(), "6");
    ASSERT_TRUE(test::WaitFor("the end of the agent's message loop", [] {
      return CountNotes(kNotifyLoopEnded, 0) == 1;
    })) << "the agent quits";
    const std::string trace = Trace();
    EXPECT_NE(trace.find(".. ReStartAutoUpdateExe() - Start"), std::string::npos);
    EXPECT_EQ(trace.find(".. WinExec - "), std::string::npos) << "relaunched despite the stop";
    ASSERT_TRUE(test::WaitFor("the transient copy to delete itself",
                              [&] { return !FileExists(Transient()); }));
    EXPECT_EQ(AgentWindow(), nullptr);
  }
}

// A one-shot check ("/TEST=1", and "/TEST=2" with its question and final message) on an agent
// that was not running: the plain agent starts the copy, asks it for the check and for its quit
// after the check. The check installs the update as any cycle does; the copy then quits instead
// of relaunching, since nobody keeps an agent running there.
TEST_F(UpdateE2E, OneShotCheckOnAFreshAgentInstallsAndOnlySkipsTheRelaunch) {
  const std::string settings =
      "ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=0\r\nBackgroundUpdate=1\r\n";
  struct Case {
    const char* args;
    const char* answers;  // for the dialog driver, "" for no box
    std::vector<std::string> texts;
  } cases[] = {
      {"/TEST=1", "", {}},
      {"/TEST=2",
       "--count=2 --box=click:Yes --box=index:0",
       {"Look for updates?", "Tool Pro is up to date."}},
  };
  int cycles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    WriteState();
    Publish(settings);
    RunningProduct product;
    StartProduct(product);
    Process driver;
    const std::string out = dir_.File("boxes" + std::to_string(cycles + 1) + ".txt");
    if (*c.answers) StartDriver(driver, out, c.answers);
    g_notes.clear();
    agent_window_ = test::StartAgentWithListener(Agent(), c.args, listener_);
    ASSERT_NE(agent_window_, nullptr);
    EXPECT_EQ(WaitForCycleEnd(++cycles), "TRUE");
    EXPECT_EQ(UpdateRecords().size(), static_cast<size_t>(cycles)) << "the engine ran";
    EXPECT_EQ(Version(), "6");
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
    DWORD code = 0;
    ASSERT_TRUE(product.process.Wait(kLimitMs, &code)) << "stopped for the installation";
    EXPECT_EQ(code, 16u);
    if (*c.answers) {
      const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
      ASSERT_EQ(boxes.size(), c.texts.size());
      for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_NE(boxes[i].Get("text").find(c.texts[i]), std::string::npos) << boxes[i].Get("text");
    }
    // The copy quits two ticks later, without a relaunch.
    ASSERT_TRUE(test::WaitFor("the end of the agent's message loop", [] {
      return CountNotes(kNotifyLoopEnded, 0) > 0;
    })) << "the copy quits";
    ASSERT_TRUE(test::WaitFor("the transient copy to delete itself",
                              [&] { return !FileExists(Transient()); }));
    const std::string trace = Trace();
    EXPECT_EQ(Occurrences(trace, ".. ReStartAutoUpdateExe() - Start"), cycles);
    EXPECT_EQ(trace.find(".. WinExec - "), std::string::npos)
        << "relaunched after a one-shot check";
    EXPECT_EQ(trace.find("stop pending"), std::string::npos);
    EXPECT_EQ(AgentWindow(), nullptr);
  }
}

// The same check asked of a copy that runs already: it installs, and the running agent goes on
// from the updated file.
TEST_F(UpdateE2E, OneShotCheckOnARunningAgentInstallsAndRelaunches) {
  WriteState();
  Publish("ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=0\r\nBackgroundUpdate=1\r\n");
  RunningProduct product;
  StartProduct(product);
  StartAgent("/DELAY=100");
  Process tester;
  ASSERT_TRUE(tester.Start("\"" + Agent() + "\" /TEST=1"));
  ASSERT_TRUE(tester.Wait(kLimitMs));
  EXPECT_EQ(WaitForCycleEnd(1), "TRUE");
  EXPECT_EQ(UpdateRecords().size(), 1u);
  EXPECT_EQ(Version(), "6");
  EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
  EXPECT_TRUE(product.process.Wait(kLimitMs));
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  EXPECT_NE(WaitForRelaunchedAgent(), nullptr);
}

// A stop asked for while a one-shot check runs on a fresh agent, in each way a stop comes: the
// plain agent's "/STOP=", control code 30, and wm_ShutDown from a program that knows the window
// (a listener). The check is abandoned before the product is stopped, and the agent quits.
TEST_F(UpdateE2E, StopAskedForDuringAOneShotCheckAbandonsItBeforeTheShutDown) {
  RunningProduct product;
  StartProduct(product);
  struct Case {
    const char* label;
    std::function<void(HWND)> stop;
  } cases[] = {
      {"/STOP= of the plain agent",
       [&](HWND) {
         Process stopper;
         ASSERT_TRUE(stopper.Start("\"" + Agent() + "\" /STOP=3"));
         ASSERT_TRUE(stopper.Wait(kLimitMs));
       }},
      {"control code 30", [](HWND w) { SendMessageA(w, wm_AgentMsg, 30, 3); }},
      {"wm_ShutDown", [](HWND w) { SendMessageA(w, wm_ShutDown, 3, 0); }},
  };
  int cycles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteState();
    Publish(
        "ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=0\r\nBackgroundUpdate=1\r\n"
        "RequestConfirmationBeforeInstall=1\r\n");
    NamedEvent asked;
    Process driver;
    const std::string out = dir_.File("boxes" + std::to_string(cycles + 1) + ".txt");
    StartDriver(driver, out, "--count=1 --box=hold:" + asked.name() + ",click:Yes");
    g_notes.clear();
    agent_window_ = test::StartAgentWithListener(Agent(), "/TEST=1", listener_);
    ASSERT_NE(agent_window_, nullptr);
    ASSERT_TRUE(test::WaitFor("the agent's message box",
                              [&] { return FindWindowA("VMsgBox", nullptr) != nullptr; }));
    c.stop(agent_window_);
    asked.Set();
    EXPECT_EQ(WaitForCycleEnd(++cycles), "FALSE");
    const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Get("text").find("Install Tool Pro now?"), std::string::npos);
    ASSERT_TRUE(test::WaitFor("the end of the agent's message loop", [] {
      return CountNotes(kNotifyLoopEnded, 0) > 0;
    })) << "the agent quits";
    ASSERT_TRUE(test::WaitFor("the transient copy to delete itself",
                              [&] { return !FileExists(Transient()); }));
    EXPECT_FALSE(Ended(product)) << "the product was stopped for an abandoned update";
    EXPECT_TRUE(UpdateRecords().empty());
    EXPECT_EQ(Version(), "5");
    const std::string trace = Trace();
    EXPECT_EQ(Occurrences(trace, "stop pending, update abandoned"), cycles);
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe")) << "the abandoned update's file is left";
    EXPECT_EQ(trace.find(".. WinExec - "), std::string::npos);
  }
}

// A stop that falls on the tick that would probe, with an eligible update waiting: the agent ends
// on that tick and does nothing else, so the stop is not followed by an update and a new agent.
// The plain agent's "/STOP=0" comes first, then the request for a probe, both before the next
// tick (a tick between them would quit without probing, which is what is asked for anyway).
TEST_F(UpdateE2E, StopFallingOnAProbeTickEndsTheAgentWithoutUpdating) {
  WriteState();
  Publish("ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=1\r\nBackgroundUpdate=1\r\n");
  RunningProduct product;
  StartProduct(product);
  StartAgent("/DELAY=100");
  Process stopper;
  ASSERT_TRUE(stopper.Start("\"" + Agent() + "\" /STOP=0"));
  ASSERT_TRUE(stopper.Wait(kLimitMs));
  // The posted stop is handled before any later tick: a timer message comes only when no
  // posted message waits.
  Control(kAgentPerformUpdateCycle, kCycleUnattended);
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop", [] {
    return CountNotes(kNotifyLoopEnded, 0) > 0;
  })) << "the agent ends";
  ASSERT_TRUE(test::WaitFor("the transient copy to delete itself", [&] {
    return !FileExists(Transient());
  })) << "X_ copy not deleted";
  EXPECT_EQ(CountNotes(kNotifyInfoDownload, kNotifyBegin), 0) << "probed on the tick that quits";
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("PerformAutoUpdate() - START"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("ReStartAutoUpdateExe"), std::string::npos);
  EXPECT_TRUE(UpdateRecords().empty()) << "the engine ran";
  EXPECT_FALSE(Ended(product));
  EXPECT_EQ(Version(), "5");
  EXPECT_EQ(AgentWindow(), nullptr);
}

// The final message of a scheduled cycle that InformFinish asks for: a question, since the
// product is started again, and a No keeps it from being started; the update itself stands.
TEST_F(UpdateE2E, FinalMessageOfAScheduledCycleAndADeclinedRestart) {
  WriteState();
  Publish(
      "ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=1\r\nBackgroundUpdate=1\r\n"
      "InformFinish=1\r\n");
  RunningProduct product;
  StartProduct(product);
  StartAgent("/DELAY=100");
  Process driver;
  const std::string out = dir_.File("boxes.txt");
  StartDriver(driver, out, "--count=1 --box=click:No");
  EXPECT_EQ(ProbeAndWaitForCycle(), "TRUE");
  const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
  ASSERT_EQ(boxes.size(), 1u);
  // Mode 1: the text alone, s16 with the name and s17 as it stands, Yes and No.
  EXPECT_EQ(boxes[0].Get("text"), "Tool Pro is up to date. Start PROG_NAME again?");
  EXPECT_EQ(boxes[0].Get("title"), "Frage");
  EXPECT_EQ(boxes[0].Get("button_count"), "2");
  EXPECT_EQ(Version(), "6");
  DWORD code = 0;
  ASSERT_TRUE(product.process.Wait(kLimitMs, &code));
  EXPECT_EQ(code, 16u);
  // The agent relaunches after the restart would have come: none came.
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  EXPECT_NE(WaitForRelaunchedAgent(), nullptr);
  EXPECT_TRUE(Restarts().empty()) << "started although the user said No";
}

// A failed download of the update with confirmations on (here through override entry 1, the
// file's flag being off): an attention box names the address and why: s5 for a web address, s4
// for a folder, s3 when the user stopped the transfer by closing the progress window. The file
// changes while the question before the download holds the agent: emptied on the web (the
// client's "File Not Found !"), gone from the folder.
TEST_F(UpdateE2E, FailedUpdateDownloadIsReportedWhenConfirmationsAreOn) {
  WriteState();
  RunningProduct product;
  StartProduct(product);
  StartAgent("/DELAY=100");
  Control(kAgentSetOverrideFirst + 1, 1);
  const std::string folder = dir_.File("source");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string slow =
      "http://127.0.0.1:" + FixtureValue("port") + "/slow" + url_.substr(url_.rfind('/'));
  const std::string settings =
      "ShutDownMethod=Using "
      "WM_CLOSE\r\nBackgroundUpdate=1\r\nRequestConfirmationBeforeDownload=0\r\n";
  if (setup_.empty()) setup_ = WriteUpdate(www_ + "\\setup.exe");
  enum class Way { kEmptiedOnTheWeb, kGoneFromFolder, kClosed };
  struct Case {
    const char* label;
    Way way;
    std::string base;
    std::string message;  // the end of the text (a folder's backslashes are read as markup)
  } cases[] = {
      {"web address", Way::kEmptiedOnTheWeb, url_,
       "\r\n\r\n" + url_ + "/setup.exe\r\n\r\nUnable to Download File!\r\n"},
      {"folder", Way::kGoneFromFolder, folder, "source/setup.exe\r\n\r\nFile not Found!\r\n"},
      {"transfer stopped", Way::kClosed, slow, "\r\n\r\nFile Download Aborted!\r\n"},
  };
  int cycles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Serve("setup.exe", setup_);
    if (c.way == Way::kGoneFromFolder) {
      ASSERT_TRUE(WriteWholeFile(folder + "\\setup.exe", setup_));
    }
    Serve("tool.info", Info(c.base, setup_, settings));
    // The question before the download holds the agent while the file goes away.
    NamedEvent asked;
    Process driver;
    const std::string out = dir_.File("boxes" + std::to_string(cycles + 1) + ".txt");
    StartDriver(driver, out, "--count=2 --box=hold:" + asked.name() + ",click:Yes --box=index:0");
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    ASSERT_TRUE(test::WaitFor("the agent's message box",
                              [&] { return FindWindowA("VMsgBox", nullptr) != nullptr; }));
    if (c.way == Way::kEmptiedOnTheWeb) Serve("setup.exe", "");
    if (c.way == Way::kGoneFromFolder) {
      ASSERT_TRUE(DeleteFileA((folder + "\\setup.exe").c_str()));
    }
    asked.Set();
    if (c.way == Way::kClosed) {
      // Part of the file has arrived: the user closes the progress window.
      ASSERT_TRUE(test::WaitFor("part of the update's setup file", [&] {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((product_ + "\\setup.exe.*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return false;
        FindClose(h);
        return fd.nFileSizeLow > 0;
      }));
      PostMessageA(agent_window_, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitForCycleEnd(++cycles), "FALSE");
    const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Get("text"), "Frage\r\n\r\nTool Pro 6 is out. Download and install it?\r\n");
    EXPECT_EQ(boxes[1].Get("title"), "Achtung");
    const std::string text = boxes[1].Get("text");
    EXPECT_EQ(text.rfind("Achtung\r\n\r\n", 0), 0u) << text;
    ASSERT_GE(text.size(), c.message.size()) << text;
    EXPECT_EQ(text.substr(text.size() - c.message.size()), c.message) << text;
    EXPECT_NE(Trace().find("ATTENTION: "), std::string::npos);
    EXPECT_FALSE(Ended(product));
    EXPECT_TRUE(UpdateRecords().empty());
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
  }
  EXPECT_EQ(Version(), "5");
  EXPECT_TRUE(IsWindow(agent_window_)) << "closing the progress window only stops the transfer";
}

// A package that carries its publisher's key, with keys made at test time by the native
// velkor-pack (keygen) and each update published as its author publishes it: the update
// information signed by `velkor-pack sign-info`, which adds Serial and the update file's digest
// and writes the signature file beside it.
class SignedUpdateE2E : public UpdateE2E {
 protected:
  void SetUp() override {
    if (test::HostPack().empty()) GTEST_SKIP() << "the host tree's velkor-pack is not built";
    for (const char* name : {"publisher", "stranger"}) {
      std::string out;
      ASSERT_EQ(Pack("keygen -o " + Host(keys_.File(name)), &out), 0) << out;
    }
    public_key_ = keys_.File("publisher.pub");
    UpdateE2E::SetUp();
  }

  static std::string Host(const std::string& path) { return "'" + test::HostPath(path) + "'"; }
  int Pack(const std::string& args, std::string* out = nullptr) {
    return test::RunHostPack(keys_, args, out);
  }
  // Signs the served update information with `key` and `serial`; `with_setup` adds the digest
  // of the published setup file, else the file is signed for the product of that setup file
  // with the digest it already carries.
  void Sign(const std::string& key, long long serial, bool with_setup = true) {
    std::string out;
    ASSERT_EQ(Pack("sign-info " + Host(www_ + "\\tool.info") + " --sign-key " +
                       Host(keys_.File(key + ".key")) + (with_setup ? " --setup " : " --package ") +
                       Host(published_) + " --serial " + std::to_string(serial),
                   &out),
              0)
        << out;
  }
  // Serves an update package that carries the key file `key` ("" for none) instead of the
  // publisher's, and its update information with the digest of that file and `more`, signed by
  // the publisher for the product.
  void PublishOtherKey(const std::string& key, long long serial, const std::string& more = "") {
    if (setup_.empty()) setup_ = WriteUpdate(published_);
    const std::string saved = public_key_;
    public_key_ = key;
    const std::string bytes = WriteUpdate(keys_.File("other-key.exe"));
    public_key_ = saved;
    Serve("setup.exe", bytes);
    Serve("tool.info", Info(url_, bytes, settings_) + "SHA256OfUpdateFile=" +
                           test::TestSigner::DigestText(bytes) + "\r\n" + more);
    Sign("publisher", serial, false);
  }
  // The public key text of the key pair `name`, as a package carries it.
  std::string KeyText(const std::string& name) {
    std::string text = ReadWholeFile(keys_.File(name + ".pub"));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // Publishes version 2 (written once per test; `served` replaces the bytes on the web) with
  // the update information signed by the publisher.
  void PublishSigned(const std::string& settings, long long serial,
                     const std::string& served = "") {
    if (setup_.empty()) setup_ = WriteUpdate(published_);
    Serve("setup.exe", served.empty() ? setup_ : served);
    Serve("tool.info", Info(url_, setup_, settings));
    Sign("publisher", serial);
  }
  // Waits until the trace holds `n` eligibility lines; the last one.
  std::string WaitForProbe(int n) { return velkor::test::WaitForEligibilityLine(TraceLog(), n); }

  ScratchDir keys_{"signed_keys"};
  std::string published_ = keys_.File("published.exe");
  const std::string settings_ =
      "ShutDownMethod=Using Terminate Process\r\nRestartProcess=1\r\nBackgroundUpdate=1\r\n";
};

std::string FlipBit(std::string text, size_t pos) {
  text[pos] = static_cast<char>(text[pos] ^ 0x01);
  return text;
}

TEST_F(SignedUpdateE2E, SignedUpdateInstallsAndItsSerialIsKept) {
  WriteState();
  RunningProduct product;
  StartProduct(product);
  PublishSigned(settings_, 1700000001);
  StartAgent("/DELAY=100");
  EXPECT_EQ(ProbeAndWaitForCycle(), "TRUE");
  ASSERT_EQ(UpdateRecords().size(), 1u);
  EXPECT_NE(UpdateRecords()[0].at("cmdline").find("/OriginalInfoFile=\"" + InfoFile() + "\""),
            std::string::npos);
  EXPECT_EQ(Version(), "6");
  EXPECT_EQ(ReadWholeFile(product_ + "\\version.txt"), "2");
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "HighestSerial"), "1700000001");
  EXPECT_EQ(ReadWholeFile(InfoFile()), ReadWholeFile(www_ + "\\tool.info"));
  EXPECT_TRUE(Ended(product)) << "stopped for the installation";
  EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("Update information signature verified, Serial=1700000001"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Update file digest verified"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("ERROR:"), std::string::npos) << trace;
}

// A change of keys: the signed information names the key the next package carries, and that
// package installs; the agents it installs then take information signed with the new key.
TEST_F(SignedUpdateE2E, UpdateWithTheNextKeyNamedBySignedInformationInstalls) {
  WriteState();
  PublishOtherKey(keys_.File("stranger.pub"), 1700000001,
                  "[General]\r\nNewPublicKey=" + KeyText("stranger") + "\r\n");
  StartAgent("/DELAY=100");
  EXPECT_EQ(ProbeAndWaitForCycle(), "TRUE");
  EXPECT_EQ(Version(), "6");
  EXPECT_EQ(UpdateRecords().size(), 1u);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("Update file carries the publisher's next key"), std::string::npos) << trace;
}

// Whatever of a signed update was changed or replayed, or signed by another key: nothing runs,
// the product is neither stopped nor started, the version stays, and the trace says why.
TEST_F(SignedUpdateE2E, ChangedOrReplayedUpdateRunsNothingAndStopsNothing) {
  RunningProduct product;
  StartProduct(product);
  // The same update published and signed afresh for each case, the serial growing.
  long long serial = 1700000100;
  const std::string sig_prefix = "ecdsa-p256-sha256:";
  struct Case {
    const char* label;
    std::function<void()> publish;  // after a valid signed publication of the case's serial
    long long highest;              // HighestSerial in the setup-state file, 0 for none
    const char* why;                // in the trace
    bool downloaded;                // the update file was fetched (and refused)
  };
  const Case cases[] = {
      {"one bit of the update file flipped",
       [&] { Serve("setup.exe", FlipBit(setup_, setup_.size() / 2)); }, 0,
       "ERROR: update file refused, ", true},
      {"one bit of the update information flipped",
       [&] {
         const std::string info = ReadWholeFile(www_ + "\\tool.info");
         Serve("tool.info", FlipBit(info, info.find("ProgramName=Tool") + 12));
       },
       0, "ERROR: Refused update information (the signature does not match", false},
      {"one bit of the signature flipped",
       [&] {
         std::string sig = ReadWholeFile(www_ + "\\tool.info.sig");
         // One bit of the value: a hex digit and its neighbour differ in their lowest bit.
         const size_t at = sig_prefix.size() + 40;
         const char digits[] = "0123456789abcdef";
         const size_t v = std::string(digits).find(sig[at]);
         ASSERT_NE(v, std::string::npos) << sig;
         sig[at] = digits[v ^ 1];
         Serve("tool.info.sig", sig);
       },
       0, "ERROR: Refused update information (the signature does not match", false},
      {"an older serial than one accepted before", [] {}, 1800000000,
       "ERROR: Refused update information (its Serial is lower than one accepted before", false},
      {"signed by a key that is not the package's", [&] { Sign("stranger", serial, false); }, 0,
       "ERROR: Refused update information (the signature does not match", false},
      {"no signature file", [&] { ASSERT_TRUE(DeleteFileA((www_ + "\\tool.info.sig").c_str())); },
       0, "ERROR: Refused update information (the signature file is missing", false},
      {"an update that carries no publisher key", [&] { PublishOtherKey("", serial); }, 0,
       "ERROR: update file refused, it carries no publisher key", true},
      {"an update with another key that nothing named",
       [&] { PublishOtherKey(keys_.File("stranger.pub"), serial); }, 0,
       "ERROR: update file refused, it carries another publisher key", true},
  };
  StartAgent("/DELAY=100");
  int probes = 0;
  int cycles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteState();
    if (c.highest) {
      ASSERT_TRUE(WritePrivateProfileStringA("OriginalSetup", "HighestSerial",
                                             std::to_string(c.highest).c_str(),
                                             StateFile().c_str()));
    }
    PublishSigned(settings_, ++serial);
    c.publish();
    // A refused update file is reported in an error box, which the driver acknowledges.
    Process driver;
    const std::string out = dir_.File("boxes" + std::to_string(probes + 1) + ".txt");
    if (c.downloaded) StartDriver(driver, out, "--count=1 --box=index:0");
    const size_t trace_before = Trace().size();
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    const std::string line = WaitForProbe(++probes);
    if (c.downloaded) {
      EXPECT_EQ(line, "GetOkToPerformAU = 6 - OK");
      EXPECT_EQ(WaitForCycleEnd(++cycles), "FALSE");
      const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].Get("text").find("Bad Secret Token!"), std::string::npos);
    } else {
      EXPECT_EQ(line, "GetOkToPerformAU = 0 - Error downloading .INFO file");
    }
    const std::string trace = Trace().substr(trace_before);
    EXPECT_NE(trace.find(c.why), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Shut Down Process() - START"), std::string::npos) << trace;
    EXPECT_TRUE(UpdateRecords().empty()) << "a setup ran";
    EXPECT_FALSE(Ended(product)) << "the product was stopped";
    EXPECT_TRUE(Restarts().empty()) << "a program was started";
    EXPECT_EQ(Version(), "5");
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe")) << "the refused file is left";
    EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "HighestSerial"),
              c.downloaded ? std::to_string(serial)
              : c.highest  ? std::to_string(c.highest)
                           : std::string("<none>"));
  }
}

// One row of a table of bad answers to the download of the update file.
struct BadUpdateAnswer {
  const char* server_case;
  bool planted;     // a partial file of other bytes lies in the agent folder first
  const char* box;  // what the error box says, nullptr for none
  const char* why;  // in the trace, "" for nothing in particular
  bool ran;         // the engine ran (from the real file: the digest held)
  bool partial;     // a partial file of the real file's first bytes is left to resume
};

// The agent against a server that answers badly, one way per case: the misbehaving server of the
// ctest fixture (tests/servers/misbehaving_http_server.py), serving the test's folder. The update
// information comes from it in the way the file "tool.info.case" beside it says (the package
// names its address), the update file in the way the first segment of its address says. The
// update information is signed: nothing a bad answer brings may pass for the published files.
class UpdateMisbehavingServerE2E : public SignedUpdateE2E {
 protected:
  void SetUp() override {
    bad_ = test::MisbehavingServerAddress();
    ASSERT_FALSE(bad_.empty()) << "misbehaving server not running";
    SignedUpdateE2E::SetUp();
  }
  std::string InfoAddress(const std::string& test_name) const override {
    return bad_ + "/by-file/update_" + test_name;
  }
  // The test's folder on the server, answered as `server_case` says.
  std::string CaseAddress(const std::string& server_case) const {
    return bad_ + "/" + server_case + url_.substr(url_.rfind('/'));
  }
  // Publishes the update information, signed, naming the update file at `base` with the size
  // `announced`; the information itself is served as `info_case` says.
  void PublishAt(const std::string& base, std::int64_t announced, const std::string& info_case) {
    if (setup_.empty()) setup_ = WriteUpdate(published_);
    std::string info = Info(base, setup_, settings_);
    const std::string size = "SizeOfUpdateFile=" + std::to_string(setup_.size());
    info.replace(info.find(size), size.size(), "SizeOfUpdateFile=" + std::to_string(announced));
    // The digest is the published file's, whatever size is announced.
    Serve("tool.info",
          info + "SHA256OfUpdateFile=" + test::TestSigner::DigestText(setup_) + "\r\n");
    Sign("publisher", ++serial_, false);
    Serve("tool.info.case", info_case);
  }
  std::string PartialFile() const {
    return product_ + "\\setup.exe." + std::to_string(setup_.size());
  }
  // The partial files of the update file in the agent folder, whatever size they were kept for.
  std::vector<std::string> PartialFiles() const {
    std::vector<std::string> found;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((product_ + "\\setup.exe.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return found;
    do {
      found.push_back(product_ + "\\" + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return found;
  }
  void RemovePartialFiles() {
    for (const std::string& partial : PartialFiles()) DeleteFileA(partial.c_str());
  }
  std::string RequestLog() const {
    return ReadWholeFile(test::MisbehavingServerDir() + "\\requests.log");
  }

  // Runs update cycles against the server's cases one after another (see BadUpdateAnswer).
  void RunUpdateTable(const std::vector<BadUpdateAnswer>& cases);

  std::string bad_;
  long long serial_ = 1700000000;
};

// Bad answers to the download of the update file. The information announces the size the server
// answers with, so the size check lets the download run where the server gives a size at all.
void UpdateMisbehavingServerE2E::RunUpdateTable(const std::vector<BadUpdateAnswer>& cases) {
  WriteState();
  // The engine reports failure, so an update that runs leaves the agent where it was.
  const ScopedVariable fail("VELKOR_ENGINE_OPTIONS", "/keepatom");
  if (setup_.empty()) setup_ = WriteUpdate(published_);
  Serve("setup.exe", setup_);
  StartAgent("/DELAY=100");
  int probes = 0;
  int cycles = 0;
  for (const BadUpdateAnswer& c : cases) {
    SCOPED_TRACE(c.server_case);
    RemovePartialFiles();
    if (c.planted) {
      ASSERT_TRUE(WriteWholeFile(PartialFile(), std::string(5000, 'x')));
    }
    const std::string base = CaseAddress(c.server_case);
    const std::int32_t answered = HTTP_GetFileSize(base + "/setup.exe");
    PublishAt(base, answered >= 0 ? answered : static_cast<std::int64_t>(setup_.size()), "plain");
    Process driver;
    const std::string out = dir_.File(std::string("boxes-") + c.server_case + ".txt");
    if (c.box) StartDriver(driver, out, "--count=1 --box=index:0");
    const size_t records = UpdateRecords().size();
    const size_t trace_before = Trace().size();
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    if (WaitForProbe(++probes) == "GetOkToPerformAU = 6 - OK") {
      EXPECT_EQ(WaitForCycleEnd(++cycles), "FALSE");
    }
    const std::string trace = Trace().substr(trace_before);
    EXPECT_NE(trace.find(c.why), std::string::npos) << trace;
    if (c.box) {
      const std::vector<test::DialogRecord> boxes = Boxes(driver, out);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].Get("text").find(c.box), std::string::npos) << boxes[0].Get("text");
    }
    EXPECT_EQ(UpdateRecords().size(), records + (c.ran ? 1 : 0));
    EXPECT_EQ(Version(), "5");
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
    const std::vector<std::string> partials = PartialFiles();
    if (c.partial) {
      ASSERT_EQ(partials.size(), 1u);
      const std::string kept = ReadWholeFile(partials[0]);
      EXPECT_EQ(kept, setup_.substr(0, kept.size())) << "the partial file is not the file's start";
    } else {
      EXPECT_TRUE(partials.empty());
    }
    EXPECT_TRUE(IsWindow(agent_window_)) << "the agent ended";
  }
}

TEST_F(UpdateMisbehavingServerE2E, BadAnswersForTheUpdateFileRunNothing) {
  RunUpdateTable({
      {"reset", false, nullptr, "ERROR: Download Incomplete", false, true},
      {"long", false, nullptr, "ERROR: Download Incomplete", false, true},
      {"short", false, "Bad Secret Token!", "ERROR: Bad Secret Token!", false, false},
      {"redirect-file", false, nullptr, "GetOkToPerformAU = 5", false, false},
      {"redirect-loop", false, nullptr, "GetOkToPerformAU = 5", false, false},
      {"gzip", false, nullptr, "Content-Encoding", false, false},
      {"html200", false, "404 File Not Found...", "ERROR: <B>404 File Not Found", false, false},
      {"empty", false, nullptr, "File Not Found !", false, false},
  });
}

TEST_F(UpdateMisbehavingServerE2E, OddAnswersForTheUpdateFileThatBringTheRealFileRunIt) {
  RunUpdateTable({
      {"redirect-host", false, nullptr, "Update file digest verified", true, false},
      {"big-headers", false, nullptr, "Update file digest verified", true, false},
      {"range-other", true, nullptr, "Update file digest verified", true, false},
      {"range-ignored", true, nullptr, "Update file digest verified", true, false},
  });
}

// Bad answers to the download of the update information: the earlier information stays.
TEST_F(UpdateMisbehavingServerE2E, BadAnswersForTheUpdateInformationKeepTheEarlierOne) {
  WriteState();
  StartAgent("/DELAY=100");
  // Information that the agent takes but finds no update in (the update file is missing).
  const std::string missing = CaseAddress("plain") + "/missing";
  struct Case {
    const char* server_case;
    bool taken;
    const char* why;  // in the trace when it is not taken
  } cases[] = {
      {"plain", true, ""},
      {"reset", false, "ERROR: Download Incomplete"},
      {"long", false, "ERROR: Download Incomplete"},
      {"short", false, "ERROR: Refused update information (the signature does not match"},
      {"redirect-host", true, ""},
      {"redirect-file", false, "ERROR: Unable to open Internet Connection"},
      {"redirect-loop", false, "ERROR: Unable to open Internet Connection"},
      {"big-headers", true, ""},
      {"gzip", false, "Content-Encoding"},
      {"html200", false, "ERROR: <B>404 File Not Found"},
      {"empty", false, "File Not Found !"},
  };
  int probes = 0;
  std::string taken;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server_case);
    PublishAt(missing, 1000, c.server_case);
    const std::string served = ReadWholeFile(www_ + "\\tool.info");
    const size_t trace_before = Trace().size();
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    const std::string line = WaitForProbe(++probes);
    const std::string trace = Trace().substr(trace_before);
    if (c.taken) {
      EXPECT_EQ(line.rfind("GetOkToPerformAU = 5 - ", 0), 0u) << line;
      taken = served;
    } else {
      EXPECT_EQ(line, "GetOkToPerformAU = 0 - Error downloading .INFO file");
      EXPECT_NE(trace.find(c.why), std::string::npos) << trace;
    }
    EXPECT_EQ(ReadWholeFile(InfoFile()), taken);
    EXPECT_TRUE(UpdateRecords().empty());
    EXPECT_TRUE(IsWindow(agent_window_)) << "the agent ended";
  }
}

// A body that drips one byte a second, for the update file and for the update information: the
// closed progress window ends the transfer, and a stop asked of the agent ends the agent.
TEST_F(UpdateMisbehavingServerE2E, DrippingTransferEndsWhenClosedOrStopped) {
  if (setup_.empty()) setup_ = WriteUpdate(published_);
  Serve("setup.exe", setup_);
  struct Case {
    const char* label;
    bool info;  // the update information drips, else the update file
    bool stop;  // the agent is asked to stop ("/STOP=0"), else its window is closed
  } cases[] = {
      {"update file, window closed", false, false},
      {"update file, agent stopped", false, true},
      {"update information, agent stopped", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteState();
    RemovePartialFiles();
    if (agent_window_ == nullptr || !IsWindow(agent_window_)) {
      g_notes.clear();
      StartAgent("/DELAY=100");
    }
    const size_t log_before = RequestLog().size();
    if (c.info) {
      PublishAt(CaseAddress("plain"), static_cast<std::int64_t>(setup_.size()), "drip");
    } else {
      PublishAt(CaseAddress("drip"), static_cast<std::int64_t>(setup_.size()), "plain");
    }
    const size_t trace_before = Trace().size();
    const int cycles = Occurrences(Trace(), "PerformAutoUpdate() - END");
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    if (c.info) {
      ASSERT_TRUE(test::WaitFor("the information's body dripping", [&] {
        return RequestLog().find("/tool.info \"-\" 200 dripping", log_before) != std::string::npos;
      }));
    } else {
      ASSERT_TRUE(test::WaitFor("the update file's first bytes",
                                [&] { return ReadWholeFile(PartialFile()).size() >= 2; }));
    }
    if (!c.stop) {
      PostMessageA(agent_window_, WM_CLOSE, 0, 0);
      EXPECT_EQ(WaitForCycleEnd(cycles + 1), "FALSE");
      EXPECT_TRUE(IsWindow(agent_window_)) << "closing the window only stops the transfer";
    } else {
      DWORD pid = 0;
      GetWindowThreadProcessId(agent_window_, &pid);
      HANDLE agent = OpenProcess(SYNCHRONIZE, FALSE, pid);
      ASSERT_NE(agent, nullptr);
      Process stopper;
      ASSERT_TRUE(stopper.Start("\"" + Agent() + "\" /STOP=0"));
      EXPECT_TRUE(stopper.Wait(kLimitMs));
      EXPECT_TRUE(test::WaitFor("the agent's end",
                                [&] { return WaitForSingleObject(agent, 0) == WAIT_OBJECT_0; }));
      CloseHandle(agent);
      ASSERT_TRUE(test::WaitFor("the transient copy to delete itself",
                                [&] { return !FileExists(Transient()); }));
      EXPECT_NE(Trace().find("Stop pending, transfer aborted", trace_before), std::string::npos);
    }
    EXPECT_TRUE(UpdateRecords().empty());
    EXPECT_EQ(Version(), "5");
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
    if (!c.info) {
      const std::string kept = ReadWholeFile(PartialFile());
      EXPECT_GT(kept.size(), 0u) << "the partial file is kept to resume";
      EXPECT_EQ(kept, setup_.substr(0, kept.size()));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The agent ended from outside, as a logoff or a crash ends it (TerminateProcess), at each step
// of an update cycle, and started again as at logon. Whatever step the kill fell on: the
// setup-state file is whole, no half-downloaded file is ever run, the file of the killed copy
// does not keep the new agent from starting, and the next probe finds the state the killed one
// left as a probe always would: an offer already made waits for its re-ask time, then installs
// (a transfer that was cut off goes on from where it stopped); an offer already installed is not
// offered again.

// Sends the agent many writes of its setup-state file from another thread, so that a kill very
// likely falls inside one.
class StateFileWriter {
 public:
  explicit StateFileWriter(HWND agent)
      : thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)), agent_(agent) {}
  ~StateFileWriter() {
    stop_ = true;
    WaitForSingleObject(thread_, 30000);
    CloseHandle(thread_);
  }
  StateFileWriter(const StateFileWriter&) = delete;
  StateFileWriter& operator=(const StateFileWriter&) = delete;
  long written() const { return written_; }
  static constexpr int kFirstValue = 1000000;

 private:
  static DWORD WINAPI Run(void* param) {
    auto* self = static_cast<StateFileWriter*>(param);
    while (!self->stop_) {
      DWORD_PTR result = 0;
      // A write of ProbeSecondsLast and its readable companion; fails once the agent is gone.
      if (!SendMessageTimeoutA(self->agent_, wm_AgentMsg, kAgentSetProbeLast,
                               kFirstValue + self->written_, SMTO_NORMAL, 10000, &result))
        break;
      InterlockedIncrement(&self->written_);
    }
    return 0;
  }
  HANDLE thread_;
  HWND agent_;
  volatile long written_ = 0;
  volatile bool stop_ = false;
};

// The transient agent of `window`, ended as the system ends a program at logoff; true when it
// has gone.
bool KillAgent(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  const bool gone =
      TerminateProcess(process, 1) && WaitForSingleObject(process, kLimitMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

DWORD WindowProcess(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

TEST_F(UpdateE2E, AgentKilledWhileWritingItsStateFileLeavesItWhole) {
  WriteState();
  const std::string before = ReadWholeFile(StateFile());
  StartAgent("/DELAY=100");
  const HWND killed = agent_window_;
  {
    StateFileWriter writer(killed);
    ASSERT_TRUE(test::WaitFor("the agent's writes", [&] { return writer.written() >= 25; }));
    ASSERT_TRUE(KillAgent(killed));
  }
  // The file before a write or after it: every line of the installation is there, and the time
  // is one that was sent (its companion may be the one before, written in a second step).
  const std::string after = ReadWholeFile(StateFile());
  for (const std::string& line : LinesOf(before))
    EXPECT_NE(after.find(line + "\r\n"), std::string::npos) << line << "\n" << after;
  const long probe_last =
      std::atol(IniValue(StateFile(), "OriginalSetup", "ProbeSecondsLast").c_str());
  EXPECT_GE(probe_last, StateFileWriter::kFirstValue) << after;

  // What a kill left beside the file does not stop the next agent's writes.
  test::g_notes.clear();
  StartAgent("");
  EXPECT_NE(WindowProcess(agent_window_), WindowProcess(killed));
  EXPECT_EQ(Control(kAgentSetProbeLast, 7), 0);
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "ProbeSecondsLast"), "7");
  EXPECT_FALSE(FileExists(StateFile() + ".new"));
}

enum class KillPoint { kInfoDownload, kUpdateDownload, kShutDown, kEngineRuns, kEngineEnded };

struct KillRow {
  const char* name;
  KillPoint point;
  bool offer_recorded;  // the killed probe had written its time and the offer's stamp
  bool product_closed;  // the kill leaves the product closed, and no agent starts it again
  size_t engine_runs;   // setup runs by the time of the kill
  const char* version;  // VersionOriginal after the kill
  int code_when_due;    // eligibility of the same offer once it may be made again
};

void PrintTo(const KillRow& row, std::ostream* out) { *out << row.name; }

const KillRow kKillRows[] = {
    {"WhileTheInformationDownloads", KillPoint::kInfoDownload, false, false, 0, "5", 6},
    {"WhileTheUpdateDownloads", KillPoint::kUpdateDownload, true, false, 0, "5", 6},
    {"WhileTheProductShutsDown", KillPoint::kShutDown, true, true, 0, "5", 6},
    {"WhileTheEngineRuns", KillPoint::kEngineRuns, true, true, 1, "5", 6},
    {"JustAfterTheEngineEnded", KillPoint::kEngineEnded, true, true, 1, "6", 3},
};

class KilledAgentE2E : public UpdateE2E, public ::testing::WithParamInterface<KillRow> {
 protected:
  bool InfoFromCrawl() const override { return true; }

  // The offer of this test, always under the same stamp; the update from `base`.
  void PublishOffer(const std::string& base, const std::string& padding = "") {
    if (setup_.empty()) setup_ = WriteUpdate(www_ + "\\setup.exe");
    stamp_ = kStamp - 1;
    std::string settings = "ShutDownMethod=Using WM_CLOSE\r\nRestartProcess=1\r\n";
    if (GetParam().point == KillPoint::kEngineEnded) settings += "InformFinish=1\r\n";
    Serve("tool.info", Info(base, setup_, settings) + padding);
  }
  // The web server's access log lines that name `file` of this test's folder.
  std::vector<std::string> Requests(const std::string& file) const {
    const std::string path = "/" + www_.substr(www_.rfind('\\') + 1) + "/" + file + " ";
    std::vector<std::string> found;
    for (const std::string& line : LinesOf(ReadWholeFile(FixtureDir() + "\\logs\\access.log")))
      if (line.find(path) != std::string::npos) found.push_back(line);
    return found;
  }
  // A partial file of the update download that has received bytes.
  bool PartialFileGrows() const {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((product_ + "\\setup.exe.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return data.nFileSizeLow > 0;
  }
  // Waits until the agent has reached the row's step.
  ::testing::AssertionResult WaitForStep(KillPoint point, const RunningProduct& product) {
    switch (point) {
      case KillPoint::kInfoDownload:
        // The connection warm-up has been answered: the transfer itself comes next and lasts
        // minutes at this rate.
        return test::WaitFor("the information download", [&] {
          for (const std::string& line : Requests("tool.info"))
            if (line.find("/crawl/") != std::string::npos &&
                line.find("\"bytes=0-0\"") != std::string::npos)
              return true;
          return false;
        });
      case KillPoint::kUpdateDownload:
        return test::WaitFor("the update's partial file", [&] { return PartialFileGrows(); });
      case KillPoint::kShutDown:
        return test::WaitFor("the product's close request", [&] {
          return ReadWholeFile(product.log).find("WM_CLOSE") != std::string::npos;
        });
      case KillPoint::kEngineRuns:
        return test::WaitFor("the engine's record", [&] { return UpdateRecords().size() == 1; });
      case KillPoint::kEngineEnded:
        return test::WaitFor("the message after the update", [&] {
          const HWND box = FindWindowA("VMsgBox", nullptr);
          return box != nullptr && WindowProcess(box) == WindowProcess(agent_window_);
        });
    }
    return ::testing::AssertionFailure() << "no such step";
  }
  // Waits for the `n`th eligibility line of the trace; its code (-1 on a hang).
  int EligibilityCode(int n) {
    const std::string line = test::WaitForEligibilityLine(TraceLog(), n);
    return line.empty() ? -1 : std::atoi(line.c_str() + 19);
  }

  static constexpr int kStamp = 42;
};

TEST_P(KilledAgentE2E, StartsAgainFromAWholeStateAndRunsNoHalfFile) {
  const KillRow& row = GetParam();
  // Probes once a day; the same offer may come again after a day.
  WriteState("86400\r\nReAskSecondsInterval=86400");
  // Comment lines that make the information file last minutes at the crawling rate.
  std::string padding;
  if (row.point == KillPoint::kInfoDownload)
    for (int i = 0; i < 10000; ++i) padding += "; padding padding padding\r\n";
  PublishOffer(row.point == KillPoint::kUpdateDownload ? crawl_url_ : url_, padding);
  NamedEvent product_may_close;  // the product takes until this is set to close
  if (row.point != KillPoint::kShutDown) product_may_close.Set();
  NamedEvent engine_may_end;
  if (row.point != KillPoint::kEngineRuns) engine_may_end.Set();
  const ScopedVariable hold("VELKOR_ENGINE_OPTIONS", "/hold=" + engine_may_end.name());
  RunningProduct product;
  StartProduct(product, " /CloseAfter=" + product_may_close.name());
  StartAgent("/DELAY=0");
  const HWND killed = agent_window_;
  ASSERT_TRUE(WaitForStep(row.point, product));
  ASSERT_TRUE(KillAgent(killed));

  // What the kill left behind goes its way: a product that was closing ends, an engine that
  // was running finishes its installation.
  product_may_close.Set();
  if (row.point == KillPoint::kShutDown) {
    ASSERT_TRUE(product.process.Wait(kLimitMs));
  }
  engine_may_end.Set();
  for (const auto& record : UpdateRecords()) {
    HANDLE engine =
        OpenProcess(SYNCHRONIZE, FALSE, std::strtoul(record.at("pid").c_str(), nullptr, 10));
    if (engine) WaitForSingleObject(engine, kLimitMs);
    if (engine) CloseHandle(engine);
  }
  EXPECT_TRUE(FileExists(Transient())) << "the killed copy's file stays behind";
  const std::string state = ReadWholeFile(StateFile());
  EXPECT_EQ(IniValueInText(state, "OriginalSetup", "VersionOriginal"), row.version) << state;
  EXPECT_EQ(IniValueInText(state, "OriginalSetup", "Stamp"),
            row.offer_recorded ? std::to_string(kStamp) : "1")
      << state;
  EXPECT_EQ(IniValueInText(state, "OriginalSetup", "ProbeSecondsLast").empty(),
            !row.offer_recorded);
  EXPECT_EQ(IniValueInText(state, "AutoUpdate", "s22"), "Look for updates?") << state;
  EXPECT_EQ(IniValueInText(state, "MsgBox", "Error"), "Fehler")
      << "the file's last line: " << state;
  EXPECT_EQ(UpdateRecords().size(), row.engine_runs);
  if (row.point == KillPoint::kUpdateDownload) {
    EXPECT_TRUE(PartialFileGrows());
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe")) << "a cut transfer is never the setup file";
  }
  EXPECT_EQ(Ended(product), row.product_closed);

  // The same offer, now from the fast location and without padding.
  PublishOffer(url_);
  test::g_notes.clear();
  StartAgent("");
  EXPECT_NE(WindowProcess(agent_window_), WindowProcess(killed));
  int lines = row.offer_recorded ? 1 : 0;
  if (row.offer_recorded) {
    // Not due for a day, and the offer was made: asked now, it waits for its re-ask time.
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    EXPECT_EQ(EligibilityCode(++lines), 2) << Trace();
    Control(kAgentSetReAskLast, 0);
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
  }
  // Unrecorded, the killed probe is due at once: the new agent probes by itself.
  ASSERT_EQ(EligibilityCode(++lines), row.code_when_due) << Trace();
  if (row.code_when_due == 6) {
    ASSERT_EQ(WaitForCycleEnd(1), "TRUE") << Trace();
    EXPECT_EQ(UpdateRecords().size(), row.engine_runs + 1);
  }
  EXPECT_EQ(Version(), "6");
  EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
  if (row.point == KillPoint::kUpdateDownload) {
    bool resumed = false;
    for (const std::string& line : Requests("setup.exe"))
      resumed = resumed || (line.find("/crawl/") == std::string::npos &&
                            line.find("\"bytes=") != std::string::npos &&
                            line.find("\"bytes=0-0\"") == std::string::npos);
    EXPECT_TRUE(resumed) << "the transfer went on from where the kill cut it";
  }
  // A running product is stopped for the update and started again; one the kill left closed
  // stays closed: no agent knows any more that it stopped it.
  if (!row.product_closed) {
    EXPECT_TRUE(test::WaitFor("the product's restart", [&] { return Restarts().size() == 1; }));
  } else {
    EXPECT_TRUE(Restarts().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledAgentE2E, ::testing::ValuesIn(kKillRows),
                         [](const ::testing::TestParamInfo<KillRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velkor
