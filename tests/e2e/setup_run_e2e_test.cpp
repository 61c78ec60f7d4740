// Whole setup runs: real packages written with the package writer, the real stub started as its
// own process, the helper engine recording what it saw.
#include <functional>
#include <string>

#include "agent/agent_messages.h"
#include "agent_e2e_support.h"
#include "setup_e2e_fixture.h"

namespace velkor {
namespace {

using namespace e2e;  // NOLINT: the shared fixtures and helpers of these tests
TEST_F(SetupRunE2E, PlainPackageUnpacksStartsTheEngineAndPassesItsExitCodeOn) {
  const std::string setup = Write(Layout("plain.exe"));
  SetEngineOptions("/exit=7");
  ASSERT_EQ(RunSetupFile(setup, "/lang=x"), 7);

  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  const EngineRecord& r = records[0];
  const std::string folder = SetupFolderFor(setup);
  const std::string token = r.values.at("token");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(r.values.at("cmdline"),
            folder + "\\Engine.exe /lang=x /TH_ID=" + token + " /OriginExe=\"" + setup + "\"");
  EXPECT_EQ(r.values.at("exe"), folder + "\\Engine.exe");
  EXPECT_EQ(r.values.at("atom"), "1");  // the run token's atom exists while the engine runs
  // Unpacked files keep their packed dates.
  bool readme_seen = false;
  for (const std::string& f : r.files)
    if (f.rfind("readme.txt|", 0) == 0) {
      readme_seen = true;
      EXPECT_EQ(f, "readme.txt|9|" + std::to_string(kReadmeDate));
    }
  EXPECT_TRUE(readme_seen);
  EXPECT_FALSE(FolderExists(folder)) << "the setup folder is removed after the run";
}

TEST_F(SetupRunE2E, HiddenRunAsksNothingAndStartsTheEngineHidden) {
  pack::PackagePlan layout = Layout("hidden.exe");
  layout.confirm_temp_drive = true;  // would ask, but "/hide" keeps the run silent
  const std::string setup = Write(layout);
  ASSERT_EQ(RunSetupFile(setup, "/hide"), 0);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  const EngineRecord& r = records[0];
  EXPECT_NE(r.values.at("cmdline").find("\\Engine.exe /hide /TH_ID=_"), std::string::npos)
      << r.values.at("cmdline");
  EXPECT_EQ(r.values.at("show"), "0");
}

TEST_F(SetupRunE2E, EngineCrashExitCodeIsPassedOnAndAtomLeftMeansNotCompleted) {
  const std::string setup = Write(Layout("keep.exe"));
  // 259 is the value the system reports for a process still running: the stub must not take
  // it for "still running" once the engine has ended.
  SetEngineOptions("/keepatom /exit=259");
  ASSERT_EQ(RunSetupFile(setup, "/hide"), 259);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  const std::string atom = "JbeiSwsbnwGwflHrvjcOzTzqvfg" + records[0].values.at("token");
  // The stub deletes a left-over atom itself.
  EXPECT_EQ(GlobalFindAtomA(atom.c_str()), 0);
}

TEST_F(SetupRunE2E, StubWaitsForTheEngineDialogWindow) {
  const std::string setup = Write(Layout("dialog.exe"));
  // The engine ends at once; its dialog window stays for two seconds after it.
  SetEngineOptions("/dialog=2000");
  ASSERT_EQ(RunSetupFile(setup, "/hide"), 0);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  // The dialog noted, as it closed, that the stub was still waiting.
  EXPECT_EQ(test::ReadKeyValueFile(record_ + ".dialog")["stub_running"], "1");
  const std::string cls = ".SDialog_Class_Name." + records[0].values.at("token");
  EXPECT_EQ(FindWindowA(cls.c_str(), nullptr), nullptr);
}

TEST_F(SetupRunE2E, SecondStartOfTheSameSetupFileEndsAtOnce) {
  const std::string setup = Write(Layout("twice.exe"));
  test::NamedEvent engine_may_end;
  SetEngineOptions("/hold=" + engine_may_end.name());
  Process first;
  ASSERT_TRUE(first.Start("\"" + setup + "\" /hide"));
  // The first run is in its engine: its window (whose class is the setup file's path) exists.
  ASSERT_TRUE(test::WaitFor("the engine's record", [&] { return Records().size() == 1; }));
  ASSERT_NE(FindWindowA(setup.c_str(), nullptr), nullptr);
  // The second start ends while the first run still waits for its engine, and starts none.
  EXPECT_EQ(RunSetupFile(setup, "/hide"), 0);
  DWORD code = 1;
  EXPECT_FALSE(first.Wait(0, &code)) << "the first run ended before its engine was let go";
  EXPECT_EQ(Records().size(), 1u);
  engine_may_end.Set();
  ASSERT_TRUE(first.Wait(kRunTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Records().size(), 1u);
}

TEST_F(SetupRunE2E, MultiVolumePackageWithAllVolumesPresent) {
  // Incompressible content so that the set needs several volumes.
  const std::string big_src = dir_.File("big.src");
  ASSERT_TRUE(WriteWholeFile(big_src, Noise(300000, 12345)));
  pack::PackagePlan layout = Layout("multi.exe");
  layout.files.push_back({"big.bin", big_src, std::nullopt});
  layout.volume_size = test::ReadWholeFile(BinPath("velkor-stub.exe")).size() + 150000;
  layout.block_size = 50000;
  pack::PackResult result = pack::WritePackage(layout);
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_GE(result.written.size(), 2u);
  const std::string setup = layout.output.string();
  // The engine keeps the setup folder until the test has compared its content.
  test::NamedEvent engine_may_end;
  SetEngineOptions("/hold=" + engine_may_end.name());
  Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\" /hide"));
  ASSERT_TRUE(test::WaitFor("the engine's record", [&] { return Records().size() == 1; }));
  EXPECT_TRUE(ReadWholeFile(SetupFolderFor(setup) + "\\big.bin") == Noise(300000, 12345))
      << "the file across volumes is not whole";
  engine_may_end.Set();
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  bool seen = false;
  for (const std::string& f : records[0].files)
    if (f.rfind("big.bin|", 0) == 0) {
      seen = true;
      EXPECT_EQ(f.substr(0, f.rfind('|')), "big.bin|300000");
    }
  EXPECT_TRUE(seen);
}

TEST_F(SetupRunE2E, PackageWithAgentWritesTheAgentCopyBesideTheEngine) {
  pack::PackagePlan layout = Layout("withagent.exe");
  layout.has_agent = true;
  layout.agent_exe_name = "agent.exe";
  layout.info_url = "http://127.0.0.1/u";
  layout.info_file_name = "tool.info";
  const std::string setup = Write(layout);
  test::NamedEvent engine_may_end;
  SetEngineOptions("/hold=" + engine_may_end.name());
  Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\" /hide"));
  // The copy is written while unpacking, so it is complete once the engine runs.
  ASSERT_TRUE(test::WaitFor("the engine's record", [&] { return Records().size() == 1; }));
  const std::string copy = ReadWholeFile(SetupFolderFor(setup) + "\\agent.exe");
  const std::string original = ReadWholeFile(setup);
  engine_may_end.Set();
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  ASSERT_GT(copy.size(), 512u);
  ASSERT_LT(copy.size(), original.size());
  const Trailer own = ParseTrailer(original.substr(original.size() - 74));
  // Stub image and descriptor strings, then the trailer with the agent flag.
  EXPECT_EQ(pack::GetLE32(copy, pack::kEndOffsetLow), 0u);
  EXPECT_EQ(copy.substr(0, pack::kEndOffsetLow), original.substr(0, pack::kEndOffsetLow));
  EXPECT_EQ(copy.substr(256, 1000), original.substr(256, 1000));
  const std::string trailer = copy.substr(copy.size() - 74);
  EXPECT_EQ(static_cast<unsigned char>(trailer[69]), 1);
  EXPECT_EQ(pack::GetLE32(trailer, 70), 74u);
  EXPECT_EQ(pack::GetLE32(trailer, 12), own.Magic);
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

TEST_F(DialogRunE2E, ChecksumFailureShowsTheMessageAndStartsNoEngine) {
  const std::string setup = Write(Layout("badsum.exe"));
  Damage(setup, PayloadMiddle(setup), "XXXX", false);
  EXPECT_EQ(RunWithDriver(setup, "--count=1"), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].at("text").find("Bad CRC!"), std::string::npos) << boxes[0].at("text");
  EXPECT_NE((boxes[0].at("title") + boxes[0].at("text")).find("Error"), std::string::npos)
      << boxes[0].at("title");
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(FolderExists(SetupFolderFor(setup)));
}

TEST_F(DialogRunE2E, StubWithoutPackageEndsWithTheChecksumMessage) {
  const std::string bare = dir_.File("bare.exe");
  ASSERT_TRUE(CopyFileA(BinPath("velkor-stub.exe").c_str(), bare.c_str(), FALSE));
  EXPECT_EQ(RunWithDriver(bare, "--count=1"), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].at("text").find("Bad CRC!"), std::string::npos);
}

TEST_F(DialogRunE2E, BlockThatDoesNotInflateEndsTheRunWithoutEngine) {
  const std::string setup = Write(Layout("badzip.exe"));
  Damage(setup, PayloadMiddle(setup), std::string(64, '\xFF'), true);
  EXPECT_EQ(RunWithDriver(setup, "--count=2"), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].at("text").find("error"), std::string::npos) << boxes[0].at("text");
  EXPECT_NE(boxes[1].at("text").find("Bad CRC!"), std::string::npos) << boxes[1].at("text");
  EXPECT_TRUE(Records().empty());
}

// The stub inflates whole blocks on a worker thread a few blocks ahead of the files it writes. A
// damaged block among many, with blocks queued before and after it, still shows the zlib box
// once, and nothing after it starts.
TEST_F(DialogRunE2E, DamagedBlockAmongQueuedBlocksShowsItsBoxOnce) {
  pack::PackagePlan layout = Layout("badqueue.exe");
  layout.block_size = 64 * 1024;
  // Text that compresses (incompressible blocks would be stored and never inflated).
  std::string lines;
  for (int i = 0; lines.size() < 1500000; ++i)
    lines += std::to_string(i * 7919 % 100003) + " line of the file " + std::to_string(i) + "\r\n";
  const std::string text = dir_.File("lines.src");
  ASSERT_TRUE(WriteWholeFile(text, lines));
  layout.files.push_back({"lines.txt", text, std::nullopt});
  layout.files.push_back({"after.txt", readme_, kReadmeDate});
  const std::string setup = Write(layout);
  const std::string data = ReadWholeFile(setup);
  // Inside the text's blocks, which come last but one.
  Damage(setup, data.size() - 74 - 60000, std::string(64, '\xFF'), true);
  EXPECT_EQ(RunWithDriver(setup, "--count=2"), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].at("text").find("error"), std::string::npos) << boxes[0].at("text");
  EXPECT_NE(boxes[1].at("text").find("Bad CRC!"), std::string::npos) << boxes[1].at("text");
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(FolderExists(SetupFolderFor(setup)));
}

TEST_F(DialogRunE2E, FileNameLeavingTheSetupFolderIsRefusedAndNoEngineStarts) {
  pack::PackagePlan layout = Layout("escape.exe");
  layout.level = 0;  // stored blocks: the name can be changed in place
  layout.files.push_back({"xxxevil.txt", readme_, kReadmeDate});
  const std::string setup = Write(layout);
  const std::string data = ReadWholeFile(setup);
  const size_t at = data.find("xxxevil.txt");
  ASSERT_NE(at, std::string::npos);
  Damage(setup, at, "..\\evil.txt", true);
  const std::string escaped = TempFolder() + "evil.txt";
  DeleteFileA(escaped.c_str());
  EXPECT_EQ(RunWithDriver(setup, "--count=2"), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].at("text").find("Unsafe file name"), std::string::npos);
  EXPECT_NE(boxes[1].at("text").find("Bad CRC!"), std::string::npos);
  EXPECT_FALSE(FileExists(escaped));
  EXPECT_TRUE(Records().empty());
}

// A setup whose engine the system refuses to start must not tell its caller that it succeeded.
TEST_F(DialogRunE2E, EngineThatCannotBeStartedIsReportedAndEndsWithTheErrorCode) {
  pack::PackagePlan layout = Layout("notaprogram.exe");
  layout.files[0].source = readme_;  // "Engine.exe" holds text
  const std::string setup = Write(layout);
  EXPECT_EQ(RunWithDriver(setup, "--count=1", kRunTimeoutMs, "/hide"), ERROR_BAD_EXE_FORMAT);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string folder = SetupFolderFor(setup, test::UnescapeRecordValue(boxes[0].at("text")));
  ExpectStartErrorBox(boxes[0], folder + "\\Engine.exe", ERROR_BAD_EXE_FORMAT);
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(FolderExists(folder));
}

TEST_F(MultiVolumeE2E, MissingSecondVolumeCancelledEndsWithoutEngineOrMessage) {
  const std::string setup = WriteSet("mv_cancel.exe");
  const std::string second = setup + ".002";
  ASSERT_TRUE(MoveFileA(second.c_str(), (second + ".away").c_str()));
  // A further box (the checksum message) would be left unanswered and stop the run.
  EXPECT_EQ(RunWithDriver(setup, "--count=1 --box=click:Cancel", 40000), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].at("text").find("DISK #2"), std::string::npos) << boxes[0].at("text");
  EXPECT_TRUE(Records().empty());
}

TEST_F(MultiVolumeE2E, MissingSecondVolumePutInPlaceAndOkContinues) {
  const std::string setup = WriteSet("mv_ok.exe");
  const std::string second = setup + ".002";
  ASSERT_TRUE(MoveFileA(second.c_str(), (second + ".away").c_str()));
  Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\""));
  test::NamedEvent volume_back;
  StartDriver("--count=1 --box=hold:" + volume_back.name() + ",click:OK", run.id());
  ASSERT_TRUE(WaitForBoxOf(run.id()));
  ASSERT_TRUE(MoveFileA((second + ".away").c_str(), second.c_str()));
  volume_back.Set();
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(Boxes().size(), 1u);
  ASSERT_EQ(Records().size(), 1u);
}

TEST_F(MultiVolumeE2E, ForcePromptFromTheRegistryAsksEvenWhenTheVolumeIsThere) {
  const std::string setup = WriteSet("mv_force.exe");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Mirelund\\Velkor\\SpanDisk", 0, nullptr,
                            0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "ForcePrompt", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  const long code = RunWithDriver(setup, "--count=1 --box=click:OK");
  RegDeleteValueA(key, "ForcePrompt");
  RegCloseKey(key);
  EXPECT_EQ(code, 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].at("text").find("DISK #2"), std::string::npos);
  EXPECT_EQ(Records().size(), 1u);
}

TEST_F(DialogRunE2E, ConfirmTempDriveAsksAndNoEndsTheRun) {
  pack::PackagePlan layout = Layout("confirm.exe");
  layout.confirm_temp_drive = true;
  const std::string setup = Write(layout);
  EXPECT_EQ(RunWithDriver(setup, "--count=1 --box=click:No"), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& text = boxes[0].at("text");
  const std::string drive = TempFolder().substr(0, 2);
  EXPECT_NE(text.find("Velkor will extract files to your Temp Drive (" + drive + ")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Estimated space required on your Temp drive is:"), std::string::npos);
  EXPECT_NE(text.find("Continue with Setup?"), std::string::npos);
  EXPECT_EQ(text.find("<SPACE_REQ>"), std::string::npos);
  EXPECT_TRUE(Records().empty());
}

TEST_F(DialogRunE2E, LocalisedTextsAndRightToLeftStatusLine) {
  pack::PackagePlan layout = Layout("german.exe");
  layout.confirm_temp_drive = true;
  layout.languages.push_back(
      {"GERMAN",
       {{"s2", "Dateien werden auf Laufwerk <DRIVE> entpackt<P>"},
        {"s6", "<P>Weiter?<P>"},
        {"Confirm", "Bestaetigen"},
        {"BtnText", "|&OK|&Abbrechen|&Ja|&Nein|&Abbruch|&Wiederholen|&Ignorieren|"},
        {"Charset", "177"}}});
  const std::string setup = Write(layout);
  // The question is answered only after the status line was examined.
  Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\""));
  test::NamedEvent examined;
  StartDriver("--count=1 --box=hold:" + examined.name() + ",click:Nein", run.id());
  ASSERT_TRUE(WaitForBoxOf(run.id()));
  HWND main = FindWindowA(setup.c_str(), nullptr);
  ASSERT_NE(main, nullptr);
  HWND status = FindWindowExA(main, nullptr, "Static", nullptr);
  ASSERT_NE(status, nullptr);
  RECT r;
  GetWindowRect(status, &r);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 122);
  EXPECT_TRUE(GetWindowLongA(status, GWL_EXSTYLE) & WS_EX_RTLREADING);
  EXPECT_TRUE(GetWindowLongA(status, GWL_STYLE) & SS_RIGHT);
  examined.Set();
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].at("text").find("Dateien werden auf Laufwerk"), std::string::npos)
      << boxes[0].at("text");
  EXPECT_NE(boxes[0].at("text").find("Weiter?"), std::string::npos);
  EXPECT_NE(boxes[0].at("text").find("Bestaetigen"), std::string::npos);
  EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

using test::WaitFor;

TEST_F(SetupRunE2E, SpanPackageRelaunchesFromACopyThatRemovesItselfAtTheEnd) {
  pack::PackagePlan layout = Layout("span.exe");
  layout.span = true;
  pack::PackResult result = pack::WritePackage(layout);
  ASSERT_TRUE(result.ok()) << result.error;
  const std::string setup = layout.output.string();
  ASSERT_TRUE(FileExists(setup + ".001"));
  // The first level copies itself into the setup folder and ends at once.
  EXPECT_EQ(RunSetupFile(setup, "/lang=de"), 0);
  const std::string folder = SetupFolderFor(setup);
  ASSERT_TRUE(test::WaitFor("the engine's record", [&] { return Records().size() == 1; }));
  const EngineRecord r = Records()[0];
  // The second level runs from the copy; its private switches do not reach the engine, the
  // origin it was given does.
  EXPECT_EQ(r.values.at("cmdline"), folder + "\\Engine.exe /lang=de /OriginExe=\"" + setup +
                                        "\" /TH_ID=" + r.values.at("token"));
  // The copy deletes itself and the setup folder once it has ended.
  EXPECT_TRUE(test::WaitFor("the setup folder to go", [&] { return !FolderExists(folder); }));
}

TEST_F(SetupRunE2E, ListenerIsToldTheWindowAndTheEndOfTheLoop) {
  const std::string setup = Write(Layout("listen.exe"));
  test::NamedEvent engine_may_end;
  SetEngineOptions("/hold=" + engine_may_end.name());
  constexpr UINT kListenerMessage = WM_APP + 17;
  const HWND listener = test::CreateListener("velkor_e2e_listener", kListenerMessage);
  ASSERT_NE(listener, nullptr);
  Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\" /hide"));
  HWND main = nullptr;
  ASSERT_TRUE(test::WaitFor("the stub's main window", [&] {
    return (main = FindWindowA(setup.c_str(), nullptr)) != nullptr;
  }));
  PostMessageA(main, wm_LocalMsg, reinterpret_cast<WPARAM>(listener), kListenerMessage);
  const auto& got = test::g_notes;
  ASSERT_TRUE(WaitFor("the window and the agent message", [&] { return got.size() >= 2; }));
  EXPECT_EQ(got[0], std::make_pair(WPARAM{kNotifyMainWindow}, reinterpret_cast<LPARAM>(main)));
  EXPECT_EQ(got[1], std::make_pair(WPARAM{kNotifyAgentMessage}, LPARAM{wm_AgentMsg}));
  engine_may_end.Set();
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  ASSERT_TRUE(WaitFor("the end of the loop", [&] { return got.size() >= 3; }));
  EXPECT_EQ(got[2], std::make_pair(WPARAM{kNotifyLoopEnded}, LPARAM{0}));
  DestroyWindow(listener);
}

TEST_F(SetupRunE2E, ViewerReceivesTheStartEngineAndEndLines) {
  const std::string setup = Write(Layout("viewer.exe"));
  const std::string lines_file = dir_.File("viewer.txt");
  Process viewer;
  ASSERT_TRUE(viewer.Start("\"" + BinPath("debug_viewer.exe") + "\" " + lines_file + " 60000"));
  ASSERT_TRUE(
      test::WaitFor("the viewer's ready file", [&] { return FileExists(lines_file + ".ready"); }));
  Process run;
  ASSERT_TRUE(run.Start("\"" + setup + "\" /hide"));
  DWORD code = 1;
  ASSERT_TRUE(run.Wait(kRunTimeoutMs, &code));
  const DWORD pid = run.id();
  PostMessageA(FindWindowA(".VDebug.", nullptr), WM_CLOSE, 0, 0);
  viewer.Wait(10000);
  const std::string lines = ReadWholeFile(lines_file);
  const std::string p = std::to_string(pid);
  EXPECT_NE(lines.find(p + " ==== STUB START ====> \"" + setup + "\" /hide<\n"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find(p + " ==== ThisIs_AutoUpdateProg=FALSE\n"), std::string::npos);
  EXPECT_NE(lines.find("========= ForegroundOp=FALSE ==========\n"), std::string::npos);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(
      lines.find(p + " ==== WinExec(Engine.exe) >>" + records[0].values.at("cmdline") + "<<\n"),
      std::string::npos);
  EXPECT_NE(lines.find(p + " ==== STUB END ====> \"" + setup + "\" /hide<\n\n"), std::string::npos);
}

}  // namespace
}  // namespace velkor
