#pragma once
// velkor-msi: the setup engine for packages that carry a Windows Installer package. The stub
// unpacks the package and starts velkor-msi from the setup folder; velkor-msi checks the MSI
// against the digest the package names, installs it with the system's msiexec, and on success
// puts the agent, its setup-state file and its start at logon in place (docs/engine.md). These
// are its decisions apart from the calls to Windows.
#include <cstdint>
#include <string>

namespace velkor {

// What the package's engine arguments and the stub's switches ask of velkor-msi.
struct MsiEngineOptions {
  std::string msi;         // /msi=: file name of the MSI in the setup folder
  std::string msi_sha256;  // /msisha256=: its digest, 64 hexadecimal digits ("" = not pinned)
  std::string properties;  // /properties="A=1 B=2": the author's properties for msiexec
  std::string target;      // /target=: the product folder, passed on as INSTALLDIR
  std::string agent;       // /agent=: file name of the agent copy the stub wrote
  std::string state;       // /state=: file name of the setup-state file (its template may be
                           // among the package's files)
  std::string product;     // /product=: the name of the logon start's registry value
  std::string version;     // /version=: VersionOriginal at the first installation
  std::string token;       // /TH_ID=: the run token
  bool hidden = false;     // /hide: no user interface
  bool update = false;     // /AutoUpdateProg: an update run started by the agent
};

// The options from the command tail (the command line without the program's own path).
MsiEngineOptions ReadMsiEngineOptions(const std::string& tail);

// "" when the options can be carried out, else what is wrong, for the trace and the exit.
std::string MsiEngineOptionsProblem(const MsiEngineOptions& options);

// A plain file name: not empty, no folder separators or drive colon, not "." or "..". Everything
// velkor-msi opens or starts from the setup folder must be one.
bool IsPlainFileName(const std::string& name);

// The msiexec command line: `msiexec` (its full path) installing `setup_folder`\msi, basic user
// interface or none when hidden, a verbose log at `log_path`, no restart of its own (the user
// is told through the exit code), INSTALLDIR when a target is given, then the author's
// properties.
std::string MsiexecCommandLine(const std::string& msiexec, const std::string& setup_folder,
                               const MsiEngineOptions& options, const std::string& log_path);

// Windows Installer's exit codes that mean the product is installed: success, and success with
// a restart still to come (3010). The user's cancel (1602) and every failure are not.
bool MsiInstallCompleted(std::uint32_t exit_code);

// The exit code for a package velkor-msi refuses before msiexec runs (the MSI is missing, not
// the one the package names, or the options are wrong): Windows Installer's "package invalid".
inline constexpr std::uint32_t kMsiPackageRefused = 1620;

}  // namespace velkor
