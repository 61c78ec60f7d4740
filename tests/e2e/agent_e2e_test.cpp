// The installed agent end to end: a setup package with an agent is run, the test engine
// "installs" the agent copy the stub wrote into a product folder, and the test steers the real
// agent as other programs do: its command line, a listener window, control codes and the files
// beside it, with the update information served by the nginx of the ctest fixture.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agent_e2e_support.h"
#include "common/dialog_record.h"
#include "common/test_env_win.h"
#include "common/test_signer_win.h"
#include "package_writer.h"
#include "scramble.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

using test::BinPath;
using test::CountNotes;
using test::DayText;
using test::FileExists;
using test::FixtureDir;
using test::FixtureValue;
using test::g_notes;
using test::IniValue;
using test::Occurrences;
using test::Process;
using test::ReadWholeFile;
using test::ScratchDir;
using test::TestModeKey;
using test::WaitFor;
using test::WriteWholeFile;

// Bounds the setup run and the waits for helper programs, 60 s. WaitFor has its own default limit
// of 90 s, so the two are changed separately.
constexpr DWORD kLimitMs = 60000;
// Lies in the range Windows leaves to applications. StartAgentWithListener passes the number on
// the agent's command line, so the agent posts exactly the message that ListenerProc records.
constexpr UINT kListenerMessage = WM_APP + 17;
// Built into the package by InstallAgent. Signed information and inform records made with this
// token count as the agent's own; the tests for a foreign package use a different text.
const char kToken[] = "agent-token-A";

// The names of the plain files in `folder`, sorted. Folders are left out, which also drops the "."
// and ".." entries, and a folder that cannot be listed gives an empty set.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

// Each test gets a product folder with an installed agent, a folder of its own on the web server
// and one listener window. A test writes the setup-state file, serves what the agent is to find,
// calls StartAgent and then steers the copy through Control. Control sends to agent_window_, so it
// has no receiver before StartAgent has succeeded.
class AgentE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FixtureValue("port").empty()) << "nginx fixture not running";
    const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name is part of both the folder and the address, so the tests do not find each
    // other's files, and a search of the access log can tell which test's agent asked.
    www_ = FixtureDir() + "\\www\\agent_" + test_name;
    CreateDirectoryA(www_.c_str(), nullptr);
    info_url_ = "http://127.0.0.1:" + FixtureValue("port") + "/agent_" + test_name;
    product_ = dir_.File("product");
    // The records lie in the registry and outlive a test, so they are dropped before an agent can
    // read them.
    test::ForgetRecordedSerials();
    // Also empties g_notes. The window belongs to this thread, so posted notifications are
    // recorded only while the thread dispatches messages, as WaitFor does.
    listener_ = test::CreateListener("AgentE2EListener", kListenerMessage);
    ASSERT_NE(listener_, nullptr);
    // Last, because the package takes info_url_ and product_. A fatal failure inside it makes
    // GoogleTest skip the test body, so no test runs without an installed agent.
    InstallAgent();
  }

  void TearDown() override {
    // Whatever still runs is told to stop; its end is waited for, so no copy outlives the test.
    if (agent_window_ && IsWindow(agent_window_)) {
      // Posted, so this thread does not block on the agent; the wait below watches for the window
      // to vanish. A test that stopped its agent itself skips this, as IsWindow is false by then.
      PostMessageA(agent_window_, wm_ShutDown, 0, 0);
      test::WaitFor("the agent's window to go", [&] { return !IsWindow(agent_window_); });
    }
    if (listener_) DestroyWindow(listener_);
    // RemoveDirectoryA takes only an empty folder, so the served files go first.
    for (const std::string& f : FilesIn(www_)) DeleteFileA((www_ + "\\" + f).c_str());
    RemoveDirectoryA(www_.c_str());
  }

  // A setup package with an agent, run so that its engine installs the agent copy.
  void InstallAgent() {
    pack::PackagePlan layout;
    layout.stub = BinPath("velkor-stub.exe");
    layout.output = dir_.File("withagent.exe");
    layout.files.push_back({"Engine.exe", BinPath("test_engine.exe"), std::nullopt});
    layout.engine = "Engine.exe";
    // The test engine plays the product's installer: it is told where to install and which file
    // name the agent has.
    layout.engine_args = "/install=" + product_ + " /agent=agent.exe";
    layout.has_agent = true;
    layout.agent_exe_name = "agent.exe";
    layout.info_url = info_url_;
    layout.info_file_name = "tool.info";
    layout.package_token = kToken;
    // Most checks read the agent's decisions from its trace, so every package here turns the trace
    // on.
    layout.trace_log = true;
    // The last change before the package is written, so an override can replace any value set
    // above. It is reached from SetUp and not from a constructor, so the virtual call finds the
    // derived class's version.
    AdjustPackage(layout);
    const pack::PackResult result = pack::WritePackage(layout);
    ASSERT_TRUE(result.ok()) << result.error;
    // Waits for the setup's end. Exit code 0 alone would not show that the engine took the agent
    // along, so the file itself is checked next.
    ASSERT_EQ(test::RunAndWait("\"" + layout.output.string() + "\" /hide", kLimitMs), 0);
    ASSERT_TRUE(FileExists(Agent()));
  }

  // Lets a derived fixture change the package that installs the agent.
  virtual void AdjustPackage(pack::PackagePlan&) {}

  std::string Agent() const { return product_ + "\\agent.exe"; }
  // The agent runs from this copy: the plain agent writes it, starts it and ends, and the copy
  // deletes its own file when it stops.
  std::string Transient() const { return product_ + "\\X_agent.exe"; }
  std::string StateFile() const { return product_ + "\\tool.original"; }
  std::string InfoFile() const { return product_ + "\\tool.info"; }
  // One trace for the whole test: the lines of all probes gather here, and the name stays the same
  // when the copy runs from a spare such as X_agent.1.exe.
  std::string TraceLog() const { return product_ + "\\X_agent.log"; }

  // Replaces the whole file, so a Stamp, HighestSerial or probe time recorded by an earlier probe
  // is gone. The text goes in directly after the section line and may open further sections
  // itself, as "[AutoUpdate]" in some tests.
  void WriteState(const std::string& original_setup) {
    ASSERT_TRUE(WriteWholeFile(StateFile(), "[OriginalSetup]\r\n" + original_setup));
  }
  // Puts a file at info_url_ + "/" + name. Serving the same name again replaces what the next
  // probe gets.
  void Serve(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(WriteWholeFile(www_ + "\\" + name, bytes));
  }

  // Starts the plain agent with `args` and the listener; waits until it has ended and the
  // transient copy has answered the listener with its window.
  void StartAgent(const std::string& args) {
    // Starts at 1, so only a real exit code of 0 from the plain agent passes the check below. The
    // copy's exit code is not seen here.
    DWORD code = 1;
    agent_window_ = test::StartAgentWithListener(Agent(), args, listener_, &code);
    ASSERT_NE(agent_window_, nullptr);
    EXPECT_EQ(code, 0u);
  }

  // Sent and not posted, so the call returns the agent's answer, negative values included. A probe
  // asked for this way runs on a later tick: the return of this call does not mean that it is
  // done, so tests wait for its trace line or notification.
  LRESULT Control(int code, int argument) {
    return SendMessageA(agent_window_, wm_AgentMsg, static_cast<WPARAM>(code),
                        static_cast<LPARAM>(argument));
  }

  // Asks the agent to stop on its next tick and waits for the loop's end and its file to go.
  void StopAgentAndWait() {
    PostMessageA(agent_window_, wm_ShutDown, 0, 0);
    // Two separate waits, because the loop's end is announced while the program still exists; its
    // file can go only after that. g_notes keeps old entries, so a test that runs several agents
    // must clear it between them.
    ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                              [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
    ASSERT_TRUE(test::WaitFor("the transient copy to delete itself", [&] {
      return !FileExists(Transient());
    })) << "X_ copy not deleted";
  }

  // `n` counts from the start of the trace and not from the last call. Tests with several probes
  // therefore pass a running number, as in ++probes; a number too low would return at once with
  // the line of an earlier probe.
  std::string WaitForEligibilityLine(int n) {
    return velkor::test::WaitForEligibilityLine(TraceLog(), n);
  }

  // An eligible update whose setup file here is no package of ours: the update cycle deletes it
  // and says so in an error box, which this driver answers. Start it before the probe.
  void AnswerBadTokenBox() {
    ASSERT_TRUE(token_box_driver_.Start("\"" + BinPath("dialog_driver.exe") +
                                        "\" --out=" + token_box_file_ +
                                        " --timeout=150000 --count=1 --box=index:0"));
  }
  void ExpectBadTokenBoxAnswered() {
    DWORD code = 1;
    // Waits up to 180 s, longer than the 150 s the driver was given. When no box appears the
    // driver gives up first, and its exit code and records tell what happened.
    ASSERT_TRUE(token_box_driver_.Wait(kLimitMs * 3, &code));
    EXPECT_EQ(code, 0u);
    const std::string records = ReadWholeFile(token_box_file_);
    EXPECT_NE(records.find("Bad Secret Token!"), std::string::npos) << records;
    // The rejected setup file must not stay in the product folder.
    EXPECT_FALSE(FileExists(product_ + "\\setup.exe"));
  }

  // Declared first: token_box_file_ is built from it, and it is destroyed after the members below,
  // so the driver's handle is closed before the folder is removed.
  ScratchDir dir_{"agent_e2e"};
  Process token_box_driver_;
  std::string token_box_file_ = dir_.File("token-box.txt");
  std::string www_;
  std::string info_url_;
  std::string product_;
  HWND listener_ = nullptr;
  HWND agent_window_ = nullptr;
};

// An offer that passes every test when version 5 is installed, setup.exe is served with 1000 bytes
// and no Stamp of 9 is recorded. With version 4 it is newer but not listed in ValidVersions, which
// gives reason 4; with version 6 it is not newer, which gives reason 3.
const char kEligibleInfo[] =
    "[NewSetup]\r\nDownloadURL_UPDATE=%URL%\r\nNameOfUpdateFile=setup.exe\r\n"
    "SizeOfUpdateFile=1000\r\nVersionNew=6\r\nStamp=9\r\nValidVersions=5,7\r\n";

// Fills in the address of the running test, which is not known when the constants are made. Only
// the first placeholder is replaced, and a text without one comes back as it was.
std::string WithUrl(std::string text, const std::string& url) {
  const size_t p = text.find("%URL%");
  if (p != std::string::npos) text.replace(p, 5, url);
  return text;
}

// One complete run with the default schedule path: interval 0 means a single probe after the
// start. The counts are compared only after the message loop has ended, when no further probe can
// add to them.
TEST_F(AgentE2E, PlainAgentStartsItsCopyWhichProbesOnceForIntervalZero) {
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=0\r\nStamp=1\r\n");
  const std::string info = WithUrl(kEligibleInfo, info_url_);
  Serve("tool.info", info);
  // The length must equal SizeOfUpdateFile, or the probe would end with reason 5.
  Serve("setup.exe", std::string(1000, 's'));
  AnswerBadTokenBox();
  StartAgent("/DELAY=0");
  // The listener heard the copy's window and the control message number.
  char cls[256] = {};
  GetClassNameA(agent_window_, cls, sizeof cls);
  // The class name carries the program's file name without its extension, which is how other
  // programs find a particular agent's window.
  EXPECT_STREQ(cls, ".AutoUpdate.X_agent");
  EXPECT_EQ(CountNotes(kNotifyAgentMessage, wm_AgentMsg), 1);
  EXPECT_TRUE(FileExists(Transient()));

  ASSERT_TRUE(test::WaitFor("the end of the information download",
                            [] { return CountNotes(kNotifyInfoDownload, kNotifyEnd) == 1; }));
  const std::string line = WaitForEligibilityLine(1);
  EXPECT_EQ(line, "GetOkToPerformAU = 6 - OK");
  ExpectBadTokenBoxAnswered();
  // Three more ticks, then the end: still only the one probe of this run.
  Control(kAgentStopCountdown, 3);
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  // One begin and one end show that the three extra ticks started no second download.
  EXPECT_EQ(CountNotes(kNotifyInfoDownload, kNotifyBegin), 1);
  EXPECT_EQ(CountNotes(kNotifyInfoDownload, kNotifyEnd), 1);
  ASSERT_TRUE(test::WaitFor("the transient copy to delete itself", [&] {
    return !FileExists(Transient());
  })) << "X_ copy not deleted";

  EXPECT_EQ(ReadWholeFile(InfoFile()), info);
  EXPECT_NE(IniValue(StateFile(), "OriginalSetup", "ProbeSecondsLast"), "<none>");
  // The agent keeps each time twice: as a number for its schedule and, under the name with two
  // underscores, as a readable date.
  EXPECT_NE(IniValue(StateFile(), "OriginalSetup", "__ProbeSecondsLast"), "<none>");
  EXPECT_NE(IniValue(StateFile(), "OriginalSetup", "__ReAskSecondsLast"), "<none>");
  // The offer's stamp has replaced the 1 from the start. With it recorded, the same offer counts
  // as made already and later gives reason 2.
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "Stamp"), "9");
  EXPECT_TRUE(FileExists(Agent()));
}

// Drives one running agent through the reason codes 0 to 6 in order. Interval -1 keeps the
// schedule from probing by itself, so every eligibility line belongs to the probe its row asked
// for.
TEST_F(AgentE2E, ReasonCodesOfPreparedInformationFiles) {
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\n");
  Serve("setup.exe", std::string(1000, 's'));
  AnswerBadTokenBox();  // the last case is eligible
  StartAgent("/DELAY=0");
  // Each row changes only what its reason needs: the setup state, or the size in the information
  // file. For example, "size differs" announces 1100 bytes for a file of 1000, and "not newer" has
  // version 6 installed when 6 is offered.
  struct Case {
    const char* name;
    const char* state;
    const char* info;  // nullptr: nothing served (nginx answers 404)
    const char* line;
  } cases[] = {
      {"download fails", "VersionOriginal=5\r\n", nullptr,
       "GetOkToPerformAU = 0 - Error downloading .INFO file"},
      {"no installed version", "VersionOriginal=0\r\n", kEligibleInfo,
       "GetOkToPerformAU = 1 - Error reading .ORIGINAL file"},
      {"offer made already", "VersionOriginal=5\r\nStamp=9\r\n", kEligibleInfo,
       "GetOkToPerformAU = 2 - Too early for retesting"},
      {"not newer", "VersionOriginal=6\r\n", kEligibleInfo,
       "GetOkToPerformAU = 3 - New version is not higher then old version"},
      {"not listed", "VersionOriginal=4\r\n", kEligibleInfo,
       "GetOkToPerformAU = 4 - \"Valid for version\" mismatch"},
      {"size differs", "VersionOriginal=5\r\n",
       "[NewSetup]\r\nDownloadURL_UPDATE=%URL%\r\nNameOfUpdateFile=setup.exe\r\n"
       "SizeOfUpdateFile=1100\r\nVersionNew=6\r\nStamp=9\r\n",
       "GetOkToPerformAU = 5 - Download file size error"},
      {"eligible", "VersionOriginal=5\r\n", kEligibleInfo, "GetOkToPerformAU = 6 - OK"},
  };
  int probes = 0;
  std::string kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each row, so a row without a Stamp really has none, whatever the earlier
    // probes recorded.
    WriteState(std::string(c.state) + "ProbeSecondsInterval=-1\r\n");
    if (c.info) {
      Serve("tool.info", WithUrl(c.info, info_url_));
    } else {
      // A recognisable older copy that the failed download must leave alone. Version 77 occurs in
      // no served file, so the comparison below cannot be met by a download.
      ASSERT_TRUE(WriteWholeFile(InfoFile(), "[NewSetup]\r\nVersionNew=77\r\n"));
      kept = ReadWholeFile(InfoFile());
      DeleteFileA((www_ + "\\tool.info").c_str());
    }
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    EXPECT_EQ(WaitForEligibilityLine(++probes), c.line);
    // The line is written in the middle of the probe: the next case's setup-state file is
    // written only once the agent has ended it and holds no file of its own any more.
    ASSERT_TRUE(test::WaitFor("the end of the probe",
                              [&] { return Control(kAgentGetState, 0) == kAgentIdle; }));
    if (!c.info) {
      EXPECT_EQ(ReadWholeFile(InfoFile()), kept) << "the older copy stays";
    }
  }
  // Checked after the loop, since only the last row gets as far as downloading the setup file and
  // raising the box.
  ExpectBadTokenBoxAnswered();
  StopAgentAndWait();
}

// An agent whose package carries its publisher's key: the downloaded update-information file
// counts only with a valid signature file beside it and a Serial that never goes back.
class SignedAgentE2E : public AgentE2E {
 protected:
  // Called while SetUp builds the package. The key pair already exists then, because publisher_ is
  // made with the test object. Only the public half goes into the package; the tests sign with the
  // private half.
  void AdjustPackage(pack::PackagePlan& plan) override {
    ASSERT_TRUE(publisher_.ok());
    const std::string key_file = dir_.File("publisher.pub");
    ASSERT_TRUE(publisher_.WritePublicKeyFile(key_file));
    plan.public_key = key_file;
  }
  test::TestSigner publisher_;
};

// Inverts the lowest bit of one byte, so the length stays and the byte certainly differs. `pos`
// must lie inside the text.
std::string FlipBit(std::string text, size_t pos) {
  text[pos] = char(text[pos] ^ 0x01);
  return text;
}

// The signature with one hex digit changed to another hex digit: a different value that still
// parses, whatever digit the signing happened to put there.
std::string ChangeHexDigit(std::string text, size_t pos) {
  // A "0" becomes "1" and every other digit becomes "0", so the result differs in all cases.
  text[pos] = text[pos] == '0' ? '1' : '0';
  return text;
}

// Each row offers one information file to the same running agent, and differs from the accepted
// one in a single respect. The outcome is read from four places: the eligibility line, the copy
// beside the agent, the recorded HighestSerial and, for a refusal, the reason in the trace.
TEST_F(SignedAgentE2E, InformationFileCountsOnlyWithItsSignatureBindingAndANewSerial) {
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\n");
  Serve("setup.exe", std::string(1000, 's'));
  StartAgent("/DELAY=0");
  test::TestSigner stranger;
  ASSERT_TRUE(stranger.ok());
  const std::string bound = test::SignedInfoBinding("tool.info", kToken);
  const std::string body = WithUrl(kEligibleInfo, info_url_);
  // Serial is added behind the body, whose only section is [NewSetup], so it belongs to that
  // section. The binding keys come first, in their own General section.
  const std::string info = bound + body + "Serial=5\r\n";
  const std::string older = bound + body + "Serial=4\r\n";
  const std::string unnumbered = bound + body;
  // The same Serial as `info` with one more line, validly signed: only the rule that a Serial
  // stands for one exact content can refuse it.
  const std::string other_bytes = bound + body + "Serial=5\r\nProgramName=Tool\r\n";
  // Signed for another information file name but served as tool.info. The Serial of 6 is higher
  // than the recorded 5, so it cannot be the ground for refusing this file or the three after it.
  const std::string beta =
      test::SignedInfoBinding("tool-beta.info", kToken) + body + "Serial=6\r\n";
  const std::string foreign =
      test::SignedInfoBinding("tool.info", "another-product") + body + "Serial=6\r\n";
  const std::string expired =
      test::SignedInfoBinding("tool.info", kToken, "2020-01-01T00:00:00Z") + body + "Serial=6\r\n";
  const std::string unbound = body + "Serial=6\r\n";
  const std::string good_sig = publisher_.SignatureFile(info);
  ASSERT_FALSE(good_sig.empty());
  // The prefix has 18 characters, so hex + 5 is position 23 of the signature file, well within the
  // digits. Changing the prefix instead would test the parsing and not the signature.
  const size_t hex = std::string("ecdsa-p256-sha256:").size();
  const std::string kept = "[NewSetup]\r\nVersionNew=77\r\n";
  // `why` is compared with the trace, so its text must match the agent's wording. The rows may be
  // reordered: each sets up its own state, copy and served files.
  struct Case {
    const char* name;
    std::string highest;    // HighestSerial in the setup-state file, "" for none
    std::string copy;       // the copy accepted before
    std::string info, sig;  // sig "": no signature file served
    const char* why;        // nullptr: accepted
  } cases[] = {
      {"signed", "", kept, info, good_sig, nullptr},
      {"signed, the same file again", "5", info, info, good_sig, nullptr},
      {"the same serial with other bytes", "5", info, other_bytes,
       publisher_.SignatureFile(other_bytes), "its Serial equals one accepted before"},
      {"one bit of the file flipped", "", kept, FlipBit(info, 20), good_sig,
       "the signature does not match"},
      {"one digit of the signature changed", "", kept, info, ChangeHexDigit(good_sig, hex + 5),
       "the signature does not match"},
      {"another key", "", kept, info, stranger.SignatureFile(info), "the signature does not match"},
      {"no signature file", "", kept, info, "", "the signature file is missing"},
      {"older serial", "5", kept, older, publisher_.SignatureFile(older),
       "its Serial is lower than one accepted before"},
      {"no serial", "", kept, unnumbered, publisher_.SignatureFile(unnumbered),
       "carries no Serial"},
      {"another channel", "5", kept, beta, publisher_.SignatureFile(beta),
       "it is for another channel"},
      {"another product", "5", kept, foreign, publisher_.SignatureFile(foreign),
       "it is for another product"},
      {"nothing it is for", "5", kept, unbound, publisher_.SignatureFile(unbound),
       "it is for another channel"},
      {"expired", "5", kept, expired, publisher_.SignatureFile(expired), "it has expired"},
  };
  int probes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Version 6 is installed already: an accepted file ends the probe with reason 3, before
    // anything else is written or started.
    test::ForgetRecordedSerials();
    WriteState("VersionOriginal=6\r\nProbeSecondsInterval=-1\r\n" +
               (c.highest.empty() ? "" : "HighestSerial=" + c.highest + "\r\n"));
    ASSERT_TRUE(WriteWholeFile(InfoFile(), c.copy));
    Serve("tool.info", c.info);
    // The signature of the row before would otherwise still be served, and "no signature file"
    // would find one.
    DeleteFileA((www_ + "\\tool.info.sig").c_str());
    if (!c.sig.empty()) Serve("tool.info.sig", c.sig);
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    const std::string line = WaitForEligibilityLine(++probes);
    if (!c.why) {
      // Reason 3 means that the file was accepted and read; a refused file ends with reason 0
      // before its version is looked at.
      EXPECT_EQ(line, "GetOkToPerformAU = 3 - New version is not higher then old version");
      EXPECT_EQ(ReadWholeFile(InfoFile()), c.info);
      // Both accepted rows carry Serial=5: the first has it newly recorded, the second finds it
      // there and keeps it.
      EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "HighestSerial"), "5");
      continue;
    }
    EXPECT_EQ(line, "GetOkToPerformAU = 0 - Error downloading .INFO file");
    EXPECT_EQ(ReadWholeFile(InfoFile()), c.copy) << "the older copy stays";
    const std::string log = ReadWholeFile(TraceLog());
    // The trace grows over all rows, so the last refusal is the one of this row. The reason is
    // searched from there on, or a match from an earlier row would do.
    const size_t refused = log.rfind("ERROR: Refused update information (");
    ASSERT_NE(refused, std::string::npos) << log;
    EXPECT_NE(log.find(c.why, refused), std::string::npos) << log.substr(refused);
    // A refused file must not move the mark: with "another channel" the file says 6 and the record
    // stays at 5.
    EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "HighestSerial"),
              c.highest.empty() ? "<none>" : c.highest);
  }
  StopAgentAndWait();
}

// Reads each value through its control code, changes the values and then lets the agent act on
// them. The setup state sets interval -1, so nothing is probed before the test asks and the
// download counts are exact.
TEST_F(AgentE2E, ControlCodesReadAndChangeTheAgent) {
  // 4294967297 is 2 to the power of 32 plus 1. A control answer carries 32 bits, so the query
  // below gives 1.
  WriteState(
      "VersionOriginal=5\r\nProbeSecondsInterval=-1\r\nReAskSecondsInterval=4294967297\r\n"
      "ProbeSecondsLast=7\r\nReAskSecondsLast=-9\r\n");
  // The version on offer is read from the copy beside the agent, so this file alone makes the
  // query below answer 12.
  ASSERT_TRUE(WriteWholeFile(InfoFile(), "[NewSetup]\r\nVersionNew=12\r\n"));
  StartAgent("/DELAY=5");
  EXPECT_EQ(Control(kAgentGetVersionOriginal, 0), 5);
  EXPECT_EQ(Control(kAgentGetVersionNew, 0), 12);
  EXPECT_EQ(Control(kAgentGetState, 0), kAgentIdle);
  EXPECT_EQ(Control(kAgentGetProbeInterval, 0), -1);
  EXPECT_EQ(Control(kAgentGetReAskInterval, 0), 1) << "the low 32 bits";
  EXPECT_EQ(Control(kAgentGetProbeLast, 0), 7);
  EXPECT_EQ(Control(kAgentGetReAskLast, 0), -9);
  // A code the agent does not know must be answered with 0 and leave it running.
  constexpr int kNoSuchCode = 99;
  EXPECT_EQ(Control(kNoSuchCode, 5), 0);

  EXPECT_EQ(Control(kAgentSetProbeInterval, -1), 0);
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "ProbeSecondsInterval"), "-1");
  EXPECT_EQ(Control(kAgentSetReAskInterval, 86400), 0);
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "ReAskSecondsInterval"), "86400");
  EXPECT_EQ(Control(kAgentSetProbeLast, 0), 0);
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "ProbeSecondsLast"), "0");
  // The readable date counts from 30 December 1899, day zero of the OLE date type, so 0 seconds
  // gives exactly that day at midnight.
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "__ProbeSecondsLast"), "30-DEC-1899  00:00:00");
  EXPECT_EQ(Control(kAgentSetReAskLast, 100), 0);
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "ReAskSecondsLast"), "100");
  EXPECT_NE(IniValue(StateFile(), "OriginalSetup", "__ReAskSecondsLast"), "<none>");
  // The override codes are only checked for their answer here; what an override does is the matter
  // of the test about the transient copy.
  for (int code = kAgentSetOverrideFirst; code <= kAgentSetOverrideLast; ++code)
    EXPECT_EQ(Control(code, 0), 0);

  // 32: the next tick only downloads the information file.
  Serve("tool.info", "[NewSetup]\r\nVersionNew=13\r\n");
  EXPECT_EQ(Control(kAgentDownloadInfoOnly, 0), 0);
  ASSERT_TRUE(test::WaitFor("the end of the information download",
                            [] { return CountNotes(kNotifyInfoDownload, kNotifyEnd) == 1; }));
  // The answer changes from 12 to 13 because the download has replaced the copy beside the agent.
  EXPECT_EQ(Control(kAgentGetVersionNew, 0), 13);
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "ProbeSecondsLast"), "0")
      << "an information-only download records no probe";
  EXPECT_EQ(Occurrences(ReadWholeFile(TraceLog()), "GetOkToPerformAU"), 0);

  // 31: a probe on the next tick although the schedule says never.
  EXPECT_EQ(Control(kAgentPerformUpdateCycle, kCycleUnattended), 0);
  EXPECT_EQ(WaitForEligibilityLine(1), "GetOkToPerformAU = 5 - Download file size error")
      << "no update file is named, so there is nothing whose size could match";
  // A full probe records its time, unlike the download before, which left the 0 in place.
  EXPECT_NE(IniValue(StateFile(), "OriginalSetup", "ProbeSecondsLast"), "0");

  // 30 with 1: the agent quits on the second tick from now.
  EXPECT_EQ(Control(kAgentStopCountdown, 1), 0);
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  ASSERT_TRUE(test::WaitFor("the transient copy to delete itself", [&] {
    return !FileExists(Transient());
  })) << "X_ copy not deleted";
}

// The values of `key` in the dialog driver's records, box by box.
std::vector<std::string> BoxValues(const std::string& records, const std::string& key) {
  // One value for each box in the order the boxes came, as long as the driver wrote the key for
  // each. The "=" belongs to the comparison, so asking for "text" does not pick up "text_class"
  // lines.
  std::vector<std::string> values;
  size_t pos = 0;
  while (pos < records.size()) {
    size_t end = records.find('\n', pos);
    if (end == std::string::npos) end = records.size();
    const std::string line = records.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

// The plain agent with /TEST=2 hands the check to the copy that is already running. The driver
// answers only boxes of that copy's process, so two recorded boxes also prove where they were
// shown.
TEST_F(AgentE2E, InteractiveCheckAsksFirstAndSaysWhenThereIsNothingToDo) {
  // The question is put together from s22, s23 and s24, with PROG_NAME replaced by ProgramName:
  // "Look for Tool Pro updates", " on the web" and "?".
  WriteState(
      "VersionOriginal=5\r\nProbeSecondsInterval=-1\r\nProgramName=Tool Pro\r\n"
      "[AutoUpdate]\r\ns21=Nothing new for you.\r\ns22=Look for PROG_NAME updates\r\n"
      "s23=\" on the web\"\r\ns24=?\r\n");  // quoted: the reader trims blanks
  // The same version as the installed one, so the probe ends with reason 3 and the report is the
  // s21 text.
  Serve("tool.info", "[NewSetup]\r\nVersionNew=5\r\n");
  StartAgent("/DELAY=100");
  DWORD pid = 0;
  GetWindowThreadProcessId(agent_window_, &pid);
  Process driver;
  const std::string boxes = dir_.File("boxes.txt");
  // The answers are given in order: Yes to the question, then the first button of the report.
  // Started before the check, so it is ready when the question appears.
  ASSERT_TRUE(driver.Start("\"" + BinPath("dialog_driver.exe") + "\" --out=" + boxes +
                           " --timeout=30000 --pid=" + std::to_string(pid) +
                           " --count=2 --box=click:Yes --box=index:0"));
  Process tester;
  ASSERT_TRUE(tester.Start("\"" + Agent() + "\" /TEST=2"));
  DWORD code = 1;
  ASSERT_TRUE(tester.Wait(kLimitMs, &code));
  ASSERT_TRUE(driver.Wait(kLimitMs, &code));
  const std::string records = ReadWholeFile(boxes);
  const std::vector<std::string> texts = BoxValues(records, "text");
  ASSERT_EQ(texts.size(), 2u) << records;
  EXPECT_EQ(texts[0], "Look for Tool Pro updates on the web?");
  EXPECT_EQ(texts[1], "Nothing new for you.");
  EXPECT_EQ(WaitForEligibilityLine(1),
            "GetOkToPerformAU = 3 - New version is not higher then old version");
  EXPECT_TRUE(IsWindow(agent_window_)) << "a copy that was running already goes on";
  StopAgentAndWait();
}

// The interactive check's question and its report when nothing was offered. The question leaves
// s23 (words about the web) out when the address the probe reads is a drive or shorter than two
// characters, and carries the notice in test mode. The report is an error box with what went
// wrong with the download; test mode reports no download error and says s21.
TEST_F(AgentE2E, InteractiveCheckQuestionAndReportFollowTheAddressAndTestMode) {
  // The [MsgBox] words become the box titles: "Fehler" marks the error box and "Achtung" the plain
  // notice, so a title alone shows which kind of report came.
  WriteState(
      "VersionOriginal=5\r\nProbeSecondsInterval=-1\r\nProgramName=Tool Pro\r\n"
      "[AutoUpdate]\r\ns2=Offline.\r\ns21=Nothing new for you.\r\n"
      "s22=Look for PROG_NAME updates\r\ns23=\" on the web\"\r\ns24=?\r\n"
      "[MsgBox]\r\nConfirm=Frage\r\nAttention=Achtung\r\nError=Fehler\r\n");
  // Nothing is published: the web answers 404, the folder is empty.
  const std::string folder = dir_.File("testsource");
  CreateDirectoryA(folder.c_str(), nullptr);
  StartAgent("/DELAY=100");
  DWORD pid = 0;
  GetWindowThreadProcessId(agent_window_, &pid);
  const std::string notice = "\r\n\r\n\tPLEASE NOTE - You are now running in Test Mode!";
  struct Case {
    const char* label;
    bool test_mode;
    std::string test_url;
    std::string question;
    const char* title;
    // The web row expects three pieces because the system's part of the message may vary: the
    // heading, the address that was asked and the server's "Not Found".
    std::vector<std::string> report;  // pieces of the report's text
  } cases[] = {
      {"the web, no file there",
       false,
       "",
       "Look for Tool Pro updates on the web?",
       "Fehler",
       {"Fehler\r\n\r\n", info_url_ + "/tool.info", "Not Found"}},
      {"test mode, a drive folder",
       true,
       folder,
       "Look for Tool Pro updates?" + notice,
       "Achtung",
       {"Nothing new for you."}},
      {"test mode, a one-character address",
       true,
       "x",
       "Look for Tool Pro updates?" + notice,
       "Achtung",
       {"Nothing new for you."}},
      {"test mode, a web address",
       true,
       "http://127.0.0.1:1/none",
       "Look for Tool Pro updates on the web?" + notice,
       "Achtung",
       {"Nothing new for you."}},
  };
  int probes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Lives until the row ends and then deletes the registry key, so a row starts without the
    // settings of the one before.
    std::unique_ptr<TestModeKey> test_mode;
    if (c.test_mode) test_mode = std::make_unique<TestModeKey>(DayText(0), c.test_url);
    Process driver;
    // A file for each row, so a record left by an earlier driver is not taken for this row's.
    const std::string boxes = dir_.File("boxes" + std::to_string(probes + 1) + ".txt");
    ASSERT_TRUE(driver.Start("\"" + BinPath("dialog_driver.exe") + "\" --out=" + boxes +
                             " --timeout=30000 --pid=" + std::to_string(pid) +
                             " --count=2 --box=click:Yes --box=index:0"));
    Process tester;
    ASSERT_TRUE(tester.Start("\"" + Agent() + "\" /TEST=2"));
    DWORD code = 1;
    ASSERT_TRUE(tester.Wait(kLimitMs, &code));
    ASSERT_TRUE(driver.Wait(kLimitMs, &code));
    EXPECT_EQ(code, 0u);
    const std::vector<test::DialogRecord> records = test::ReadDialogRecords(boxes);
    ASSERT_EQ(records.size(), 2u) << ReadWholeFile(boxes);
    EXPECT_EQ(records[0].Get("text"), c.question);
    EXPECT_EQ(records[1].Get("title"), c.title);
    for (const std::string& piece : c.report)
      EXPECT_NE(records[1].Get("text").find(piece), std::string::npos) << records[1].Get("text");
    // The reason is 0 in every row, test mode included: test mode changes what the user is told
    // and not what the trace says.
    EXPECT_EQ(WaitForEligibilityLine(++probes),
              "GetOkToPerformAU = 0 - Error downloading .INFO file");
  }
  EXPECT_TRUE(IsWindow(agent_window_));
  StopAgentAndWait();
}

// The folder offers version 3 and the web version 99, so the copy beside the agent shows which was
// read. The state sets a schedule of one probe a day; a second download within the time limit can
// therefore come only from the test mode.
TEST_F(AgentE2E, TestModeProbesTheFolderEveryFewSecondsAndNeverTheWeb) {
  const std::string folder = dir_.File("testsource");
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string info = "[NewSetup]\r\nVersionNew=3\r\n";
  ASSERT_TRUE(WriteWholeFile(folder + "\\tool.info", info));
  Serve("tool.info", "[NewSetup]\r\nVersionNew=99\r\n");
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=86400\r\nProbeSecondsLast=0\r\n");
  const TestModeKey test_mode(DayText(0), folder);
  // Taken before the agent starts. The access log is shared by the fixture's tests, so only what
  // follows this length is searched, and only for this test's own path.
  const std::string log_before = ReadWholeFile(FixtureDir() + "\\logs\\access.log");
  StartAgent("/DELAY=0");
  ASSERT_TRUE(test::WaitFor("the end of a second information download", [] {
    return CountNotes(kNotifyInfoDownload, kNotifyEnd) >= 2;
  })) << "a second probe 5 s later";
  StopAgentAndWait();
  EXPECT_EQ(ReadWholeFile(InfoFile()), info);
  const std::string trace = ReadWholeFile(TraceLog());
  EXPECT_NE(trace.find("TestMode=TRUE"), std::string::npos);
  EXPECT_NE(trace.find("Download START: " + folder + "\\tool.info"), std::string::npos);
  const std::string log = ReadWholeFile(FixtureDir() + "\\logs\\access.log");
  // The part of the address from its last slash, "/agent_" and the test's name, as it stands in
  // the access log.
  const std::string path = info_url_.substr(info_url_.rfind('/'));
  EXPECT_EQ(log.find(path, log_before.size()), std::string::npos) << "the web was asked";
}

// Probes the same folder twice, first without and then with a signature file. The installed
// version equals the offered 6, so the accepted file stops at reason 3 and no setup file is
// needed.
TEST_F(SignedAgentE2E, TestModeFolderFollowsTheSameSignatureRule) {
  const std::string folder = dir_.File("testsource");
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string info = test::SignedInfoBinding("tool.info", kToken) +
                           "[NewSetup]\r\nVersionNew=6\r\nStamp=9\r\nSerial=8\r\n";
  ASSERT_TRUE(WriteWholeFile(folder + "\\tool.info", info));
  WriteState("VersionOriginal=6\r\nProbeSecondsInterval=-1\r\n");
  const std::string kept = "[NewSetup]\r\nVersionNew=77\r\n";
  ASSERT_TRUE(WriteWholeFile(InfoFile(), kept));
  const TestModeKey test_mode(DayText(0), folder);
  StartAgent("/DELAY=0");
  // No signature file beside it: refused, the older copy stays.
  Control(kAgentPerformUpdateCycle, kCycleUnattended);
  EXPECT_EQ(WaitForEligibilityLine(1), "GetOkToPerformAU = 0 - Error downloading .INFO file");
  EXPECT_EQ(ReadWholeFile(InfoFile()), kept);
  EXPECT_NE(ReadWholeFile(TraceLog())
                .find("ERROR: Refused update information (the signature file is missing"),
            std::string::npos);
  // Signed: taken.
  ASSERT_TRUE(WriteWholeFile(folder + "\\tool.info.sig", publisher_.SignatureFile(info)));
  Control(kAgentPerformUpdateCycle, kCycleUnattended);
  EXPECT_EQ(WaitForEligibilityLine(2),
            "GetOkToPerformAU = 3 - New version is not higher then old version");
  EXPECT_EQ(ReadWholeFile(InfoFile()), info);
  // A file taken from the folder moves the recorded Serial just as one from the web does.
  EXPECT_EQ(IniValue(StateFile(), "OriginalSetup", "HighestSerial"), "8");
  StopAgentAndWait();
}

// A program of the user could point an agent with administrator rights at a folder of its own:
// an elevated agent reads test mode from the machine's key only, and says so.
TEST_F(AgentE2E, ElevatedAgentIgnoresTheUsersTestModeSettings) {
  if (!test::ProcessIsElevated()) GTEST_SKIP() << "the agents of this system do not run elevated";
  const std::string folder = dir_.File("testsource");
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(folder + "\\tool.info", "[NewSetup]\r\nVersionNew=3\r\nStamp=9\r\n"));
  const std::string served = "[NewSetup]\r\nVersionNew=99\r\nStamp=9\r\n";
  Serve("tool.info", served);
  // Version 100 is higher than both offers, 3 in the folder and 99 on the web, so either would
  // give reason 3. The source is told from the contents of the copy beside the agent.
  WriteState("VersionOriginal=100\r\nProbeSecondsInterval=-1\r\n");
  // Names the user's key explicitly; by default TestModeKey would choose the machine's key for an
  // elevated process and the agent would follow it.
  const TestModeKey users_own(DayText(0), folder, HKEY_CURRENT_USER);
  StartAgent("/DELAY=0");
  Control(kAgentPerformUpdateCycle, kCycleUnattended);
  EXPECT_EQ(WaitForEligibilityLine(1),
            "GetOkToPerformAU = 3 - New version is not higher then old version");
  EXPECT_EQ(ReadWholeFile(InfoFile()), served) << "the information came from the web";
  EXPECT_NE(ReadWholeFile(TraceLog()).find("Test mode is read from HKEY_LOCAL_MACHINE"),
            std::string::npos);
  StopAgentAndWait();
}

// Windows of the agent's classes made by another program (here the test itself): they are not
// taken for a running agent, so they cannot keep the agent from running.
TEST_F(AgentE2E, WindowsOfTheAgentsClassesFromAnotherProgramDoNotStopIt) {
  // Nothing is served here on purpose: reason 0 is enough to show that the agent started, took the
  // request and made its probe.
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\n");
  WNDCLASSA squat{};
  squat.lpfnWndProc = DefWindowProcA;
  squat.hInstance = GetModuleHandleA(nullptr);
  std::vector<HWND> squatters;
  // The class names of both the transient copy and the plain agent, since a search for a running
  // agent by class would find these windows first. They are created without WS_VISIBLE and stay
  // hidden.
  for (const char* name : {".AutoUpdate.X_agent", ".AutoUpdate.agent"}) {
    squat.lpszClassName = name;
    ASSERT_NE(RegisterClassA(&squat), 0);
    squatters.push_back(
        CreateWindowA(name, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, squat.hInstance, nullptr));
    ASSERT_NE(squatters.back(), nullptr);
  }
  StartAgent("/DELAY=0");
  Control(kAgentPerformUpdateCycle, kCycleUnattended);
  EXPECT_EQ(WaitForEligibilityLine(1), "GetOkToPerformAU = 0 - Error downloading .INFO file");
  EXPECT_NE(ReadWholeFile(TraceLog()).find("belongs to another program"), std::string::npos);
  StopAgentAndWait();
  for (HWND w : squatters) DestroyWindow(w);
}

TEST_F(AgentE2E, TestModeOfYesterdayLeavesTheWebSchedule) {
  const std::string folder = dir_.File("testsource");
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(folder + "\\tool.info", "[NewSetup]\r\nVersionNew=3\r\n"));
  const std::string served = "[NewSetup]\r\nVersionNew=99\r\n";
  Serve("tool.info", served);
  // A last probe at 0 with an interval of one day makes one probe due at the start and the next a
  // day later, so exactly one download is expected.
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=86400\r\nProbeSecondsLast=0\r\n");
  // Dated one day back, so the setting has lapsed although its key and folder are still there.
  const TestModeKey test_mode(DayText(1), folder);
  StartAgent("/DELAY=0");
  ASSERT_TRUE(test::WaitFor("the end of the information download",
                            [] { return CountNotes(kNotifyInfoDownload, kNotifyEnd) >= 1; }));
  // Seven more ticks: more than the test-mode interval, far less than the day's.
  Control(kAgentStopCountdown, 7);
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  // Test mode would have probed again within the seven ticks.
  EXPECT_EQ(CountNotes(kNotifyInfoDownload, kNotifyEnd), 1);
  EXPECT_EQ(ReadWholeFile(InfoFile()), served);
  EXPECT_NE(ReadWholeFile(TraceLog()).find("TestMode=FALSE"), std::string::npos);
  ASSERT_TRUE(test::WaitFor("the transient copy to delete itself", [&] {
    return !FileExists(Transient());
  })) << "X_ copy not deleted";
}

// The plain agent only starts the copy and ends, so an override can work in the copy only if it is
// handed on. The box with "May I?" is the proof: the schedule's own probe asks nothing.
TEST_F(AgentE2E, TransientCopyKeepsTheOverridesItWasStartedWith) {
  // Override entry 0 asks before every probe: the copy must apply what the plain agent passed.
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=0\r\n[AutoUpdate]\r\ns22=May I?\r\n");
  Serve("tool.info", "[NewSetup]\r\nVersionNew=5\r\n");
  Process driver;
  const std::string boxes = dir_.File("boxes.txt");
  // Started before the agent, because with /DELAY=0 the question can come up while StartAgent is
  // still waiting.
  ASSERT_TRUE(driver.Start("\"" + BinPath("dialog_driver.exe") + "\" --out=" + boxes +
                           " --timeout=30000 --count=1 --box=click:No"));
  StartAgent("/DELAY=0 /TRANSIENT=|1|255|255|255|255|255|255|255|");
  DWORD code = 1;
  ASSERT_TRUE(driver.Wait(kLimitMs, &code));
  const std::vector<std::string> texts = BoxValues(ReadWholeFile(boxes), "text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "May I?");
  // Declined: no probe. Three more ticks, then the end.
  Control(kAgentStopCountdown, 3);
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  // Not even the begin of a download was reported, so the question comes before the web is asked.
  EXPECT_EQ(CountNotes(kNotifyInfoDownload, kNotifyBegin), 0);
  ASSERT_TRUE(test::WaitFor("the transient copy to delete itself", [&] {
    return !FileExists(Transient());
  })) << "X_ copy not deleted";
}

// A second plain agent with other arguments meets a copy that is still running. It must end with
// exit code 0, leave the copy's file alone and start nothing.
TEST_F(AgentE2E, StaleCopyThatStillRunsIsNotReplacedNorStartedAgain) {
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\n");
  StartAgent("/DELAY=100");
  // Read while the copy runs, to compare with the file after the second start.
  const std::string copy_before = ReadWholeFile(Transient());
  Process again;
  ASSERT_TRUE(again.Start("\"" + Agent() + "\" /_ZZ=99"));
  DWORD code = 1;
  ASSERT_TRUE(again.Wait(kLimitMs, &code));
  EXPECT_EQ(code, 0u);
  const std::string trace = ReadWholeFile(TraceLog());
  EXPECT_NE(trace.find("ERROR: X_ File not written"), std::string::npos) << trace;
  // Both plain agents write to the same trace, so a second start would make this count 2.
  EXPECT_EQ(Occurrences(trace, "WinExec: "), 1) << "only the first copy was started";
  EXPECT_EQ(Control(kAgentGetVersionOriginal, 0), 5) << "the running copy goes on";
  EXPECT_EQ(ReadWholeFile(Transient()), copy_before);
  StopAgentAndWait();
}

// The file name of the program process `pid` runs; "" when it cannot be told.
std::string ProgramNameOfProcess(DWORD pid) {
  const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  char path[MAX_PATH * 2] = {};
  DWORD size = sizeof(path);
  // The handle is checked first. On success `size` changes from the buffer's length to the number
  // of characters without the terminator, which is what the string below needs.
  if (!process.valid() || !QueryFullProcessImageNameA(process.get(), 0, path, &size)) return "";
  const std::string full(path, size);
  // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole text is returned.
  return full.substr(full.find_last_of("\\/") + 1);
}

// Another program (a scanner, or a user's program bent on keeping the agent from running) holds
// an "X_" file open for reading, so it cannot be rewritten. The agent goes on: from that file
// when it holds this very program, else from a spare name. Requests through the plain agent
// reach the copy, the held files are left as they are, and a spare goes again at the copy's end.
TEST_F(AgentE2E, TransientFileHeldOpenByAnotherProgramDoesNotStopTheAgent) {
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\n");
  const std::string spare1 = product_ + "\\X_agent.1.exe";
  // `runs_from` is the name the copy must run under. With X_agent.exe held it is X_agent.1.exe;
  // with that held too it is X_agent.2.exe.
  struct Case {
    const char* name;
    bool primary_is_this_program;  // the held X_agent.exe holds the agent's own bytes
    bool hold_first_spare;         // X_agent.1.exe is held too, with other bytes
    const char* runs_from;
    const char* trace;
  } cases[] = {
      {"held, other bytes", false, false, "X_agent.1.exe",
       "X_agent.exe is held open by another program"},
      {"two names held", false, true, "X_agent.2.exe",
       "X_agent.1.exe is held open by another program"},
      // Last: its copy cannot delete the held file, and its self-deletion may still be trying.
      {"held, this program's bytes", true, false, "X_agent.exe", "started as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows start an agent each. A window or an end reported in the row before would otherwise
    // satisfy the waits of this one at once.
    g_notes.clear();
    const std::string held_bytes =
        c.primary_is_this_program ? ReadWholeFile(Agent()) : std::string("not the agent");
    ASSERT_TRUE(WriteWholeFile(Transient(), held_bytes));
    if (c.hold_first_spare) {
      ASSERT_TRUE(WriteWholeFile(spare1, "nor this"));
    }
    // Closed on every way out of the row, a failed assertion included.
    std::vector<ScopedHandle> holds;
    // The files are written first and opened afterwards, because the open handles below would also
    // stop this test from writing them.
    for (const std::string& path : {Transient(), spare1}) {
      if (path == spare1 && !c.hold_first_spare) continue;
      // Sharing only reading lets others read the file or run it, but not write or delete it. That
      // is why the last row can still start the copy from the held file.
      holds.emplace_back(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(holds.back().valid());
    }
    StartAgent("/DELAY=100");
    DWORD pid = 0;
    GetWindowThreadProcessId(agent_window_, &pid);
    EXPECT_EQ(ProgramNameOfProcess(pid), c.runs_from);
    // The answer comes from the copy, so it is really at work and has not just opened a window.
    EXPECT_EQ(Control(kAgentGetVersionOriginal, 0), 5);
    EXPECT_NE(ReadWholeFile(TraceLog()).find(c.trace), std::string::npos)
        << ReadWholeFile(TraceLog());

    Process stopper;
    // Goes through the plain agent, which must find the copy although it may run under a spare
    // name.
    ASSERT_TRUE(stopper.Start("\"" + Agent() + "\" /STOP=0"));
    DWORD code = 1;
    ASSERT_TRUE(stopper.Wait(kLimitMs, &code));
    ASSERT_TRUE(WaitFor("the end of the agent's message loop",
                        [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
    const std::string ran_from = product_ + "\\" + c.runs_from;
    // The last row's copy runs from the held file and cannot delete it, so waiting for that file
    // to go would only run into the limit.
    if (!c.primary_is_this_program) {
      ASSERT_TRUE(
          WaitFor("the spare copy to delete itself", [&] { return !FileExists(ran_from); }));
    }
    EXPECT_EQ(ReadWholeFile(Transient()), held_bytes);
    // The handles must be closed before the files can be deleted, as they do not share deletion.
    holds.clear();
    if (c.hold_first_spare) DeleteFileA(spare1.c_str());
    if (!c.primary_is_this_program) DeleteFileA(Transient().c_str());
  }
}

// The stop request comes from a second plain agent and works at once although the copy was started
// with a long delay. Only the copy's own file goes; the agent and the setup state stay for the
// next start.
TEST_F(AgentE2E, StopZeroEndsTheTransientCopyWhichDeletesItsFile) {
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\n");
  StartAgent("/DELAY=100");
  ASSERT_TRUE(FileExists(Transient()));
  Process stopper;
  ASSERT_TRUE(stopper.Start("\"" + Agent() + "\" /STOP=0"));
  DWORD code = 1;
  ASSERT_TRUE(stopper.Wait(kLimitMs, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(test::WaitFor("the end of the agent's message loop",
                            [] { return CountNotes(kNotifyLoopEnded, 0) > 0; }));
  ASSERT_TRUE(test::WaitFor("the transient copy to delete itself", [&] {
    return !FileExists(Transient());
  })) << "X_ copy not deleted";
  EXPECT_TRUE(FileExists(Agent()));
  EXPECT_TRUE(FileExists(StateFile()));
}

// Feeds one running agent with information files whose names, numbers or form are out of bounds.
// After each probe every file that was in the product folder must still be there, and at the end
// the agent must still answer.
TEST_F(AgentE2E, HostileInformationFileChangesNothingButTheTrace) {
  // A stamp of its own, so every offer below is new and reaches the size test.
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\nStamp=1\r\n");
  ASSERT_TRUE(WriteWholeFile(product_ + "\\product.exe", "the product"));
  // A name close to what a partial download beside the agent might have; it must outlive any
  // clearing up.
  ASSERT_TRUE(WriteWholeFile(product_ + "\\agent.exe.123", "not a partial of ours"));
  StartAgent("/DELAY=0");
  // Taken after the start, so the running copy's file belongs to the names that must remain.
  const std::set<std::string> before = FilesIn(product_);
  // The largest 64-bit size, the largest 32-bit version and the smallest 64-bit stamp, so reading
  // or comparing them would show an overflow. The text ends inside [NewSetup], so a file name
  // added behind it belongs to that section.
  const std::string wide = std::string("[NewSetup]\r\nDownloadURL_UPDATE=%URL%\r\n") +
                           "SizeOfUpdateFile=9223372036854775807\r\nVersionNew=2147483647\r\n"
                           "Stamp=-9223372036854775808\r\n";
  const std::string cases[] = {
      wide + "NameOfUpdateFile=*\r\n",
      wide + "NameOfUpdateFile=..\\..\\*.*\r\n",
      wide + "NameOfUpdateFile=NUL\r\n",
      wide + "NameOfUpdateFile=agent.exe\r\n",
      wide + "NameOfUpdateFile=tool.original\r\n",
      "[General]\r\nAutoInform=1\r\n" + wide + "[AutoInform]\r\nNameOfInformFile=?\r\n",
      "[NewSetup]\r\nDownloadURL_UPDATE=\\\\127.0.0.1\\share\r\nNameOfUpdateFile=s.exe\r\n"
      "VersionNew=6\r\n",
      std::string("\x00\xff[NewSetup\r\n\x01=\x02\r\nVersionNew=\xff\xfe\r\n", 30),
      std::string(2 * 1024 * 1024, 'x'),  // more than an information file can be
  };
  int probes = 0;
  for (const std::string& info : cases) {
    SCOPED_TRACE(info.substr(0, 60));
    Serve("tool.info", WithUrl(info, info_url_));
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    const std::string line = WaitForEligibilityLine(++probes);
    EXPECT_NE(line.find("GetOkToPerformAU = "), std::string::npos);
    // The blank after the 6 belongs to the search, so only the reason code itself can match.
    EXPECT_EQ(line.find(" = 6 "), std::string::npos) << line;
    // Every file of the product folder is still there.
    const std::set<std::string> now = FilesIn(product_);
    // Only a name that has disappeared counts as a failure; files the agent adds for itself are
    // accepted.
    for (const std::string& f : before) EXPECT_TRUE(now.count(f)) << f << " was deleted";
  }
  EXPECT_NE(ReadWholeFile(TraceLog()).find("refused"), std::string::npos);
  EXPECT_EQ(Control(kAgentGetVersionOriginal, 0), 5) << "the agent still answers";
  StopAgentAndWait();
  EXPECT_EQ(ReadWholeFile(product_ + "\\product.exe"), "the product");
}

// The shell's open command for web addresses, pointed at the url_recorder helper for the life of
// the object and restored afterwards. `https_program` replaces the recorder for https addresses
// when set (a program that does not exist makes the shell fail).
class BrowserStandIn {
 public:
  // Saves and replaces both commands before the agent starts. The recorder gets its output file
  // and, through the quoted %1, the address the shell was asked to open, so that file exists only
  // if something was opened.
  BrowserStandIn(const std::string& out, const std::string& https_program = "") {
    const std::string recorder = "\"" + BinPath("url_recorder.exe") + "\" \"" + out + "\" \"%1\"";
    Replace("http", recorder);
    Replace("https", https_program.empty() ? recorder : "\"" + https_program + "\" \"%1\"");
  }
  // Puts back exactly what Replace saved. A command that had no value before loses the one set
  // here, though the key made for it stays.
  ~BrowserStandIn() {
    for (const Saved& s : saved_) {
      HKEY key;
      if (RegCreateKeyExA(HKEY_CLASSES_ROOT, Path(s.scheme).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        continue;
      if (s.had_value)
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.value.c_str()),
                       static_cast<DWORD>(s.value.size() + 1));
      else
        RegDeleteValueA(key, nullptr);
      RegCloseKey(key);
    }
  }
  BrowserStandIn(const BrowserStandIn&) = delete;
  BrowserStandIn& operator=(const BrowserStandIn&) = delete;

 private:
  // What stood in one scheme's command before. `had_value` keeps an empty command apart from none
  // at all, as the two are restored differently.
  struct Saved {
    std::string scheme;
    bool had_value = false;
    std::string value;
  };
  static std::string Path(const std::string& scheme) { return scheme + "\\shell\\open\\command"; }
  // Remembers the scheme's present command and then sets a new one. It returns nothing because
  // ASSERT_EQ can be used only in functions of type void; when the key cannot be opened nothing is
  // saved, so nothing is restored for it.
  void Replace(const std::string& scheme, const std::string& command) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, Path(scheme).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    Saved saved;
    saved.scheme = scheme;
    char buf[2048];
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      saved.had_value = true;
      // The size counts the terminating NUL, which must not become part of the string. A size of 0
      // is taken apart, or the subtraction would wrap.
      saved.value.assign(buf, size > 0 ? size - 1 : 0);
    }
    saved_.push_back(saved);
    // The null name means the key's default value, which is the one the shell runs.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>(command.size() + 1));
    RegCloseKey(key);
  }
  std::vector<Saved> saved_;
};

// Interval 0 makes the agent probe once after the start, so these tests need no request. Stamp 1
// differs from the 9 of the announcement, which therefore counts as new. s34 is the dialog's title
// and s35 the caption of its button.
const char kInformState[] =
    "VersionOriginal=5\r\nProbeSecondsInterval=0\r\nStamp=1\r\n"
    "[AutoUpdate]\r\ns34=Neues bei Tool\r\ns35=Zur Seite\r\n"
    "[MsgBox]\r\nCharSet=0\r\nFontSize=8\r\nFontName=Tahoma\r\n";

std::string InformRecordFor(const std::string& token, const std::string& text) {
  // A new generator with a fixed seed for each call, so every record is made from the same random
  // numbers and a failing run can be repeated.
  std::mt19937 rng(7);
  return pack::InformRecord(token, text, true, rng);
}

// An announcement of version 6 with its inform file "news.inform" of `record_size` bytes.
std::string InformInfo(const std::string& url, const std::string& link, size_t record_size,
                       const std::string& size = "AutoInformW=400\r\nAutoInformH=300\r\n") {
  // The last section is [AutoInform], so a line added behind the text belongs to it, as
  // AnnounceSigned uses for the digest. Callers also replace "Stamp=9" to make a further
  // announcement count as new, so that text must stay as it is.
  return "[General]\r\nAutoInform=1\r\n[NewSetup]\r\nDownloadURL_UPDATE=" + url +
         "\r\nVersionNew=6\r\nStamp=9\r\nValidVersions=5\r\n[AutoInform]\r\nDownloadURL_INFORM=" +
         link +
         "\r\nNameOfInformFile=news.inform\r\nSizeOfInformFile=" + std::to_string(record_size) +
         "\r\n" + size;
}

class InformE2E : public AgentE2E {
 protected:
  // Serves the announcement and its inform file.
  void Announce(const std::string& link, const std::string& record,
                const std::string& size = "AutoInformW=400\r\nAutoInformH=300\r\n") {
    Serve("news.inform", record);
    // Uses the size of the very record that is served, so the size test passes and the outcome
    // depends on the contents.
    Serve("tool.info", InformInfo(info_url_, link, record.size(), size));
  }
  // Waits for the end of the announcement in the trace; returns its result ("TRUE"/"FALSE").
  std::string WaitForInformEnd() {
    std::string result;
    test::WaitFor("the announcement's end in the trace", [&] {
      const std::string log = ReadWholeFile(TraceLog());
      // Finds the first end in the trace, so it suits tests with a single announcement. Those with
      // several count the occurrences instead.
      const size_t p = log.find("PerformAutoInform() - END ");
      if (p == std::string::npos) return false;
      // The line counts only once its line end is written; before that the result could be cut
      // off.
      const size_t e = log.find("\r\n", p);
      if (e == std::string::npos) return false;
      // The searched text has 26 characters, so what remains up to the line end is the result
      // alone.
      result = log.substr(p + 26, e - p - 26);
      return true;
    });
    return result;
  }
  // The driver gives up after 40 s, before the 60 s for which Boxes() waits, so a box that does
  // not come is reported by the driver's exit code.
  void StartDriver(const std::string& args) {
    ASSERT_TRUE(driver_.Start("\"" + BinPath("dialog_driver.exe") + "\" --out=" + boxes_ +
                              " --timeout=40000 " + args));
  }
  // The records are read only after the driver has ended, when its file is complete. Call it once
  // the agent has been started, or there is no box to wait for.
  std::vector<test::DialogRecord> Boxes() {
    DWORD code = 1;
    EXPECT_TRUE(driver_.Wait(kLimitMs, &code));
    EXPECT_EQ(code, 0u) << ReadWholeFile(boxes_);
    return test::ReadDialogRecords(boxes_);
  }
  std::string Version() { return IniValue(StateFile(), "OriginalSetup", "VersionOriginal"); }

  Process driver_;
  std::string boxes_ = dir_.File("boxes.txt");
  std::string opened_ = dir_.File("opened.txt");
};

// Follows an announcement through to the opened page, and then publishes it again to show that a
// version once presented is not offered a second time.
TEST_F(InformE2E, AnnouncementShowsItsTextAndItsButtonOpensTheAddress) {
  BrowserStandIn browser(opened_);
  WriteState(kInformState);
  // The blanks around the address must be gone from what the browser gets, which the recorded page
  // below shows.
  Announce("  http://news.example.test/v6  ",
           InformRecordFor(kToken, "Version 6 is out.<P><P><B>Faster</B> and <b>smaller</b>."));
  StartDriver("--class=VRichEditBox --box=index:0");
  StartAgent("/DELAY=0");
  const std::vector<test::DialogRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const test::DialogRecord& box = boxes[0];
  EXPECT_EQ(box.Get("title"), "Neues bei Tool");
  EXPECT_EQ(box.Get("text_class"), "RICHEDIT");
  // Shown as written: the message box's tags mean nothing here.
  EXPECT_EQ(box.Get("text"), "Version 6 is out.<P><P><B>Faster</B> and <b>smaller</b>.");
  EXPECT_EQ(box.Get("bold"), "");
  EXPECT_EQ(box.Get("button_count"), "1");
  EXPECT_EQ(box.Get("button.0"), "Zur Seite");
  EXPECT_EQ(box.Get("default_button"), "0");
  EXPECT_EQ(box.Get("focus"), "0");
  EXPECT_EQ(box.Get("owner"), "1");
  EXPECT_EQ(box.Get("owner_enabled"), "1") << "the dialog does not disable its owner";
  const std::string window = box.Get("window");
  // The window is recorded as x, y, width and height. The text from the second comma on is
  // compared, so "10,20,400,300" gives ",400,300" and the position does not matter.
  EXPECT_EQ(window.substr(window.find(',', window.find(',') + 1)), ",400,300");
  // The button is 160 x 25, centred, 33 pixels above the bottom; the text fills the rest.
  const std::string client = box.Get("client");
  // std::stoi stops at the comma, so the first call reads the width and the second, started behind
  // the comma, the height.
  const int cw = std::stoi(client), ch = std::stoi(client.substr(client.find(',') + 1));
  // With a client area of 394 x 271 this gives "117,238,160,25". The text then ends at 228, ten
  // pixels above the button.
  EXPECT_EQ(box.Get("button_rect.0"),
            std::to_string((cw - 160) / 2) + "," + std::to_string(ch - 33) + ",160,25");
  EXPECT_EQ(box.Get("text_rect"), "3,0," + std::to_string(cw - 3) + "," + std::to_string(ch - 43));

  EXPECT_EQ(WaitForInformEnd(), "TRUE");
  // The recorder is a separate program that the shell starts, so its file may come later than the
  // trace line.
  ASSERT_TRUE(test::WaitFor("the opened page's record", [&] { return FileExists(opened_); }));
  EXPECT_EQ(ReadWholeFile(opened_), "http://news.example.test/v6\n");
  // The announced version is recorded as the installed one; this is what keeps the same
  // announcement from coming back.
  EXPECT_EQ(Version(), "6");
  EXPECT_EQ(CountNotes(kNotifyInformDownload, kNotifyBegin), 1);
  EXPECT_EQ(CountNotes(kNotifyInformDownload, kNotifyEnd), 1);
  EXPECT_TRUE(FileExists(product_ + "\\news.inform")) << "the inform file stays";

  // Seen once: the next publication of the same version (a new stamp) finds nothing newer.
  std::string info = InformInfo(info_url_, "http://news.example.test/v6",
                                ReadWholeFile(www_ + "\\news.inform").size());
  // With the old stamp the agent would stop at reason 2. A new one lets it get as far as comparing
  // the versions, 6 against the recorded 6.
  info.replace(info.find("Stamp=9"), 7, "Stamp=10");
  Serve("tool.info", info);
  Control(kAgentPerformUpdateCycle, kCycleUnattended);
  EXPECT_EQ(WaitForEligibilityLine(2),
            "GetOkToPerformAU = 3 - New version is not higher then old version");
  const std::string log = ReadWholeFile(TraceLog());
  EXPECT_EQ(log.find("ReStartAutoUpdateExe"), std::string::npos)
      << "an announcement never relaunches";
  // Still the one from the first probe: the second publication started no announcement.
  EXPECT_EQ(Occurrences(log, "PerformAutoInform() - START "), 1);
  StopAgentAndWait();
}

// Closing the window is a valid answer: the announcement counts as seen and the version is
// recorded, but no page is opened. The same run checks that absurd sizes are brought into bounds.
TEST_F(InformE2E, ClosingTheDialogCountsAsPresentedAndOpensNothing) {
  BrowserStandIn browser(opened_);
  WriteState(kInformState);
  // A size no screen has.
  const std::string text = "<B>Long</B> " + std::string(2000, 'x');
  // A width of 100000 exceeds any screen and a height of 0 would leave no room for the button, so
  // both ends of the range are met.
  Announce("http://news.example.test/v6", InformRecordFor(kToken, text),
           "AutoInformW=100000\r\nAutoInformH=0\r\n");
  StartDriver("--class=VRichEditBox --box=close");
  StartAgent("/DELAY=0");
  const std::vector<test::DialogRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text"), text) << "the whole text is shown";
  // Any text an inform file can carry fits the control.
  EXPECT_GE(boxes[0].GetInt("text_limit"), 1 << 20);
  // The window fits the screen and keeps room for its button.
  const std::string window = boxes[0].Get("window");
  std::vector<int> r;
  // Reads the numbers between the commas: "10,20,800,600" gives 10, 20, 800 and 600. `p` steps
  // over each comma, and npos after the last number ends the loop.
  for (size_t p = 0; p != std::string::npos;) {
    r.push_back(std::stoi(window.substr(p)));
    p = window.find(',', p);
    if (p != std::string::npos) ++p;
  }
  ASSERT_EQ(r.size(), 4u);
  EXPECT_GE(r[0], 0);
  EXPECT_GE(r[1], 0);
  // The position plus the size must stay on the screen; a size within bounds would not be enough
  // for a window placed far to the right.
  EXPECT_LE(r[0] + r[2], GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(r[1] + r[3], GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GE(r[3], 160);
  EXPECT_GE(r[2], 220);

  EXPECT_EQ(WaitForInformEnd(), "TRUE");
  EXPECT_EQ(Version(), "6");
  EXPECT_FALSE(FileExists(opened_)) << "closing the dialog opens nothing";
  StopAgentAndWait();
}

// A record with a token and no text has nothing to show, so the page is opened directly. No driver
// is started, as there is no box to answer.
TEST_F(InformE2E, TokenFieldOnlyOpensTheAddressAtOnce) {
  BrowserStandIn browser(opened_);
  WriteState(kInformState);
  Announce("http://news.example.test/v6", InformRecordFor(kToken, ""));
  StartAgent("/DELAY=0");
  EXPECT_EQ(WaitForInformEnd(), "TRUE");
  EXPECT_EQ(FindWindowA("VRichEditBox", nullptr), nullptr) << "no dialog";
  ASSERT_TRUE(test::WaitFor("the opened page's record", [&] { return FileExists(opened_); }));
  EXPECT_EQ(ReadWholeFile(opened_), "http://news.example.test/v6\n");
  EXPECT_EQ(Version(), "6");
  StopAgentAndWait();
}

// An announcement of a package with its publisher's key: the inform file must have the digest
// the signed update-information file gives.
class SignedInformE2E : public InformE2E {
 protected:
  void AdjustPackage(pack::PackagePlan& plan) override {
    ASSERT_TRUE(publisher_.ok());
    const std::string key_file = dir_.File("publisher.pub");
    ASSERT_TRUE(publisher_.WritePublicKeyFile(key_file));
    plan.public_key = key_file;
  }
  // Serves the inform file `record` and a signed update-information file that names `digest_of`'s
  // digest for it.
  void AnnounceSigned(const std::string& record, const std::string& digest_of) {
    Serve("news.inform", record);
    std::string info = InformInfo(info_url_, "http://news.example.test/v6", record.size()) +
                       "SHA256OfInformFile=" + test::TestSigner::DigestText(digest_of) + "\r\n";
    // Put in front of VersionNew so that it lands in [NewSetup]; added at the end it would fall
    // into [AutoInform].
    info.replace(info.find("VersionNew="), 0, "Serial=3\r\n");
    // The binding keys go into the file's own General section.
    info.replace(0, std::string("[General]\r\n").size(),
                 test::SignedInfoBinding("tool.info", kToken));
    Serve("tool.info", info);
    // Signed last: any change to the text after this would make the signature invalid.
    Serve("tool.info.sig", publisher_.SignatureFile(info));
  }
  test::TestSigner publisher_;
};

TEST_F(SignedInformE2E, InformFileOfAnotherDigestIsDeletedUnshown) {
  WriteState(kInformState);
  const std::string record = InformRecordFor(kToken, "Version 6 is out.");
  // The right token, but not the file that was published.
  AnnounceSigned(record, InformRecordFor(kToken, "Version 6 is out!"));
  StartAgent("/DELAY=0");
  EXPECT_EQ(WaitForInformEnd(), "FALSE");
  // A refused file must not stay beside the agent, and the version stays at 5, so the announcement
  // can be made again.
  EXPECT_FALSE(FileExists(product_ + "\\news.inform"));
  EXPECT_EQ(Version(), "5");
  EXPECT_NE(ReadWholeFile(TraceLog())
                .find("ERROR: inform file refused, the file's SHA-256 digest differs"),
            std::string::npos);
  StopAgentAndWait();
}

// The counterpart of the test before: with the same record served and digested, the signature and
// digest rules let the announcement through to its dialog.
TEST_F(SignedInformE2E, InformFileWithThePublishedDigestIsShown) {
  BrowserStandIn browser(opened_);
  WriteState(kInformState);
  const std::string record = InformRecordFor(kToken, "Version 6 is out.");
  AnnounceSigned(record, record);
  StartDriver("--class=VRichEditBox --box=close");
  StartAgent("/DELAY=0");
  const std::vector<test::DialogRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text"), "Version 6 is out.");
  EXPECT_EQ(WaitForInformEnd(), "TRUE");
  EXPECT_EQ(Version(), "6");
  StopAgentAndWait();
}

// The file is downloaded in full and then fails the token comparison. The agent says so in an
// error box, deletes the file and leaves the version at 5.
TEST_F(InformE2E, InformFileOfAnotherPackageIsRejectedAndDeleted) {
  BrowserStandIn browser(opened_);
  WriteState(kInformState);
  Announce("http://news.example.test/v6", InformRecordFor("another-token", "Not ours"));
  // Names no window class, so the driver also answers the error box, which is not the
  // announcement's dialog.
  StartDriver("--box=index:0");
  StartAgent("/DELAY=0");
  const std::vector<test::DialogRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << "an error box";
  EXPECT_EQ(WaitForInformEnd(), "FALSE");
  EXPECT_FALSE(FileExists(product_ + "\\news.inform"));
  EXPECT_EQ(Version(), "5");
  EXPECT_EQ(CountNotes(kNotifyInformDownload, kNotifyBegin), 1);
  EXPECT_EQ(CountNotes(kNotifyInformDownload, kNotifyEnd), 1);
  EXPECT_FALSE(FileExists(opened_));
  StopAgentAndWait();
}

// Each row announces an address that is no web page, with and without a text to show. No driver is
// started, since the address must be refused before any dialog appears.
TEST_F(InformE2E, AddressesOtherThanWebPagesAreNeverOpened) {
  BrowserStandIn browser(opened_);
  WriteState("VersionOriginal=5\r\nProbeSecondsInterval=-1\r\nStamp=1\r\n");
  // The helper would write this file if it were run, so its absence at the end covers all rows
  // together.
  const std::string marker = dir_.File("ran.txt");
  const std::string program = "\"" + BinPath("switch_echo.exe") + "\" /Out=" + marker;
  StartAgent("/DELAY=0");
  struct Case {
    std::string link;
    std::string text;
  } cases[] = {
      {program, ""},
      {program, "With text"},
      {"file:///" + BinPath("switch_echo.exe"), ""},
      {"\\\\127.0.0.1\\share\\tool.exe", ""},
      {"javascript:alert(1)", ""},
  };
  int probes = 0, stamp = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " / " + c.text);
    // A new stamp each time, so each announcement is offered.
    Serve("news.inform", InformRecordFor(kToken, c.text));
    std::string info = InformInfo(info_url_, c.link, ReadWholeFile(www_ + "\\news.inform").size());
    // The first row gets stamp 11 and each later one the next number. The version stays at 5 after
    // a refusal, so with a new stamp every row is eligible again.
    info.replace(info.find("Stamp=9"), 7, "Stamp=" + std::to_string(++stamp));
    Serve("tool.info", info);
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    EXPECT_EQ(WaitForEligibilityLine(++probes), "GetOkToPerformAU = 6 - OK");
    ASSERT_TRUE(test::WaitFor("the announcement's end of every probe in the trace", [&] {
      return Occurrences(ReadWholeFile(TraceLog()), "PerformAutoInform() - END ") == probes;
    }));
    const std::string log = ReadWholeFile(TraceLog());
    EXPECT_NE(log.rfind("PerformAutoInform() - END FALSE"), std::string::npos);
    // The trace grows over the rows, so one refusal for each probe means that none was passed
    // over.
    EXPECT_EQ(Occurrences(log, "refused address"), probes);
    EXPECT_EQ(Version(), "5") << "not presented";
  }
  EXPECT_FALSE(FileExists(marker)) << "no program was run";
  EXPECT_FALSE(FileExists(opened_));
  StopAgentAndWait();
}

// An announcement whose inform file lies in a folder that the update information names: it is
// read from there, its token compared, and copied beside the agent; a file of another package is
// deleted beside the agent and left alone at its source. The web is not asked for it.
TEST_F(InformE2E, InformFileFromAFolderSource) {
  BrowserStandIn browser(opened_);
  // Probes only when asked.
  WriteState(
      "VersionOriginal=5\r\nProbeSecondsInterval=-1\r\nStamp=1\r\n"
      "[AutoUpdate]\r\ns34=Neues bei Tool\r\ns35=Zur Seite\r\n");
  const std::string folder = dir_.File("news");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string access_log = FixtureDir() + "\\logs\\access.log";
  StartAgent("/DELAY=0");
  struct Case {
    const char* label;
    std::string record;
    bool ours;
  } cases[] = {
      {"another package", InformRecordFor("another-token", "Not ours"), false},
      {"this package", InformRecordFor(kToken, "Version 6 is out."), true},
  };
  int probes = 0, stamp = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(WriteWholeFile(folder + "\\news.inform", c.record));
    // The source is a folder path in the place where the other tests give a web address; the
    // information file itself still comes from the web.
    std::string info = InformInfo(folder, "http://news.example.test/v6", c.record.size());
    info.replace(info.find("Stamp=9"), 7, "Stamp=" + std::to_string(++stamp));
    Serve("tool.info", info);
    // Marks the end of the access log before the probe, so only requests of this row are searched
    // for the inform file's name.
    const size_t log_before = ReadWholeFile(access_log).size();
    Process driver;
    const std::string out = dir_.File("boxes" + std::to_string(probes + 1) + ".txt");
    // The two rows raise different windows: the announcement's dialog, chosen by its class and
    // closed, or the error box, answered with its first button.
    ASSERT_TRUE(driver.Start("\"" + BinPath("dialog_driver.exe") + "\" --out=" + out +
                             " --timeout=40000 " +
                             (c.ours ? "--class=VRichEditBox --box=close" : "--box=index:0")));
    Control(kAgentPerformUpdateCycle, kCycleUnattended);
    EXPECT_EQ(WaitForEligibilityLine(++probes), "GetOkToPerformAU = 6 - OK");
    DWORD code = 1;
    ASSERT_TRUE(driver.Wait(kLimitMs, &code));
    EXPECT_EQ(code, 0u);
    const std::vector<test::DialogRecord> boxes = test::ReadDialogRecords(out);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(test::WaitFor("the announcement's end of every probe in the trace", [&] {
      return Occurrences(ReadWholeFile(TraceLog()), "PerformAutoInform() - END ") == probes;
    }));
    const std::string log = ReadWholeFile(TraceLog());
    // Checked in both rows: the agent works on its own copy, so neither showing nor rejecting the
    // file may touch the source.
    EXPECT_EQ(ReadWholeFile(folder + "\\news.inform"), c.record) << "the source was changed";
    if (c.ours) {
      EXPECT_EQ(boxes[0].Get("text"), "Version 6 is out.");
      EXPECT_NE(log.rfind("PerformAutoInform() - END TRUE"), std::string::npos);
      EXPECT_EQ(ReadWholeFile(product_ + "\\news.inform"), c.record);
      EXPECT_EQ(Version(), "6");
    } else {
      EXPECT_NE(boxes[0].Get("text").find("Bad Secret Token!"), std::string::npos);
      EXPECT_NE(log.rfind("PerformAutoInform() - END FALSE"), std::string::npos);
      EXPECT_FALSE(FileExists(product_ + "\\news.inform"));
      EXPECT_EQ(Version(), "5");
    }
    EXPECT_EQ(ReadWholeFile(access_log).find("news.inform", log_before), std::string::npos)
        << "the web was asked";
  }
  EXPECT_FALSE(FileExists(opened_));
  StopAgentAndWait();
}

// Only https is pointed at a program that does not exist. The address is of an allowed kind, so
// the failure comes from the shell and not from the agent's own check of addresses.
TEST_F(InformE2E, AddressTheShellCannotOpenIsNotPresented) {
  BrowserStandIn browser(opened_, "C:\\no-such-folder\\no-browser.exe");
  WriteState(kInformState);
  // Without a text the agent opens the address directly, so the shell's failure is reached with no
  // dialog in between.
  Announce("https://news.example.test/v6", InformRecordFor(kToken, ""));
  StartAgent("/DELAY=0");
  EXPECT_EQ(WaitForInformEnd(), "FALSE");
  EXPECT_NE(ReadWholeFile(TraceLog()).find("cannot open https://news.example.test/v6"),
            std::string::npos);
  EXPECT_EQ(Version(), "5") << "it comes again";
  StopAgentAndWait();
}

}  // namespace
}  // namespace velkor
