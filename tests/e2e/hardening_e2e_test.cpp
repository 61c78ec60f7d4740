// The stub runs with administrator rights from folders other programs can write to. These runs
// try the attacks such a place invites and check that none of them works.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "setup_e2e_fixture.h"

namespace velkor::e2e {
namespace {

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    char buf[4096];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    had_ = n > 0 && n < sizeof buf;
    if (had_) old_.assign(buf, n);
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
  const std::string& old() const { return old_; }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Names in `folder` (files and folders, not "." and "..").
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

TEST_F(SetupRunE2E, LibrariesBesideTheStubAreNeverLoaded) {
  const std::string setup = Write(Layout("planted.exe"));
  const std::string markers = dir_.File("markers");
  ASSERT_TRUE(CreateDirectoryA(markers.c_str(), nullptr));
  const char* planted[] = {"USP10.dll",    "MSLS31.dll",  "RICHED32.DLL",
                           "RICHED20.DLL", "WinINet.dll", "PSAPI.dll"};
  for (const char* name : planted)
    ASSERT_TRUE(CopyFileA(BinPath("marker_dll.dll").c_str(), dir_.File(name).c_str(), FALSE));
  ScopedVariable marker_dir("VELKOR_MARKER_DIR", markers);
  // Libraries beside a program are preferred to the built-in ones, as on Windows.
  ScopedVariable overrides("WINEDLLOVERRIDES", "");
  SetEnvironmentVariableA("WINEDLLOVERRIDES",
                          (overrides.old() + (overrides.old().empty() ? "" : ";") +
                           "usp10,msls31,riched32,riched20,wininet,psapi=n,b")
                              .c_str());

  // The marker library does report a load: loading one copy by its path leaves its marker.
  HMODULE control = LoadLibraryA(dir_.File("MSLS31.dll").c_str());
  ASSERT_NE(control, nullptr);
  FreeLibrary(control);
  ASSERT_TRUE(FileExists(markers + "\\MSLS31.dll.loaded"));
  ASSERT_TRUE(DeleteFileA((markers + "\\MSLS31.dll.loaded").c_str()));

  EXPECT_EQ(RunSetupFile(setup, "/hide"), 0);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(EntriesOf(markers).empty())
      << "a library beside the stub was loaded: " << EntriesOf(markers)[0];
  // The engine runs in the setup folder, not in the folder holding the planted libraries.
  const std::string exe = records[0].values.at("exe");
  EXPECT_EQ(records[0].values.at("cwd"), exe.substr(0, exe.find_last_of('\\')));
}

TEST_F(SetupRunE2E, FolderAtTheOnceUsedNameIsNeitherEmptiedNorUsed) {
  const std::string setup = Write(Layout("oldname.exe"));
  // The name the setup folder once had was known to anyone who could read the file's date.
  const std::string old_name =
      TempFolder() + "SETUP_" + std::to_string(FileDosDate(setup) & 0xFFFF);
  ASSERT_TRUE(CreateDirectoryA(old_name.c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(old_name + "\\precious.txt", "keep me"));
  ASSERT_TRUE(WriteWholeFile(old_name + "\\Engine.exe", "not the engine"));

  EXPECT_EQ(RunSetupFile(setup, "/hide"), 0);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  const std::string exe = records[0].values.at("exe");
  const std::string used = exe.substr(0, exe.find_last_of('\\'));
  EXPECT_NE(used, old_name);
  EXPECT_TRUE(IsSetupFolderPath(used)) << used;
  EXPECT_EQ(ReadWholeFile(old_name + "\\precious.txt"), "keep me");
  EXPECT_EQ(ReadWholeFile(old_name + "\\Engine.exe"), "not the engine");
  // Only the planted folder is left: the run removed the one it made.
  EXPECT_EQ(EntriesOf(TempFolder().substr(0, TempFolder().size() - 1)),
            std::vector<std::string>{old_name.substr(old_name.find_last_of('\\') + 1)});
}

// The user's programs may rename what lies in the user's temporary folder: one renamed the
// fresh setup folder away and put its own in its place, and its engine was started. An elevated
// run unpacks below the system's temporary folder instead and holds the setup folder from making
// it until the engine has ended. Wine runs every program elevated and checks no access lists, so
// what it shows is the place and the hold: renaming and deleting fail while the engine runs.
TEST_F(SetupRunE2E, SetupFolderCannotBeSwappedWhileTheEngineRuns) {
  root_.reset();
  root_.emplace("");  // the machine's default: no folder chosen by an administrator
  const std::string setup = Write(Layout("held.exe"));
  test::NamedEvent release;
  SetEngineOptions("/hold=" + release.name());
  test::Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\" /hide"));
  ASSERT_TRUE(test::WaitFor("the engine's record", [&] { return !Records().empty(); }));
  const std::string exe = Records()[0].values.at("exe");
  const std::string folder = exe.substr(0, exe.find_last_of('\\'));

  char windows[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  ASSERT_TRUE(n > 0 && n < MAX_PATH);
  const std::string system_temp = std::string(windows, n) + "\\Temp\\";
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, folder.c_str(),
                           static_cast<int>(system_temp.size()), system_temp.c_str(), -1),
            CSTR_EQUAL)
      << folder;
  EXPECT_TRUE(IsSetupFolderPath(folder)) << folder;

  const std::string away = folder + "_away";
  EXPECT_FALSE(MoveFileA(folder.c_str(), away.c_str())) << "the setup folder was renamed away";
  EXPECT_FALSE(FolderExists(away));
  EXPECT_FALSE(RemoveDirectoryA(folder.c_str())) << "the setup folder was deleted";
  EXPECT_TRUE(FileExists(exe));

  release.Set();
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(FolderExists(folder)) << "the setup folder is removed after the run";
}

TEST_F(SetupRunE2E, FirstVolumeSwitchIsIgnoredOutsideASpanCopy) {
  // Another package, with a file of its own, that the switch would have the stub run.
  pack::PackagePlan other_layout = Layout("other.exe");
  other_layout.files.push_back({"other.txt", readme_, kReadmeDate});
  const std::string other = Write(other_layout);
  const std::string setup = Write(Layout("genuine.exe"));
  for (const std::string& args :
       {"/SpanDiskFName1=\"" + other + "\"", "/SpanCdLvl=2 /SpanDiskFName1=\"" + other + "\""}) {
    SCOPED_TRACE(args);
    DeleteFileA(record_.c_str());
    EXPECT_EQ(RunSetupFile(setup, args), 0);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // The genuine package's own files were unpacked and its engine ran; the other's never.
    bool other_file = false, readme = false;
    for (const std::string& f : records[0].files) {
      other_file = other_file || f.rfind("other.txt|", 0) == 0;
      readme = readme || f.rfind("readme.txt|", 0) == 0;
    }
    EXPECT_FALSE(other_file);
    EXPECT_TRUE(readme);
  }
}

TEST_F(DialogRunE2E, OwnFileCannotBeSwappedWhileTheStubAsksAndItsOwnBytesAreUnpacked) {
  // The genuine package asks before unpacking; another package, with other files and another
  // descriptor (so its agent copy differs too), waits to be put under its name.
  pack::PackagePlan layout = Layout("genuine.exe");
  layout.confirm_temp_drive = true;
  layout.has_agent = true;
  layout.agent_exe_name = "agent.exe";
  layout.info_url = "http://127.0.0.1/genuine";
  const std::string setup = Write(layout);
  const std::string original = ReadWholeFile(setup);
  const std::string evil_readme = dir_.File("evil_readme.src");
  ASSERT_TRUE(WriteWholeFile(evil_readme, "replaced by someone else\r\n"));
  pack::PackagePlan evil_layout = Layout("evil.exe");
  evil_layout.files[1].source = evil_readme;
  evil_layout.files.push_back({"evil.txt", evil_readme, kReadmeDate});
  evil_layout.has_agent = true;
  evil_layout.agent_exe_name = "agent.exe";
  evil_layout.info_url = "http://127.0.0.1/someone-else-entirely";
  const std::string evil = Write(evil_layout);

  test::NamedEvent attacked, engine_may_end;
  SetEngineOptions("/hold=" + engine_may_end.name());
  Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\""));
  StartDriver("--count=1 --box=hold:" + attacked.name() + ",click:Yes", run.id());
  ASSERT_TRUE(WaitForBoxOf(run.id()));

  // The stub waits at its question, after the administrator prompt and before unpacking.
  const std::string moved = setup + ".moved";
  const struct {
    const char* what;
    bool done;
  } attacks[] = {
      {"rename", MoveFileExA(setup.c_str(), moved.c_str(), 0) != FALSE},
      {"replace by rename",
       MoveFileExA(evil.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE},
      {"overwrite", CopyFileA(evil.c_str(), setup.c_str(), FALSE) != FALSE},
      {"delete", DeleteFileA(setup.c_str()) != FALSE},
  };
  for (const auto& attack : attacks) EXPECT_FALSE(attack.done) << attack.what;
  EXPECT_TRUE(ReadWholeFile(setup) == original);
  attacked.Set();

  ASSERT_TRUE(test::WaitFor("the engine's record", [&] { return Records().size() == 1; }));
  const std::string copy = ReadWholeFile(SetupFolderFor(setup) + "\\agent.exe");
  engine_may_end.Set();
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  EXPECT_EQ(code, 0u);

  // The genuine package's files were unpacked, none of the other's.
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  bool readme = false;
  for (const std::string& f : records[0].files) {
    EXPECT_NE(f.rfind("evil.txt|", 0), 0u) << f;
    if (f.rfind("readme.txt|", 0) == 0) {
      readme = true;
      EXPECT_EQ(f.substr(0, f.rfind('|')), "readme.txt|9");
    }
  }
  EXPECT_TRUE(readme);
  // The agent copy is the genuine stub image and descriptor (only the end offset's low half
  // cleared), followed by a trailer.
  ASSERT_GT(copy.size(), 512u + 74u);
  EXPECT_TRUE(copy.substr(0, pack::kEndOffsetLow) == original.substr(0, pack::kEndOffsetLow));
  EXPECT_TRUE(copy.substr(256, copy.size() - 74 - 256) ==
              original.substr(256, copy.size() - 74 - 256));
  EXPECT_NE(copy.find("http://127.0.0.1/genuine"), std::string::npos);

  // The lock was the running stub's: once it has ended the file can be renamed again.
  EXPECT_TRUE(MoveFileExA(setup.c_str(), moved.c_str(), 0));
}

}  // namespace
}  // namespace velkor::e2e
