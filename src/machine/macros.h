#pragma once
// Path and text macros: texts written by the package builder name folders and facts of the target
// machine in angle brackets ("<ProgramFilesDir>\App\app.exe", "<UserDesktopDir>"), so that one
// text fits every machine. Macros match without regard to case and every occurrence is replaced.
//
// The rules are here; the machine's folders, names and clock come through MacroMachine, which the
// Windows side implements (machine/macros_win.h). An expansion asks the machine only for what
// the text names, each value at most once.
#include <cstdint>
#include <string>

#include "machine/special_folders.h"

namespace velkor {

// What an expansion asks of the machine. No call fails: "" stands for "no answer".
class MacroMachine {
 public:
  // The folder queries (see machine/special_folders.h).
  virtual FolderSource& Folders() = 0;
  // User and machine names.
  virtual std::string CurrentUserName() = 0;
  virtual std::string RegisteredOwner() = 0;
  virtual std::string RegisteredOrganization() = 0;
  virtual std::string ComputerName() = 0;
  virtual std::string CurrentDomainName() = 0;
  // The local date and time as a date-time value (days since 30 December 1899).
  virtual double Now() = 0;
  // The user's regional date and time separators.
  virtual std::string DateSeparator() = 0;
  virtual std::string TimeSeparator() = 0;
  // The full name of month 1..12 in the user's language.
  virtual std::string MonthName(int month) = 0;
  // The full path of `path`, relative to the current folder, "." and ".." resolved; "" when the
  // system cannot resolve it.
  virtual std::string FullPath(const std::string& path) = 0;
  // This program's folder, and the folder of the setup file the user started, both without
  // trailing backslash.
  virtual std::string ExeDir() = 0;
  virtual std::string OriginDir() = 0;

 protected:
  ~MacroMachine() = default;
};

// Gives the value of a provider key ("UserName", "ProgramVersion", ...).
using MacroValueProvider = std::string (*)(const std::string& key);

// The values an expansion takes from the running program rather than the machine.
struct MacroSettings {
  // "<Application Folder>" / "<InstallDir>", "<Common Folder>" / "<InstallCommonDir>",
  // "<Auxiliary Folder>" / "<InstallAuxDir>"; stored unchanged.
  std::string application_folder;
  std::string common_folder;
  std::string auxiliary_folder;
  // Named bar list ("|<Name>=Value|...") for the named lookup.
  std::string named_list;
  // The provider macros' source; without one they give "".
  MacroValueProvider provider = nullptr;
  // "<LastExecutableExitCode>".
  std::int64_t last_exit_code = 0;
  // Bar list of service program paths for "<ServiceDir>".
  std::string service_paths;
};

// Stores the three installation folders unchanged (no slash handling).
void SetInstallFolders(MacroSettings& settings, const std::string& application,
                       const std::string& common, const std::string& auxiliary);

// Replaces every occurrence of `macro` (without regard to case) by `value` followed by `suffix`.
// The suffix is dropped when, at the first occurrence, the macro ends the text, a blank follows
// it, or the text begins and ends with one character c (not "<" and not a letter: a list
// separator or a quote) that also follows the macro. The decision holds for every occurrence.
std::string ReplaceMacro(const std::string& text, const std::string& macro,
                         const std::string& value, const std::string& suffix);

// Replaces the first "<Date=c>" (when a ">" follows) by the local date in form c: "#"
// dd/month/yyyy with the regional separator and the month's name, "0" whole days since 1 January
// 2000, "1" dd-mm-yy, "2" mm-dd-yy, "3" yy-mm-dd, "4" dd-mm-yyyy, "5" mm-dd-yyyy, "6" yyyy-mm-dd,
// "7" yyyy-mm-dd hh:nn:ss with the regional time separator. Any other code leaves the text.
std::string ExpandDateMacro(const std::string& text, MacroMachine& machine);

// Resolves "..": a text that begins with "," or "|" is a list, each item holding "\.." or "..\"
// is replaced by its full path (a ","-list comes back "|"-separated); any other text is replaced
// as a whole. A path the machine cannot resolve stays as it is. Texts without ".." are unchanged.
std::string ExpandRelativePaths(const std::string& text, MacroMachine& machine);

// Replaces each "<...>" segment that `named_list` names (the brackets part of the name) by its
// value; other segments stay.
std::string LookupNamedMacros(const std::string& text, const std::string& named_list);

// Expands the macros of `text`. `suffix` follows folder values (see ReplaceMacro); the named
// lookup, the folder macros and the relative paths are each applied when asked for. A text
// without "<" is not looked at except for relative paths, and the machine is not asked.
std::string ExpandMacros(const std::string& text, const std::string& suffix, bool relative_paths,
                         bool folder_macros, bool named_lookup, const MacroSettings& settings,
                         MacroMachine& machine);

}  // namespace velkor
