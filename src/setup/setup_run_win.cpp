#include "setup/setup_run_win.h"

#include <array>
#include <optional>

#include "base/random_seed.h"
#include "base/text.h"
#include "base/trace.h"
#include "package/disk_space_win.h"
#include "package/own_file_win.h"
#include "package/unpack.h"
#include "process/process_win.h"
#include "process/program_start_win.h"
#include "setup/setup_folder_win.h"
#include "setup/setup_run.h"
#include "setup/unpack_host_win.h"
#include "ui/msg_box_win.h"
#include "ui/msg_layout.h"
#include "win/files_win.h"
#include "win/ini_registry_win.h"
#include "win/private_folder_win.h"
#include "win/scoped_handle_win.h"
#include "win/system_info_win.h"
#include "win/text_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

struct SetupFolders {
  std::optional<std::string> setup_folder;
  bool setup_folder_made_here = false;  // made by this process, not taken over
  ScopedHandle setup_folder_held;       // from making it until removing it
  std::string alt_temp_base;
  std::optional<std::string> alt_temp_folder;
  bool own_package_spans = false;
} g_folders;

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
  if (WriteStringToFile(probe + "\\~aa.tmp", "aa") && FileExists(probe + "\\~aa.tmp"))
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

ShortcutRemoval ShortcutsToRemove(const SetupRunRequest& request) {
  ShortcutRemoval r;
  if (!request.agent_update || !request.is_agent) return r;
  if (request.info_file.empty() || request.state_file.empty()) return r;
  if (ReadIniString(request.info_file, "NewSetup", "RemoveStartUpShortcut", "0") == "1")
    r.startup_link = ReadIniString(request.state_file, "UnInstall", "StartUpLink", "");
  if (ReadIniString(request.info_file, "NewSetup", "RemoveCheckForNewUpdateShortcut", "0") == "1")
    r.check_link = ReadIniString(request.state_file, "UnInstall", "CheckforNewUpdateLink", "");
  return r;
}

// Only a shortcut is removed: the state file could name any file, and the run has administrator
// rights.
void RemoveShortcut(const std::string& link) {
  if (link.empty() || !EndsWithStr(".lnk", link, true)) {
    if (!link.empty()) ViewerWriteLine(" ==== not a shortcut, not removed: ", link);
    return;
  }
  if (FileExists(link)) DeleteFileA(link.c_str());
}

// The unpacker's host for a setup run: the running program's own file is read through the handle
// held since start (its checksum, its payload, the agent copy and its date), every other
// volume by name.
class SetupUnpackHost final : public WinUnpackHost {
 public:
  using WinUnpackHost::WinUnpackHost;
  std::unique_ptr<UnpackSource> OpenVolume(const std::string& path) override {
    return IsOwnFilePath(path) ? OpenPackageReader(path) : WinUnpackHost::OpenVolume(path);
  }
  void CopyFileDate(const std::string& from, const std::string& to) override {
    if (!IsOwnFilePath(from)) return WinUnpackHost::CopyFileDate(from, to);
    FILETIME time;
    if (!OwnFileWriteTime(&time)) return;
    const ScopedHandle file(CreateFileA(to.c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) SetFileTime(file.get(), nullptr, nullptr, &time);
  }
};

}  // namespace

void SetOwnPackageSpans(bool spans) { g_folders.own_package_spans = spans; }

std::string GetSetupFolder() {
  if (!g_folders.setup_folder) {
    g_folders.setup_folder = NewSetupFolder(g_folders.own_package_spans);
    g_folders.setup_folder_made_here = !g_folders.setup_folder->empty() &&
                                       !SameTrimmedText(*g_folders.setup_folder, ExeDir(false));
    if (g_folders.setup_folder_made_here)
      g_folders.setup_folder_held = HoldFolder(*g_folders.setup_folder);
  }
  return *g_folders.setup_folder;
}

void RemoveOwnSetupFolder() {
  g_folders.setup_folder_held.reset();
  if (g_folders.setup_folder && g_folders.setup_folder_made_here)
    DeleteFolderTree(*g_folders.setup_folder, false);
  g_folders.setup_folder.reset();
  g_folders.setup_folder_made_here = false;
}

void DeleteSetupFolder() {
  g_folders.setup_folder_held.reset();
  DeleteFolderTree(GetSetupFolder(), false);
}

bool ChooseTempDrive() {
  if (!g_folders.alt_temp_base.empty()) return true;
  std::array<double, 3> free_bytes{};
  for (std::size_t i = 0; i < kTempDriveLetters.size(); ++i)
    free_bytes[i] = MeasureTempDrive(kTempDriveLetters[i]);
  const std::string root = SetupFolderRoot();
  const char letter = ChooseTempDriveLetter(root.empty() ? 'C' : root[0], free_bytes);
  if (letter != 0) {
    const std::string base = AltTempBaseFor(letter, false);
    // A "TEMP" that is a link could lead anywhere: that drive is not used.
    if (!IsLinkPath(base)) g_folders.alt_temp_base = AltTempBaseFor(letter, DirExists(base));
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
  return RequiredSpace(package, folder) < DiskFreeBytes(folder) && DirExists(folder);
}

bool ConfirmTempSpace(const std::string& folder, const TGFileInfo& package) {
  TempSpaceTexts texts;
  texts.confirm =
      package.GetLangText("s2", "Velkor will extract files to your Temp Drive (<DRIVE>)<P>");
  texts.short_text =
      package.GetLangText("s3", "Limited Free Space on your Temp Drive! (<DRIVE>)<P>");
  texts.required = package.GetLangText(
      "s4", "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>");
  texts.available = package.GetLangText(
      "s5", "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>");
  texts.question = package.GetLangText("s6", "<P>Continue with Setup?<P>");
  const std::string text =
      TempSpaceQuestion(folder, RequiredSpace(package, folder), DiskFreeBytes(folder),
                        package.ConfirmTempDrive(), texts);
  if (text.empty()) return true;
  return ConfirmBox(0, text, package.GetLangText("Confirm", "Confirm"), 0, package.LangCharset(),
                    package.GetLangText("BtnText", kMsgDefaultButtons));
}

bool IsForcePrompt() {
  return ReadRegString("HKEY_CURRENT_USER\\Software\\Mirelund\\Velkor\\SpanDisk", "ForcePrompt",
                       "0", false) == "1";
}

void ProgramStartErrorBox(const TGFileInfo& package, const std::string& program, DWORD error) {
  ErrorBox(0, ProgramStartErrorText(program, SystemErrorText(error), error),
           package.GetLangText("Error", "Error"), package.LangCharset(),
           package.GetLangText("BtnText", kMsgDefaultButtons));
}

// 64 bits from the system's random source for the run token.
std::uint64_t RunSecret() {
  std::uint32_t high = 0, low = 0;
  if (!SystemRandomWord(&high) || !SystemRandomWord(&low))
    ViewerWriteLine(GetCurrentProcessId(), " the system's random source failed");
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

SetupOutcome LaunchEngine(SetupDisplay& display, const TGFileInfo& package,
                          const SetupRunRequest& request, const std::string& folder,
                          const std::string& main_entry) {
  SetupOutcome outcome;
  EngineLineInput in;
  in.folder = folder;
  in.main_entry = main_entry;
  in.switches = request.switches;
  in.token = RunToken(GetCurrentThreadId(), RunSecret());
  outcome.token = in.token;
  in.own_exe = request.own_exe;
  in.is_agent = request.is_agent;
  const std::string line = EngineCommandLine(in);
  ViewerWriteLine(GetCurrentProcessId(), " ==== WinExec(Engine.exe) >>", line, "<<");

  const ShortcutRemoval shortcuts = ShortcutsToRemove(request);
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
    engine =
        StartWrittenProgram(program, line, request.foreground ? SW_SHOW : SW_HIDE, &start_error);
  }
  display.Show(false);
  if (!engine.valid()) {
    // No setup ran, so nothing will take the token back. The user hears why, and the caller of
    // the setup file sees the system's error code instead of a success.
    if (added) GlobalDeleteAtom(added);
    ProgramStartErrorBox(package, program, start_error);
    outcome.exit_code = start_error;
    return outcome;
  }
  WaitPumping(1000);
  WaitForProcessExit(engine.get());
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(engine.get(), &exit_code)) exit_code = 0;
  outcome.exit_code = exit_code;

  WaitWhileWindowExists(EngineDialogClass(in.token).c_str(), nullptr);
  WaitPumping(1000);
  const ATOM atom = GlobalFindAtomA(atom_name.c_str());
  outcome.completed = atom == 0;
  if (atom) GlobalDeleteAtom(atom);
  if (outcome.completed) {
    RemoveShortcut(shortcuts.startup_link);
    RemoveShortcut(shortcuts.check_link);
  }
  return outcome;
}

SetupOutcome RunSetup(SetupDisplay& display, const SetupRunRequest& request) {
  SetupOutcome outcome;
  std::string folder = request.folder;
  const bool foreground = request.foreground;
  const TGFileInfo package = ReadPackageDescriptor(request.package_file);
  if (package.ShowActivityBar()) display.ShowActivityBar();
  display.SetStatusText(package.GetLangText("s1", "Extracting Files..."), package.LangFontName(),
                        package.LangFontSize(), package.LangCharset());
  if (folder.empty()) return outcome;  // no folder of our own could be made: nothing is unpacked
  if (!CheckDestinationSpace(folder, package) && ChooseTempDrive()) {
    const std::string alt = GetAltTempFolder();
    if (!alt.empty()) folder = alt;
  }
  ViewerWriteLine("========= ForegroundOp=", foreground ? "TRUE" : "FALSE", " ==========");
  if (!foreground || ConfirmTempSpace(folder, package)) {
    UnpackOptions options;
    options.disk_prompt =
        package.GetLangText("s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue");
    options.prompt_caption = package.GetLangText("Attention", "Attention");
    options.buttons = package.GetLangText("BtnText", kMsgDefaultButtons);
    options.charset = static_cast<uint8_t>(package.LangCharset());
    options.force_prompt = IsForcePrompt();
    // The folder is held from before unpacking until the engine has ended: nobody can rename it
    // away and put another in its place, so the engine that starts is the one unpacked here.
    const ScopedHandle held = HoldFolder(folder);
    if (!held.valid()) {
      DWORD error = GetLastError();
      if (error == 0) error = ERROR_ACCESS_DENIED;
      ProgramStartErrorBox(package, folder, error);
      outcome.exit_code = error;
      RemoveAltTempFolder();
      return outcome;
    }
    if (foreground) display.Show(true);
    WaitPumping(1000, 1);
    SetupUnpackHost host(display);
    const UnpackResult unpacked =
        UnpackPackage(host, request.package_file, folder, request.agent_name, options);
    WaitPumping(1000);
    // Only a complete, sound unpacking starts the engine: a checksum failure, a block that does
    // not inflate, a refused file name or a file that could not be saved all end here. The
    // folder's path is checked against the held folder itself before anything is started by it.
    if (!unpacked.main_entry.empty() && unpacked.checksum_ok) {
      if (IsHeldFolder(held.get(), folder)) {
        outcome = LaunchEngine(display, package, request, folder, unpacked.main_entry);
      } else {
        ViewerWriteLine(" ==== the setup folder is not the one unpacked into: ", folder, " is ",
                        HeldPath(held.get()));
        ProgramStartErrorBox(package, EngineProgramPath(folder, unpacked.main_entry),
                             ERROR_ACCESS_DENIED);
        outcome.exit_code = ERROR_ACCESS_DENIED;
      }
    }
    if (!unpacked.checksum_ok)
      ErrorBox(0,
               package.GetLangText(
                   "s7", "Bad CRC!<P>This indicates that your setup file might be corrupted..."),
               package.GetLangText("Error", "Error"), options.charset, options.buttons);
  }
  RemoveAltTempFolder();
  return outcome;
}

}  // namespace velkor
