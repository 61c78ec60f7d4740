/*
 * Tests how processes and their windows are found, waited for, messaged and ended, using copies of
 * a helper program as live targets. FakeProduct starts a copy and reads the process id and window
 * handles it reports, which become the expected values. The lookups run once for each process
 * back-end, and the expected order comes from enumerating the processes here as well. Waits are
 * tested from inside, by a thread timer that fires only if the wait dispatches messages. Back-end
 * and path reader are global settings, so tests that change them put them back.
 */
#include "process/process_win.h"

#include <gtest/gtest.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/test_env_win.h"

namespace velkor {
namespace {

using test::Process;
using test::ScratchDir;

// A copy of the fake product under a name of the test's choosing, started with the given
// switches; ended by force (if still running) when the object goes away.
class FakeProduct {
 public:
  // Starts nothing yet. Two objects may share one exe path, but each needs its own ready file,
  // since the file describes a single process.
  FakeProduct(const std::string& exe_path, const std::string& ready_path)
      : exe_(exe_path), ready_(ready_path) {}
  ~FakeProduct() {
    DWORD code;
    // A wait of 0 only asks whether the process has ended. There is no handle when Start was not
    // called or could not start the program.
    if (process_.handle() && !process_.Wait(0, &code)) process_.Kill();
  }

  // Copies the helper to the exe path (once) and starts it; true when its windows exist. A step
  // that fails says which and why.
  bool Start(const std::string& switches) {
    // A second object with the same path finds the file in place and must not copy again: Windows
    // refuses to overwrite the image of a running program.
    if (!test::FileExists(exe_) &&
        !CopyFileA(test::BinPath("fake_product.exe").c_str(), exe_.c_str(), FALSE)) {
      ADD_FAILURE() << "cannot copy the fake product to " << exe_ << ": error " << GetLastError();
      return false;
    }
    // A ready file from an earlier start would end the wait below at once and supply the handles
    // of windows that no longer exist.
    DeleteFileA(ready_.c_str());
    if (!process_.Start("\"" + exe_ + "\" /Ready=\"" + ready_ + "\" " + switches)) {
      ADD_FAILURE() << "cannot start " << exe_ << ": error " << GetLastError();
      return false;
    }
    if (!test::WaitForFile(ready_, 20000)) {
      DWORD code = 0;
      // Tells a program that ended early from one that is merely slow, so that the failure message
      // names the right cause.
      const bool ended = process_.Wait(0, &code);
      ADD_FAILURE() << exe_ << " wrote no " << ready_
                    << (ended ? " and ended with " + std::to_string(code) : " within 20 s");
      return false;
    }
    // "pid=<id>" then "<class>=<handle>" lines.
    std::string text = test::ReadWholeFile(ready_);
    // For example "pid=1234", a line break and "FP_Find=65890" give two entries in values_. A last
    // line without a break is read to the end of the text; the step of 2 then moves past the end
    // and stops the loop. Lines without "=" are skipped, and what follows it must be a decimal
    // number.
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      size_t eq = line.find('=');
      if (eq != std::string::npos)
        values_[line.substr(0, eq)] = std::stoull(line.substr(eq + 1));
      pos = end + 2;
    }
    // Makes sure the handles belong to the process started here. A file without a pid line reads
    // as 0 and fails too.
    if (values_["pid"] != process_.id()) {
      ADD_FAILURE() << ready_ << " names process " << values_["pid"] << ", started was "
                    << process_.id() << ":\n" << text;
      return false;
    }
    return true;
  }

  // Window handles are valid across processes, so the number reported by the product can be used
  // directly. A class that was not reported gives null.
  HWND Window(const std::string& class_name) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(values_[class_name]));
  }
  DWORD id() const { return process_.id(); }
  Process& process() { return process_; }
  // True as long as a wait of 0 does not find the process ended; it does not block.
  bool Running() {
    DWORD code;
    return !process_.Wait(0, &code);
  }

 private:
  std::string exe_;
  std::string ready_;
  Process process_;
  std::map<std::string, unsigned long long> values_;
};

std::string ShortPath(const std::string& path) {
  char buf[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
  // The function returns 0 on failure and the size it needs when the buffer is too small. Both
  // give an empty string, so no cut-off path is returned.
  return n > 0 && n < sizeof buf ? std::string(buf, n) : "";
}

// Changes the letters A to Z only, whatever the locale, which is enough for the ASCII paths
// compared here.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Process ids in the order each back-end enumerates them, read here without the code under test.
std::vector<DWORD> PsapiOrder() {
  // Room for 4096 ids. The call reports bytes, not entries: 800 bytes are 200 ids of 4 bytes each.
  std::vector<DWORD> ids(4096);
  DWORD bytes = 0;
  if (!K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
    return {};
  ids.resize(bytes / sizeof(DWORD));
  return ids;
}

std::vector<DWORD> ToolhelpOrder() {
  std::vector<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32 e{};
  // Process32First fails unless the structure's size is filled in first.
  e.dwSize = sizeof e;
  for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e))
    ids.push_back(e.th32ProcessID);
  CloseHandle(snap);
  return ids;
}

class ProcessFinderBothWays : public ::testing::TestWithParam<ProcessBackend> {
 protected:
  // The back-end is chosen for the whole process, so TearDown returns to the automatic choice even
  // after a failed assertion.
  void SetUp() override { SetProcessBackendForTesting(GetParam()); }
  void TearDown() override { SetProcessBackendForTesting(ProcessBackend::kAuto); }
};

TEST_P(ProcessFinderBothWays, FindsByFullPathShortPathAndFileName) {
  ScratchDir dir("find");
  // The blanks and the length of both names force a separate 8.3 form, which the short path case
  // needs.
  const std::string folder = dir.File("Long Folder Name");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string exe = folder + "\\Fake Product App.exe";
  FakeProduct product(exe, dir.File("ready.txt"));
  ASSERT_TRUE(product.Start("/Window=FP_Find|Find|V"));
  const std::string short_exe = ShortPath(exe);
  ASSERT_FALSE(short_exe.empty());
  // If the volume keeps no short names both paths are equal, and the short path case would prove
  // nothing.
  ASSERT_NE(Lower(short_exe), Lower(exe));

  // A bare file name matches only when full_path_only is false. A name with a folder has to match
  // as a whole path even then, so the right file name in the folder Nowhere finds nothing.
  struct Case {
    const char* what;
    std::string name;
    bool full_path_only;
    bool found;
  } cases[] = {
      {"full path", exe, true, true},
      {"full path, other case and blanks", "  " + Lower(exe) + " ", true, true},
      {"short path", short_exe, true, true},
      {"file name", "fake product app.EXE", false, true},
      {"file name, full path only", "Fake Product App.exe", true, false},
      {"same name in a folder that does not exist", dir.File("Nowhere\\Fake Product App.exe"),
       false, false},
      {"other program", dir.File("Long Folder Name\\Other.exe"), false, false},
      {"empty name", "", false, false},
  };
  // 0 is the answer for no match, so rows that expect nothing compare with 0.
  for (const Case& c : cases)
    EXPECT_EQ(FindProcessId(c.name, c.full_path_only), c.found ? product.id() : 0u) << c.what;

  // Quotes and the blanks around them must be removed before the comparison, as when a name is
  // taken from a command line.
  EXPECT_TRUE(IsProcessRunning(" \"" + exe + "\" "));

  product.process().Kill();
  EXPECT_EQ(FindProcessId(exe, true), 0u);
  EXPECT_FALSE(IsProcessRunning(exe));
}

TEST_P(ProcessFinderBothWays, TwoInstancesTheOneEnumeratedLastWins) {
  ScratchDir dir("two");
  const std::string exe = dir.File("twice.exe");
  FakeProduct first(exe, dir.File("ready1.txt"));
  FakeProduct second(exe, dir.File("ready2.txt"));
  ASSERT_TRUE(first.Start("/Window=FP_Two1|One|V"));
  ASSERT_TRUE(second.Start("/Window=FP_Two2|Two|V"));

  // The order is read while both copies run, through the same system interface as the back-end
  // under test. The winner is the copy that comes last in this list, which need not be the one
  // started last.
  std::vector<DWORD> order =
      GetParam() == ProcessBackend::kPsapi ? PsapiOrder() : ToolhelpOrder();
  DWORD expected = 0;
  for (DWORD id : order)
    if (id == first.id() || id == second.id()) expected = id;
  // If neither copy were in the list, expected would stay 0 and agree with a lookup that found
  // nothing.
  ASSERT_NE(expected, 0u);
  EXPECT_EQ(FindProcessId(exe, true), expected);
  EXPECT_EQ(FindProcessId("TWICE.EXE", false), expected);
}

TEST_P(ProcessFinderBothWays, WaitForProcessEndReturnsOnceItHasEnded) {
  ScratchDir dir("wait");
  const std::string exe = dir.File("ends soon.exe");
  FakeProduct product(exe, dir.File("ready.txt"));
  ASSERT_TRUE(product.Start("/Window=FP_Wait|Wait|V /Limit=60000"));

  // The wait keeps this thread's messages flowing: the first tick of a thread timer, which only
  // the wait can dispatch, closes the product.
  static int ticks;
  // Static, since the timer procedure is a plain function and cannot see the locals of the test.
  static HWND product_window;
  ticks = 0;
  product_window = product.Window("FP_Wait");
  struct Tick {
    static void CALLBACK Proc(HWND, UINT, UINT_PTR, DWORD) {
      // Only the first tick posts the close; later ones are just counted.
      if (ticks++ == 0) PostMessageA(product_window, WM_CLOSE, 0, 0);
    }
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 10, &Tick::Proc);
  // A limit of 0 has to wait until the process has really ended, however long that takes, in
  // contrast to the 1500 in the next test.
  WaitForProcessEnd("\"" + exe + "\"", 0);
  KillTimer(nullptr, timer);

  DWORD code = 0;
  // Asks without waiting, so the product must already be gone when WaitForProcessEnd returns.
  EXPECT_TRUE(product.process().Wait(0, &code)) << "returned while the product still ran";
  // 16 is the code the product ends with after WM_CLOSE, as the posting test below also expects.
  // Another code would mean that it ended for some other reason.
  EXPECT_EQ(code, 16u) << "the product was not closed from within the wait";
  EXPECT_GT(ticks, 0);
}

TEST_P(ProcessFinderBothWays, WaitForProcessEndGivesUpAtItsLimit) {
  ScratchDir dir("limit");
  const std::string exe = dir.File("stays.exe");
  FakeProduct product(exe, dir.File("ready.txt"));
  ASSERT_TRUE(product.Start("/Window=FP_Stay|Stay|V /Limit=60000"));
  // Far below the 60000 given to the product, so the wait has to return while the program is still
  // running.
  WaitForProcessEnd(exe, 1500);
  EXPECT_TRUE(product.Running());
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessFinderBothWays,
                         ::testing::Values(ProcessBackend::kPsapi, ProcessBackend::kToolhelp),
                         [](const auto& info) {
                           // The text becomes the end of the test's name, where googletest accepts
                           // only letters, digits and underscores.
                           return info.param == ProcessBackend::kPsapi ? "Psapi" : "Toolhelp";
                         });

TEST(ProcessFinder, ListsProcessIdsAndFollowsOneById) {
  std::vector<DWORD> ids = ListProcessIds();
  EXPECT_GT(ids.size(), 1u);
  EXPECT_TRUE(ProcessIdExists(GetCurrentProcessId()));

  ScratchDir dir("ids");
  FakeProduct product(dir.File("short lived.exe"), dir.File("ready.txt"));
  ASSERT_TRUE(product.Start("/Window=FP_Ids|Ids|V"));
  const DWORD id = product.id();
  EXPECT_TRUE(ProcessIdExists(id));
  product.process().Kill();
  EXPECT_FALSE(ProcessIdExists(id));
}

// This test process as a product started through a linked folder: the system's image name is the
// resolved path, the first module's path the one it was started with. Every other process reads
// as the system gives it.
std::string LinkedProductPath(DWORD pid, ProcessPathKind kind) {
  if (pid != GetCurrentProcessId()) return "";
  return kind == ProcessPathKind::kImage ? "C:\\Real Folder\\Tool\\product.exe"
                                         : "L:\\Linked\\product.exe";
}

std::string ModuleOnlyPath(DWORD pid, ProcessPathKind kind) {
  // An empty image name leaves the module path as the only one that can match the row's name.
  if (pid != GetCurrentProcessId() || kind == ProcessPathKind::kImage) return "";
  return "L:\\Linked\\product.exe";
}

TEST(ProcessFinder, FindsAProductByItsImageNameOrItsModulePath) {
  // Each row looks for this test process under the paths its reader invents. Either the image path
  // or the module path is enough, in any case of letters. The right file name in another folder is
  // not.
  struct Case {
    ProcessPathReader reader;
    const char* name;
    bool full_path_only;
    bool found;
  };
  const Case cases[] = {
      {LinkedProductPath, "C:\\Real Folder\\Tool\\product.exe", true, true},
      {LinkedProductPath, "l:\\linked\\PRODUCT.EXE", true, true},
      {LinkedProductPath, "product.exe", false, true},
      {LinkedProductPath, "product.exe", true, false},
      {LinkedProductPath, "L:\\Other\\product.exe", true, false},
      // No image name (a system before 2007): the module path alone.
      {ModuleOnlyPath, "L:\\Linked\\product.exe", true, true},
  };
  // Fixed for all rows, so that the result does not depend on which back-end the automatic choice
  // would take.
  SetProcessBackendForTesting(ProcessBackend::kPsapi);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.full_path_only ? " (full path only)" : ""));
    SetProcessPathReaderForTesting(c.reader);
    const DWORD found = FindProcessId(c.name, c.full_path_only);
    // Put back right after the lookup and before the check, so the invented paths reach no other
    // call.
    SetProcessPathReaderForTesting(nullptr);
    EXPECT_EQ(found, c.found ? GetCurrentProcessId() : 0u);
  }
  SetProcessBackendForTesting(ProcessBackend::kAuto);
}

TEST(ProcessFinder, ChoosesTheMainWindow) {
  // Each /Window switch gives class, title and flags, separated by bars. V makes the window
  // visible, and O makes it owned, as a dialog is by its main window. Two empty fields stand for a
  // hidden window without a title.
  struct Case {
    const char* what;
    const char* windows;
    const char* main_class;
  } cases[] = {
      // Created in this order, the dialog and the helper lie above the main window and are
      // enumerated before it: the choice must come from the scores, not the order.
      {"owner of a dialog", "/Window=FP_Main|Product|V \"/Window=FP_Dialog|Options dialog|VO\" "
       "/Window=FP_Helper||", "FP_Main"},
      // A hidden program such as a running agent: its titled window beats untitled ones.
      {"hidden titled window", "/Window=FP_Agent|Agent| /Window=FP_Untitled||", "FP_Agent"},
  };
  for (const Case& c : cases) {
    ScratchDir dir("main");
    const std::string exe = dir.File("windows.exe");
    FakeProduct product(exe, dir.File("ready.txt"));
    ASSERT_TRUE(product.Start(c.windows)) << c.what;
    HWND main = product.Window(c.main_class);
    ASSERT_NE(main, nullptr) << c.what;
    // The same window must be found by full path and by bare file name.
    EXPECT_EQ(FindProcessMainWindow(exe, true), main) << c.what;
    EXPECT_EQ(FindProcessMainWindow("windows.exe", false), main) << c.what;
  }
  EXPECT_EQ(FindProcessMainWindow("no such program.exe", false), nullptr);
}

TEST(ProcessFinder, PostedCloseAndQuitReachTheMainWindow) {
  // The exit code tells which message ended the product: 16 for WM_CLOSE and 18 for WM_QUIT.
  struct Case {
    const char* what;
    bool (*post)(const std::string&, bool);
    const char* message;
    DWORD exit_code;
  } cases[] = {
      {"close", PostCloseToProcess, "WM_CLOSE", 16},
      {"quit", PostQuitToProcess, "WM_QUIT", 18},
  };
  for (const Case& c : cases) {
    ScratchDir dir("post");
    const std::string exe = dir.File("post me.exe");
    const std::string log = dir.File("log.txt");
    FakeProduct product(exe, dir.File("ready.txt"));
    ASSERT_TRUE(product.Start("/Window=FP_Post|Post|V \"/Window=FP_PostDlg|Dialog|VO\" \"/Log=" +
                              log + "\""))
        << c.what;
    // True says only that the message was posted, not that the program has reacted. The wait after
    // it is what shows the program ending.
    ASSERT_TRUE(c.post(exe, true)) << c.what;
    DWORD code = 0;
    ASSERT_TRUE(product.process().Wait(20000, &code)) << c.what;
    EXPECT_EQ(code, c.exit_code) << c.what;
    const std::string main = std::to_string(reinterpret_cast<UINT_PTR>(product.Window("FP_Post")));
    // The log holds the message, the handle of the window that got it in decimal, and then 15 and
    // 255. The handle shows that the main window was reached and not its dialog. Comparing the
    // whole file also rules out a second message.
    EXPECT_EQ(test::ReadWholeFile(log), std::string(c.message) + " " + main + " 15 255\r\n")
        << c.what;
  }
}

TEST(ProcessFinder, PostFindsNothingToPostToWhenNoProgramMatches) {
  ScratchDir dir("none");
  EXPECT_FALSE(PostCloseToProcess(dir.File("not running.exe"), true));
  // An empty name must match no process at all, or the message could reach an arbitrary program.
  EXPECT_FALSE(PostProcessMessage("", false, WM_USER, 0, 0));
}

TEST(ProcessFinder, TerminatesAProgramThatIgnoresCloseAndQuit) {
  ScratchDir dir("term");
  const std::string exe = dir.File("stubborn.exe");
  FakeProduct product(exe, dir.File("ready.txt"));
  // Both polite ways are switched off in the product, so only ending it by force can succeed.
  ASSERT_TRUE(product.Start("/Window=FP_Term|Stubborn|V /OnClose=ignore /OnQuit=ignore"));
  EXPECT_TRUE(TerminateProcessByName("STUBBORN.EXE", false));
  DWORD code = 99;
  ASSERT_TRUE(product.process().Wait(20000, &code));
  // code starts at 99, so the 0 really comes from the process. It also differs from 16 and 18, the
  // codes for a close and a quit.
  EXPECT_EQ(code, 0u);
  // With the program gone there is nothing to end, which is reported as false.
  EXPECT_FALSE(TerminateProcessByName(exe, true));
}

// Top-level windows of this test process: a <- b <- c (each owned by the one before).
TEST(ProcessFinder, TopOwnerWindowFollowsTheWholeChain) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VelkorOwnerChainTest";
  RegisterClassA(&wc);
  // A window without an owner is an ordinary overlapped one; the others are popups, whose parent
  // argument makes the given window their owner.
  auto make = [&](HWND owner) {
    return CreateWindowExA(0, wc.lpszClassName, "", owner ? WS_POPUP : WS_OVERLAPPEDWINDOW, 0, 0,
                           10, 10, owner, nullptr, wc.hInstance, nullptr);
  };
  HWND a = make(nullptr);
  HWND b = make(a);
  HWND c = make(b);
  ASSERT_TRUE(a && b && c);
  // A window without an owner gives null and not itself, so callers have to handle that case.
  EXPECT_EQ(TopOwnerWindow(a), nullptr);
  EXPECT_EQ(TopOwnerWindow(b), a);
  // From c the search passes b and goes on to a. Stopping at the direct owner would give b.
  EXPECT_EQ(TopOwnerWindow(c), a);
  DestroyWindow(a);  // takes its owned windows with it
}

TEST(ProcessFinder, WaitWhileWindowExistsReturnsWhenItIsGone) {
  ScratchDir dir("window");
  FakeProduct product(dir.File("window.exe"), dir.File("ready.txt"));
  // FindWindowA searches the whole desktop. The process id in the class name keeps a window of
  // another test run from being found instead.
  const std::string cls = "FP_Gone_" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(product.Start("\"/Window=" + cls + "|Going away|V\" /Limit=60000"));
  HWND window = FindWindowA(cls.c_str(), "Going away");
  ASSERT_NE(window, nullptr);
  // Closed from a thread timer, which only the wait's passing on of messages can dispatch.
  static HWND to_close;
  to_close = window;
  struct Tick {
    static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD) {
      // Stops after one tick, so the close is posted once however long the wait goes on.
      KillTimer(nullptr, id);
      PostMessageA(to_close, WM_CLOSE, 0, 0);
    }
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 10, &Tick::Proc);
  // Blocks until no window with this class and title is left. If it did not dispatch messages, the
  // timer would not fire and the window would not be closed from here.
  WaitWhileWindowExists(cls.c_str(), "Going away");
  KillTimer(nullptr, timer);
  EXPECT_EQ(FindWindowA(cls.c_str(), nullptr), nullptr);
  // Nothing to wait for: returns at once.
  WaitWhileWindowExists(cls.c_str(), nullptr);
}

TEST(ProcessFinder, OnlyHiddenUntitledWindowsGiveNoMainWindow) {
  ScratchDir dir("hidden");
  const std::string exe = dir.File("hidden.exe");
  FakeProduct product(exe, dir.File("ready.txt"));
  ASSERT_TRUE(product.Start("/Window=FP_Hidden|| /Window=FP_Hidden2||"));
  // Every thread with windows also has the system's titled "Default IME" window: it must not
  // be taken for the program's main window.
  EXPECT_EQ(FindProcessMainWindow(exe, true), nullptr);
  // Without a main window there is no target, so the call reports false and the program must still
  // be running afterwards.
  EXPECT_FALSE(PostCloseToProcess(exe, true));
  EXPECT_TRUE(product.Running());
}

}  // namespace
}  // namespace velkor
