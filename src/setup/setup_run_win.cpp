#include "setup/setup_run_win.h"

#include <array>
#include <optional>

#include "package/disk_space_win.h"
#include "package/trailer.h"
#include "process/process_win.h"
#include "setup/internet_setup_win.h"
#include "setup/setup_folder_win.h"
#include "setup/setup_run.h"
#include "setup/unpack.h"
#include "setup/unpack_host_win.h"
#include "stub/main_window_win.h"
#include "stub/stub_state.h"
#include "support/files_win.h"
#include "support/ini_registry_win.h"
#include "support/private_folder_win.h"
#include "support/pump_win.h"
#include "support/scoped_handle_win.h"
#include "support/switches_win.h"
#include "support/sysinfo_win.h"
#include "support/text.h"
#include "support/text_win.h"
#include "support/trace.h"
#include "ui/msg_box_win.h"
#include "ui/msg_layout.h"

namespace velkor {

namespace {

constexpr DWORD kStillActive = 259;

struct SetupFolders {
  std::optional<std::string> setup_folder;
  std::string alt_temp_base;
  std::optional<std::string> alt_temp_folder;
} g_folders;

bool FolderExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PlainFileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string SystemTempFolder() {
  char buf[MAX_PATH * 2];
  const DWORD n = GetTempPathA(sizeof buf, buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

std::uint32_t FileDosDate(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time))
    return 0;
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

// Measures the free space of a fixed drive through a probe folder that it writes and removes
// again; 0 when the drive is not fixed or the probe cannot be written.
double MeasureTempDrive(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  if (GetDriveTypeA(root.c_str()) != DRIVE_FIXED) return 0;
  // A probe folder of our own making only: an existing name (or a link) is never written into or
  // deleted.
  const std::string probe = NewTempProbeFolder(letter);
  if (probe.empty()) return 0;
  double free_bytes = 0;
  if (WriteStringToFile(probe + "\\~aa.tmp", "aa") && PlainFileExists(probe + "\\~aa.tmp"))
    free_bytes = DiskFreeBytes(probe);
  DeleteFolderTree(probe, false);
  return free_bytes;
}

// Makes a folder the current directory for the life of the object, then restores the previous.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& folder) {
    char buf[MAX_PATH * 2];
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n > 0 && n < sizeof buf && SetCurrentDirectoryA(folder.c_str())) previous_.assign(buf, n);
  }
  ~ScopedCurrentDirectory() {
    if (!previous_.empty()) SetCurrentDirectoryA(previous_.c_str());
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::string previous_;
};

// The shortcuts a completed update asks to remove; read before the engine runs, since the
// engine may rewrite the files.
struct ShortcutRemoval {
  std::string startup_link;
  std::string check_link;
};

ShortcutRemoval ShortcutsToRemove() {
  const TGFileInfo& own = OwnDescriptor();
  const std::string folder = ExeDir(true);
  const std::string state_file = folder + own.OriginalFileName();
  const std::string info_file = folder + own.InfoFileName();
  ShortcutRemoval r;
  if (ReadIniString(info_file, "NewSetup", "RemoveStartUpShortcut", "0") == "1")
    r.startup_link = ReadIniString(state_file, "UnInstall", "StartUpLink", "");
  if (ReadIniString(info_file, "NewSetup", "RemoveCheckForNewUpdateShortcut", "0") == "1")
    r.check_link = ReadIniString(state_file, "UnInstall", "CheckforNewUpdateLink", "");
  return r;
}

void RemoveShortcut(const std::string& link) {
  if (!link.empty() && PlainFileExists(link)) DeleteFileA(link.c_str());
}

// Starts the engine and waits for it and its dialog; true when it consumed the run token.
bool LaunchEngine(const TGFileInfo& package, const std::string& folder,
                  const std::string& main_entry, const std::string& switches, bool foreground) {
  EngineLineInput in;
  in.folder = folder;
  in.main_entry = main_entry;
  in.switches = switches;
  in.token = RunToken(GetCurrentThreadId());
  in.own_exe = ExePath();
  in.is_agent = Stub().ThisIs_AutoUpdateProg;
  const std::string line = EngineCommandLine(in);
  ViewerWriteLine(GetCurrentProcessId(), " ==== WinExec(Engine.exe) >>", line, "<<");

  const ShortcutRemoval shortcuts = ShortcutsToRemove();
  const std::string atom_name = RunAtomName(in.token);
  const ATOM added = GlobalAddAtomA(atom_name.c_str());
  const std::string program = EngineProgramPath(folder, main_entry);
  DWORD start_error = 0;
  ScopedHandle engine;
  {
    // The engine starts in the setup folder, not in the folder the stub was started from (a
    // downloads folder others can write to). The stub's own folder is restored at once, so it
    // never holds the setup folder, which it deletes later.
    const ScopedCurrentDirectory in_setup_folder(folder);
    engine = ScopedHandle(
        StartWrittenProgram(program, line, foreground ? SW_SHOW : SW_HIDE, &start_error));
  }
  ShowWindow(MainWindow(), SW_HIDE);
  if (!engine.valid()) {
    // No setup ran, so nothing will take the token back. The user hears why, and the caller of
    // the setup file sees the system's error code instead of a success.
    if (added) GlobalDeleteAtom(added);
    ProgramStartErrorBox(package, program, start_error);
    Stub().exit_code = start_error;
    return false;
  }
  WaitPumping(1000);
  WaitForProcessExit(engine.get());
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(engine.get(), &exit_code)) exit_code = 0;
  Stub().exit_code = exit_code;

  WaitWhileWindowExists(EngineDialogClass(in.token).c_str(), nullptr);
  WaitPumping(1000);
  const ATOM atom = GlobalFindAtomA(atom_name.c_str());
  const bool completed = atom == 0;
  if (atom) GlobalDeleteAtom(atom);
  if (completed) {
    RemoveShortcut(shortcuts.startup_link);
    RemoveShortcut(shortcuts.check_link);
  }
  return completed;
}

}  // namespace

std::string GetSetupFolder() {
  if (!g_folders.setup_folder)
    g_folders.setup_folder = NewSetupFolder();
  return *g_folders.setup_folder;
}

bool ChooseTempDrive() {
  if (!g_folders.alt_temp_base.empty()) return true;
  std::array<double, 3> free_bytes{};
  for (std::size_t i = 0; i < kTempDriveLetters.size(); ++i)
    free_bytes[i] = MeasureTempDrive(kTempDriveLetters[i]);
  const std::string temp = SystemTempFolder();
  const char letter = ChooseTempDriveLetter(temp.empty() ? 'C' : temp[0], free_bytes);
  if (letter != 0) {
    const std::string base = AltTempBaseFor(letter, false);
    // A "TEMP" that is a link could lead anywhere: that drive is not used.
    if (!IsLinkPath(base)) g_folders.alt_temp_base = AltTempBaseFor(letter, FolderExists(base));
  }
  return !g_folders.alt_temp_base.empty();
}

std::string GetAltTempFolder() {
  if (g_folders.alt_temp_base.empty()) return "";
  if (!g_folders.alt_temp_folder)
    g_folders.alt_temp_folder = NewAltTempFolder(g_folders.alt_temp_base);
  return *g_folders.alt_temp_folder;
}

void RemoveAltTempFolder() {
  const std::string folder = GetAltTempFolder();
  if (!folder.empty()) DeleteFolderTree(folder, false);
}

bool CheckDestinationSpace(const std::string& folder, const TGFileInfo& package) {
  return RequiredSpace(package, folder) < DiskFreeBytes(folder) && FolderExists(folder);
}

bool ConfirmTempSpace(const std::string& folder, const TGFileInfo& package) {
  TempSpaceTexts texts;
  texts.confirm = package.GetLangText("s2", "Velkor will extract files to your Temp Drive (<DRIVE>)<P>");
  texts.short_text =
      package.GetLangText("s3", "Limited Free Space on your Temp Drive! (<DRIVE>)<P>");
  texts.required = package.GetLangText(
      "s4", "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>");
  texts.available =
      package.GetLangText("s5", "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>");
  texts.question = package.GetLangText("s6", "<P>Continue with Setup?<P>");
  const std::string text = TempSpaceQuestion(folder, RequiredSpace(package, folder),
                                             DiskFreeBytes(folder), package.ConfirmTempDrive(), texts);
  if (text.empty()) return true;
  return ConfirmBox(0, text, package.GetLangText("Confirm", "Confirm"), 0, package.LangCharset(),
                    package.GetLangText("BtnText", kMsgDefaultButtons));
}

bool IsForcePrompt() {
  return ReadRegString("HKEY_CURRENT_USER\\Software\\Mirelund\\Velkor\\SpanDisk", "ForcePrompt",
                       "0", false) == "1";
}

HANDLE RunProgram(const std::string& program, const std::string& command_line, int show) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  std::string line = command_line;  // CreateProcessA may write into the command line
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

HANDLE StartWrittenProgram(const std::string& program, const std::string& command_line, int show,
                           DWORD* error) {
  for (int attempt = 1;; ++attempt) {
    if (HANDLE process = RunProgram(program, command_line, show)) return process;
    *error = GetLastError();
    if (*error == 0) *error = ERROR_GEN_FAILURE;
    if (attempt >= kProgramStartTries || !IsPassingStartError(*error)) return nullptr;
    WaitPumping(kProgramStartRetryMs);
  }
}

void ProgramStartErrorBox(const TGFileInfo& package, const std::string& program, DWORD error) {
  ErrorBox(0, ProgramStartErrorText(program, SystemErrorText(error), error),
           package.GetLangText("Error", "Error"), package.LangCharset(),
           package.GetLangText("BtnText", kMsgDefaultButtons));
}

void WaitForProcessExit(HANDLE process) {
  // The process handle says when the process has ended; its exit code cannot, since an engine
  // may well end with the code that also means "still running".
  do {
    WaitPumping(500);
  } while (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT);
}

bool RunSetup(const std::string& folder_in, const std::string& package_file,
              const std::string& agent_name, const std::string& switches, bool foreground) {
  bool result = false;
  std::string folder = folder_in;
  const TGFileInfo package(package_file);
  if (package.ShowActivityBar()) ShowActivityBar();
  SetStatusText(StatusWindow(), package.GetLangText("s1", "Extracting Files..."),
                package.LangFontName(), package.LangFontSize(), package.LangCharset());
  if (folder.empty()) return false;  // no folder of our own could be made: nothing is unpacked
  if (!CheckDestinationSpace(folder, package) && ChooseTempDrive()) {
    const std::string alt = GetAltTempFolder();
    if (!alt.empty()) folder = alt;
  }
  ViewerWriteLine("========= ForegroundOp=", foreground ? "TRUE" : "FALSE", " ==========");
  if (!foreground || ConfirmTempSpace(folder, package)) {
    UnpackOptions options;
    options.disk_prompt = package.GetLangText(
        "s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue");
    options.prompt_caption = package.GetLangText("Attention", "Attention");
    options.buttons = package.GetLangText("BtnText", kMsgDefaultButtons);
    options.charset = static_cast<uint8_t>(package.LangCharset());
    options.force_prompt = IsForcePrompt();
    if (foreground) ShowWindow(MainWindow(), SW_SHOW);
    WaitPumping(1000, 1);
    WinUnpackHost host;
    const UnpackResult unpacked = UnpackPackage(host, package_file, folder, agent_name, options);
    WaitPumping(1000);
    // Only a complete, sound unpacking starts the engine: a checksum failure, a block that does
    // not inflate, a refused file name or a file that could not be saved all end here.
    if (!unpacked.main_entry.empty() && unpacked.checksum_ok)
      result = LaunchEngine(package, folder, unpacked.main_entry, switches, foreground);
    if (!unpacked.checksum_ok)
      ErrorBox(0,
               package.GetLangText(
                   "s7", "Bad CRC!<P>This indicates that your setup file might be corrupted..."),
               package.GetLangText("Error", "Error"), options.charset, options.buttons);
  }
  RemoveAltTempFolder();
  return result;
}

// The own file, or the first volume named by "/SpanDiskFName1=" where the span relaunch put it:
// only a span launcher's copy at span level 2 takes it, and only when that volume carries the
// same package token. Any other package would otherwise run whatever package the switch names.
static std::string PackageFileToRun(const TGFileInfo& own) {
  const std::string first_volume = GetSwitchValue(kSpanFirstVolumeSwitch);
  if (first_volume.empty()) return ExePath();
  if (GetSwitchInt("/SpanCdLvl=", 1) == 2 && own.SpanCd()) {
    const TGFileInfo volume(first_volume);
    if (volume.PackageToken(false) == own.PackageToken(false) || volume.SamePackageToken(own))
      return first_volume;
  }
  ViewerWriteLine(GetCurrentProcessId(), " ==== ", kSpanFirstVolumeSwitch, " ignored: ",
                  first_volume);
  return ExePath();
}

void SetupTimerTick(HWND main_window) {
  KillTimer(main_window, kMainTimerId);
  const TGFileInfo& own = OwnDescriptor();
  std::string url = own.SetupUrl();
  const std::string agent_name = own.HasAgent() ? own.AgentExeName() : "";
  if (GetSetupFolder().empty()) {
    // Without a new folder of our own nothing is unpacked or downloaded anywhere else.
    ViewerWriteLine(GetCurrentProcessId(), " ==== no setup folder could be created");
  } else if (own.InternetPackage()) {
    // Only the file-name part of the agent name counts, and only when it is a name the system
    // keeps as it is: the copy must land in the setup folder under the name it is looked for by.
    const std::string agent_file = FileNamePart(agent_name);
    if (!agent_file.empty() && !IsUnsafeName(agent_file)) {
      const std::string own_path = ExePath();
      const std::string image = ReadFileToString(own_path);
      const std::uint32_t end = static_cast<std::uint32_t>(ReadEndOffsetInImage(image));
      WriteStringToFile(GetSetupFolder() + "\\" + agent_file, AgentCopyFromOwnImage(image, end),
                        FileDosDate(own_path));
    } else if (!agent_file.empty()) {
      ViewerWriteLine(GetCurrentProcessId(), " Unsafe AU-Agent name, not written: ", agent_file);
    }
    if (!own.AlwaysDownload() && PlainFileExists(ExeDir(true) + own.SetupFileName()))
      url = ExeDir(false);
    DownloadInternetSetup(GetSetupFolder(), url, own.SetupFileName());
  } else {
    const std::string package_file = PackageFileToRun(own);
    const bool hidden = HasSwitch(kHideSwitch) || own.RunHidden();
    RunSetup(GetSetupFolder(), package_file, agent_name, GetCommandTail(), !hidden);
  }
  DeleteFolderTree(GetSetupFolder(), false);
  PostQuitMessage(0);
  // The quit message may be taken by a nested pumping wait; end the loop either way.
  EndMessageLoop();
}

}  // namespace velkor
