/*
 * Checks the agent's decision whether an update may go ahead, with in-memory INI files, file sizes
 * and trace standing in for disk, network and log. The fixture loads INI text into ini_, which
 * settings_ reads when asked, and passes facts_ and sizes_ to the functions under test.
 * GetOkToPerformAU is checked for its code and text: 6 means go ahead, and 0 to 5 name the first
 * test that failed. The re-ask time, the version list and the download size are then checked
 * through their own functions, at the values where the answer changes.
 */
#include "agent/eligibility.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <map>
#include <vector>

#include "package/update_info.h"
#include "agent/memory_ini.h"
#include "base/trace.h"

namespace velkor {
namespace {

// These paths serve as keys into MemoryIniFiles. State and Info must load under the same two that
// settings_ was built with, or the settings would not see the text.
const AgentFilePaths kPaths{"C:\\P\\Tool.original", "C:\\P\\Tool.info"};
constexpr std::int64_t kNow = 3913228800;  // 1 January 2024

// Answers size questions from two maps and records the addresses asked for, so a test can also
// prove that the server was left alone.
class FakeSizes : public SizeLookup {
 public:
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  // at() throws for a path that is not in the map, so the code under test has to ask FileExists
  // first.
  std::int64_t FileSize(const std::string& path) override { return files.at(path); }
  bool InternetConnected() override { return connected; }
  std::int64_t HttpFileSize(const std::string& url) override {
    asked_urls.push_back(url);
    const auto found = http.find(url);
    // -1 stands for a size the server did not tell; a test gets it by leaving the address out of
    // http.
    return found == http.end() ? -1 : found->second;
  }
  std::map<std::string, std::int64_t> files;
  std::map<std::string, std::int64_t> http;
  bool connected = true;
  std::vector<std::string> asked_urls;
};

// Keeps the trace lines the chain writes.
class TraceLines : public TraceBackend {
 public:
  // One character for the stamp and one for the thread number keep the prefix of a trace line at
  // 10 characters, which AppendToFile cuts off by position. The 12 it subtracts are those 10 and
  // the closing CR LF.
  std::string Stamp() override { return "s"; }
  std::uint32_t ThreadId() override { return 1; }
  std::string ProgramPath() override { return "C:\\P\\agent.exe"; }
  void AppendToFile(const std::string&, const std::string& bytes) override {
    // "s     1   message\r\n" -> "message"
    lines.push_back(bytes.substr(10, bytes.size() - 12));
  }
  void SendViewerPieces(const std::vector<std::string>& pieces) override {
    std::string line;
    for (const auto& p : pieces) line += p;
    viewer.push_back(line);
  }
  std::vector<std::string> lines;
  std::vector<std::string> viewer;
};

class EligibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trace backend is global and points into this fixture, so TearDown must take it out again
    // before trace_ is destroyed.
    SetTraceBackend(&trace_);
    SetTracingEnabled(true);
    facts_.now = kNow;
    facts_.own_names = AgentOwnFileNames("agent.exe", "Tool.original", "Tool.info");
    facts_.process_id = 77;
  }
  void TearDown() override {
    SetTraceBackend(nullptr);
    SetTracingEnabled(false);
  }
  // Loading replaces the whole text of the file, and the tables rely on it: a Stamp=9 left from an
  // earlier case would turn "same version" from code 3 into code 2. Unlike Info, State supplies
  // the section name itself.
  void State(const std::string& text) { ini_.Load(kPaths.state_file, "[OriginalSetup]\n" + text); }
  void Info(const std::string& text) { ini_.Load(kPaths.info_file, text); }

  MemoryIniFiles ini_;
  AgentOverrides overrides_;
  // Declared after ini_ and overrides_ because members are built in order of declaration and this
  // one is built from both.
  AgentSettings settings_{ini_, kPaths, overrides_, ":"};
  FakeSizes sizes_;
  ProbeFacts facts_;
  TraceLines trace_;
};

// With this text the installed version must be 3 or 5 to reach the size test: 7 is listed but is
// not lower than the new version 6. A stored Stamp of 9 makes the offer one that was already seen.
constexpr char kGoodInfo[] =
    "[NewSetup]\nDownloadURL_UPDATE=http://h/u\nNameOfUpdateFile=dir/setup.exe\n"
    "SizeOfUpdateFile=1000\nVersionNew=6\nStamp=9\nValidVersions=3,5,7\n";

TEST_F(EligibilityTest, ReasonCodesOfTheChain) {
  // A stamp seen before stops the chain with code 2 unless the check is interactive or asking
  // again is due. Due means more than the interval has passed: 3913228800 - 3913142399 = 86401
  // seconds is over the day, while 86400 is not yet.
  struct Case {
    const char* name;
    bool downloaded;
    const char* state;
    const char* info;
    bool interactive;
    int code;
  } cases[] = {
      {"download failed", false, "VersionOriginal=5\n", kGoodInfo, false, 0},
      {"no installed version", true, "VersionOriginal=0\n", kGoodInfo, false, 1},
      {"same stamp, re-ask off", true, "VersionOriginal=5\nStamp=9\n", kGoodInfo, false, 2},
      {"same stamp, interactive", true, "VersionOriginal=5\nStamp=9\n", kGoodInfo, true, 6},
      {"same stamp, re-ask due", true,
       "VersionOriginal=5\nStamp=9\nReAskSecondsInterval=86400\nReAskSecondsLast=3913142399\n",
       kGoodInfo, false, 6},
      {"same stamp, exactly one day", true,
       "VersionOriginal=5\nStamp=9\nReAskSecondsInterval=86400\nReAskSecondsLast=3913142400\n",
       kGoodInfo, false, 2},
      {"same version", true, "VersionOriginal=6\n", kGoodInfo, false, 3},
      {"not listed", true, "VersionOriginal=4\n", kGoodInfo, false, 4},
      {"OK", true, "VersionOriginal=5\n", kGoodInfo, false, 6},
  };
  // The folder part of "dir/setup.exe" is dropped when the address is made. 1050 differs from the
  // published 1000 by 50, which is close enough to pass.
  sizes_.http["http://h/u/setup.exe"] = 1050;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State(c.state);
    Info(c.info);
    facts_.interactive = c.interactive;
    const Eligibility e = GetOkToPerformAU(c.downloaded, settings_, facts_, sizes_);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.ok(), c.code == 6);
  }
  // The last case in the table is the one that passes, so the newest trace lines must be its own.
  // The viewer line starts with the process number 77 from SetUp.
  EXPECT_EQ(trace_.lines.back(), "GetOkToPerformAU = 6 - OK");
  EXPECT_EQ(trace_.viewer.back(), "77 GetOkToPerformAU=6\n");
}

TEST_F(EligibilityTest, ReasonTextsAreTheFixedList) {
  const char* texts[] = {"Error downloading .INFO file", "Error reading .ORIGINAL file",
                         "Too early for retesting", "New version is not higher then old version",
                         "\"Valid for version\" mismatch", "Download file size error", "OK"};
  // The index into texts is the reason code. After this only the state file changes: 9 is above
  // the new version 6, giving code 3, and 4 is missing from 3,5,7, giving code 4.
  State("VersionOriginal=5\n");
  Info(kGoodInfo);  // no size on the server: code 5
  const Eligibility five = GetOkToPerformAU(true, settings_, facts_, sizes_);
  EXPECT_EQ(five.code, 5);
  EXPECT_EQ(five.text, texts[5]);
  EXPECT_EQ(GetOkToPerformAU(false, settings_, facts_, sizes_).text, texts[0]);
  State("VersionOriginal=9\n");
  EXPECT_EQ(GetOkToPerformAU(true, settings_, facts_, sizes_).text, texts[3]);
  State("VersionOriginal=4\n");
  EXPECT_EQ(GetOkToPerformAU(true, settings_, facts_, sizes_).text, texts[4]);
}

TEST_F(EligibilityTest, LaterTestsAreNotEvaluatedAfterAFailure) {
  // Version 4 is lower than 6 but not listed, so the chain stops at the test just before the size
  // check.
  State("VersionOriginal=4\n");
  Info(kGoodInfo);
  GetOkToPerformAU(true, settings_, facts_, sizes_);
  EXPECT_TRUE(sizes_.asked_urls.empty()) << "the server is asked only when five tests passed";
}

// A stored time up to a day ahead of now is waited for; further ahead it counts as a wrong clock
// and the offer is due. 3913315200 is exactly 86400 ahead, so one second more flips the answer.
// Adding the huge interval to the stored time would overflow 64 bits, so that case guards the
// arithmetic.
TEST_F(EligibilityTest, ReAskDueWithSaturationAndClockFromTheFuture) {
  struct Case {
    const char* name;
    const char* state;
    bool due;
  } cases[] = {
      {"interval 0", "ReAskSecondsInterval=0\nReAskSecondsLast=0\n", false},
      {"negative interval", "ReAskSecondsInterval=-5\nReAskSecondsLast=0\n", false},
      {"long past", "ReAskSecondsInterval=60\nReAskSecondsLast=0\n", true},
      {"huge interval means never",
       "ReAskSecondsInterval=9223372036854775807\nReAskSecondsLast=3913228700\n", false},
      {"stored time far after now", "ReAskSecondsInterval=60\nReAskSecondsLast=4000000000\n", true},
      // The clock went back an hour: the offer is not repeated early.
      {"an hour ahead", "ReAskSecondsInterval=60\nReAskSecondsLast=3913232400\n", false},
      {"a day ahead", "ReAskSecondsInterval=60\nReAskSecondsLast=3913315200\n", false},
      {"a day and a second ahead", "ReAskSecondsInterval=60\nReAskSecondsLast=3913315201\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State(c.state);
    EXPECT_EQ(IsReAskDue(settings_, kNow), c.due);
  }
}

// An empty list admits the installed version. Otherwise the text between commas must equal it
// exactly: 2 is not found inside 12, and the space in "3, 4" belongs to the item, so 4 does not
// match.
TEST_F(EligibilityTest, ValidVersionsMatchWholeItems) {
  struct Case {
    const char* list;
    const char* installed;
    bool valid;
  } cases[] = {{"", "2", true},        {"3,4,7", "4", true}, {"3,4,7", "7", true},
               {"3,4,7", "5", false},  {"12", "2", false},   {"3, 4", "4", false},
               {"-1,2", "-1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.installed);
    State(std::string("VersionOriginal=") + c.installed + "\n");
    Info(std::string("[NewSetup]\nValidVersions=") + c.list + "\n");
    EXPECT_EQ(IsValidVersion(settings_), c.valid);
  }
}

// Sizes may differ by less than 100 either way. 4294968296 is 2^32 + 1000 and would look like 1000
// if cut to 32 bits. 2147483647 less -2147483648 is 4294967295, which in 32 bits would become -1
// and seem close. The offline case publishes 500 because an unknown size passes against a
// published 0.
TEST_F(EligibilityTest, DownloadSizeFromFolderFirstThenServer) {
  struct Case {
    const char* name;
    const char* info;
    std::int64_t folder_size;  // -2: no file in the folder
    std::int64_t http_size;    // -1: not told
    bool connected;
    bool test_mode;
    bool ok;
  } cases[] = {
      {"1099 passes", "SizeOfUpdateFile=1000\n", -2, 1099, true, false, true},
      {"1100 fails", "SizeOfUpdateFile=1000\n", -2, 1100, true, false, false},
      {"901 passes", "SizeOfUpdateFile=1000\n", -2, 901, true, false, true},
      {"nothing published, nothing told", "", -2, -1, true, false, true},
      {"folder wins over server", "SizeOfUpdateFile=1000\n", 1000, 5, true, false, true},
      {"offline", "SizeOfUpdateFile=500\n", -2, 500, false, false, false},
      {"test mode never asks the web", "SizeOfUpdateFile=500\n", -2, 500, true, true, false},
      {"64-bit file size does not wrap", "SizeOfUpdateFile=1000\n", 4294968296, -1, true, false,
       false},
      {"sizes at the 32-bit ends", "SizeOfUpdateFile=-2147483648\n", -2, 2147483647, true, false,
       false},
      // A hostile server's size at either end of the 64-bit range.
      {"told size at the lowest end", "SizeOfUpdateFile=0\n", -2, INT64_MIN, true, false, false},
      {"told size at the highest end", "SizeOfUpdateFile=-1\n", -2, INT64_MAX, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object drops the sizes and addresses of the case before.
    sizes_ = FakeSizes{};
    sizes_.connected = c.connected;
    facts_.test_mode = c.test_mode;
    facts_.test_mode_url = "C:\\Test";
    // In test mode the folder from facts_ takes the place of the address passed in, so the sizes
    // are filed under it. Files are looked up with a backslash before the name and web addresses
    // with a slash.
    const std::string base = c.test_mode ? "C:\\Test" : "http://h/u";
    if (c.folder_size != -2) sizes_.files[base + "\\setup.exe"] = c.folder_size;
    if (c.http_size != -1) sizes_.http[base + "/setup.exe"] = c.http_size;
    Info(std::string("[NewSetup]\n") + c.info);
    EXPECT_EQ(CheckDownloadSize("http://h/u", "sub\\setup.exe", "", settings_, facts_, sizes_),
              c.ok);
  }
}

TEST_F(EligibilityTest, AnnouncementChecksTheInformFile) {
  Info("[General]\nAutoInform=1\n[NewSetup]\nSizeOfUpdateFile=5\n[AutoInform]\n"
       "SizeOfInformFile=300\n");
  // 310 is within 100 of SizeOfInformFile=300 but far from the update's 5, so a pass shows that
  // the right published size was compared.
  sizes_.http["http://h/u/news.txt"] = 310;
  EXPECT_TRUE(CheckDownloadSize("http://h/u", "setup.exe", "news.txt", settings_, facts_, sizes_));
  EXPECT_EQ(sizes_.asked_urls, std::vector<std::string>{"http://h/u/news.txt"});
}

TEST_F(EligibilityTest, HostileNamesAndAddressesFailTheSizeCheckWithoutLookingAtFiles) {
  struct Case {
    const char* base;
    const char* name;
  } cases[] = {{"http://h/u", "*"},           {"http://h/u", "agent.exe"},
               {"http://h/u", "Tool.original"}, {"http://h/u", "nul"},
               {"\\\\evil\\share", "setup.exe"}, {"//evil/share", "setup.exe"}};
  // With 0 published, an unknown size would pass, so a false result here can come only from the
  // refusal itself.
  Info("[NewSetup]\nSizeOfUpdateFile=0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + c.name);
    sizes_ = FakeSizes{};
    // Emptied for each case so that lines[0] is the first line this call wrote.
    trace_.lines.clear();
    EXPECT_FALSE(CheckDownloadSize(c.base, c.name, "", settings_, facts_, sizes_));
    EXPECT_TRUE(sizes_.asked_urls.empty());
    ASSERT_FALSE(trace_.lines.empty());
    EXPECT_NE(trace_.lines[0].find("refused"), std::string::npos) << trace_.lines[0];
  }
  // A folder source named by a folder update-information file keeps working.
  facts_.info_from_web = false;
  sizes_ = FakeSizes{};
  // The address has the same network-share form that was refused above; what differs is that the
  // information no longer comes from the web.
  sizes_.files["\\\\srv\\share\\setup.exe"] = 0;
  EXPECT_TRUE(CheckDownloadSize("\\\\srv\\share", "setup.exe", "", settings_, facts_, sizes_));
}

}  // namespace
}  // namespace velkor
