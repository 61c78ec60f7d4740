// velkor-msi: installs the Windows Installer package its setup package carries (see
// msi_engine.h and docs/engine.md). Started by the stub from the setup folder; everything it
// opens or starts is in that folder, except msiexec, which it takes by its full path from the
// system folder.
#include <windows.h>

#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "engines/msi/msi_engine.h"
#include "machine/macros_win.h"
#include "package/signature_win.h"
#include "process/program_start_win.h"
#include "setup/setup_run.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/switches_win.h"
#include "win/system_library_win.h"
#include "win/text_win.h"
#include "win/trace_win.h"

namespace velkor {
namespace {

std::string MsiexecPath() {
  const std::string system = SystemFolder();
  return system.empty() ? "" : system + "\\msiexec.exe";
}

void Trace(const std::string& text) { ViewerWriteLine("velkor-msi: ", text); }

// The MSI, opened for reading with nobody allowed to change it until msiexec has read it, and
// checked against the digest the package names.
ScopedHandle OpenCheckedMsi(const std::string& path, const MsiEngineOptions& options) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    Trace("refused: no " + path);
    return file;
  }
  if (options.msi_sha256.empty()) return file;
  const char* why = "";
  if (!FileMatchesDigest(file.get(), "sha256:" + options.msi_sha256, &why)) {
    Trace("refused: " + path + " is not the package's MSI (" + why + ")");
    return ScopedHandle();
  }
  return file;
}

// Runs msiexec and returns its exit code; a failed start gives Windows Installer's general
// failure.
DWORD RunMsiexec(const std::string& setup_folder, const MsiEngineOptions& options,
                 const std::string& log) {
  const std::string msiexec = MsiexecPath();
  const std::string line = MsiexecCommandLine(msiexec, setup_folder, options, log);
  Trace(line);
  ScopedHandle process = RunProgram(msiexec, line, options.hidden ? SW_HIDE : SW_SHOWNORMAL);
  if (!process.valid()) {
    Trace("msiexec did not start");
    return ERROR_INSTALL_FAILURE;
  }
  WaitForProcessExit(process.get());
  DWORD code = ERROR_INSTALL_FAILURE;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// The setup-state file at the first installation: the package's template when it carries one,
// with the installed version and the product folder; an update run leaves it to the agent.
bool WriteStateFile(const std::string& setup_folder, const MsiEngineOptions& o) {
  if (o.state.empty() || o.update) return true;
  const std::string path = o.target + "\\" + o.state;
  const std::string source = setup_folder + "\\" + o.state;
  if (FileExists(source) && !CopyFileA(source.c_str(), path.c_str(), FALSE)) return false;
  if (!o.version.empty() && !WritePrivateProfileStringA("OriginalSetup", "VersionOriginal",
                                                        o.version.c_str(), path.c_str()))
    return false;
  return WritePrivateProfileStringA("Directories", "TargetDir", o.target.c_str(), path.c_str());
}

// The agent copy beside the product, started at every logon of the user who installed: a value
// of the user's Run key (one value to remove at uninstall, no shell object needed).
bool InstallAgent(const std::string& setup_folder, const MsiEngineOptions& o) {
  if (o.agent.empty()) return true;
  const std::string agent = o.target + "\\" + o.agent;
  if (!CopyFileA((setup_folder + "\\" + o.agent).c_str(), agent.c_str(), FALSE)) return false;
  HKEY opened = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return false;
  const ScopedRegKey key(opened);
  const std::string command = "\"" + agent + "\"";
  return RegSetValueExA(key.get(), o.product.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(command.c_str()),
                        static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
}

// A failed installation's log outlives the setup folder, which the stub deletes.
void KeepLog(const std::string& log, const MsiEngineOptions& o) {
  const std::string kept =
      TempFolder() + "velkor-msi-" + (o.product.empty() ? "setup" : o.product) + ".log";
  if (CopyFileA(log.c_str(), kept.c_str(), FALSE)) Trace("the installer's log: " + kept);
}

DWORD Install() {
  MsiEngineOptions options = ReadMsiEngineOptions(GetCommandTail());
  // The product folder may name this machine's folders: "<ProgramFilesDir>\Tool".
  options.target = RemoveTrailingSlash(ExpandMacros(options.target, "\\", true, true, false));
  const std::string problem = MsiEngineOptionsProblem(options);
  if (!problem.empty()) {
    Trace("refused: " + problem);
    return kMsiPackageRefused;
  }
  const std::string setup_folder = ExeDir(false);
  const ScopedHandle msi = OpenCheckedMsi(setup_folder + "\\" + options.msi, options);
  if (!msi.valid()) return kMsiPackageRefused;

  const std::string log = setup_folder + "\\velkor-msi.log";
  const DWORD code = RunMsiexec(setup_folder, options, log);
  Trace("msiexec ended with " + std::to_string(code) + "; its log: " + log);
  if (!MsiInstallCompleted(code)) {
    KeepLog(log, options);
    return code;
  }
  if (!WriteStateFile(setup_folder, options) || !InstallAgent(setup_folder, options)) {
    Trace("the agent or its setup-state file could not be put in " + options.target);
    return ERROR_INSTALL_FAILURE;
  }
  // Installed: the atom goes, and the stub counts the run as completed.
  GlobalDeleteAtom(GlobalFindAtomA(RunAtomName(options.token).c_str()));
  return code;
}

}  // namespace
}  // namespace velkor

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  velkor::RestrictLibrarySearch();
  velkor::InitDebugOutputs();
  return static_cast<int>(velkor::Install());
}
