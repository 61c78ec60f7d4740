/*
 * Expands the angle-bracket macros of a text into names, dates, provider values and folders.
 * ExpandMacros runs the stages in a fixed order: the caller's named list, one date, names,
 * provider values, folders and, last, relative paths. The stages rewrite one string, so a value
 * put in by one stage may hold a macro that a later stage expands. Table rows pair a macro with a
 * function that computes its value from the Context. Positions from PosText count from 1, with 0
 * for not found, hence the "- 1" wherever one becomes a string index.
 */
#include "support/macros.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "support/bar_list.h"
#include "support/sysinfo.h"
#include "support/text.h"

namespace velkor {

namespace {

// Remembers every folder answer for the length of one expansion: the folder rules ask for the
// Windows folder, the profile folders and the same shell folders many times over, and each
// answer is a system call (a library load for the shell functions).
class CachedFolders final : public FolderSource {
 public:
  explicit CachedFolders(FolderSource& inner) : inner_(inner) {}

  std::string WindowsDirectory() override {
    if (!windows_) windows_ = inner_.WindowsDirectory();
    return *windows_;
  }
  std::string SystemDirectory() override {
    if (!system_) system_ = inner_.SystemDirectory();
    return *system_;
  }
  std::string TempPath() override {
    if (!temp_) temp_ = inner_.TempPath();
    return *temp_;
  }
  std::string RegisteredOwner() override {
    if (!owner_) owner_ = inner_.RegisteredOwner();
    return *owner_;
  }
  std::string RegistryString(const std::string& key_path, const std::string& value) override {
    // The line feed keeps the two parts apart: without it, path "a" with value "bc" and path "ab"
    // with value "c" would share one key.
    const std::string key = key_path + '\n' + value;
    for (const auto& [k, v] : registry_)
      if (k == key) return v;
    registry_.emplace_back(key, inner_.RegistryString(key_path, value));
    // Returned by value, so a later emplace_back that moves the list's storage leaves no caller
    // with a dangling string.
    return registry_.back().second;
  }
  std::string SpecialFolderPath(int csidl) override {
    for (const auto& [k, v] : special_)
      if (k == csidl) return v;
    special_.emplace_back(csidl, inner_.SpecialFolderPath(csidl));
    return special_.back().second;
  }
  std::string FolderPath(int csidl) override {
    for (const auto& [k, v] : shell_)
      if (k == csidl) return v;
    shell_.emplace_back(csidl, inner_.FolderPath(csidl));
    return shell_.back().second;
  }
  bool DirExists(const std::string& path) override {
    for (const auto& [k, v] : exists_)
      if (k == path) return v;
    exists_.emplace_back(path, inner_.DirExists(path));
    return exists_.back().second;
  }

 private:
  // Borrowed: the wrapped source must outlive this object, which ExpandMacros keeps on its own
  // stack.
  FolderSource& inner_;
  // An unset optional means "not asked yet", so an empty answer is remembered too and not asked
  // for again.
  std::optional<std::string> windows_, system_, temp_, owner_;
  std::vector<std::pair<std::string, std::string>> registry_;
  // Two lists although both are keyed by the csidl: SpecialFolderPath and FolderPath are separate
  // questions, and one must not answer for the other.
  std::vector<std::pair<int, std::string>> special_, shell_;
  std::vector<std::pair<std::string, bool>> exists_;
};

// What the value of a macro is computed from.
struct Context {
  // All three are borrowed for the one ExpandMacros call that builds the Context. There, folders
  // is the caching wrapper, so the table functions should use it and not machine.Folders().
  MacroMachine& machine;
  FolderSource& folders;
  const MacroSettings& settings;
};

using ValueFn = std::string (*)(Context&);

struct TextMacro {
  const char* macro;
  ValueFn value;
};

struct FolderMacro {
  const char* macro;
  ValueFn value;
  bool suffix;  // the caller's suffix follows the value (see ReplaceMacro)
};

// Without a provider the answer is empty, so its macros vanish from the text instead of staying in
// it.
std::string ProviderValue(const MacroSettings& settings, const char* key) {
  return settings.provider ? settings.provider(key) : std::string();
}

// Names replaced without the suffix rule.
constexpr TextMacro kNameMacros[] = {
    {"<LoggedUserName>", [](Context& c) { return c.machine.CurrentUserName(); }},
    {"<UserName>", [](Context& c) { return c.machine.RegisteredOwner(); }},
    {"<CompanyName>", [](Context& c) { return c.machine.RegisteredOrganization(); }},
    {"<ComputerName>", [](Context& c) { return c.machine.ComputerName(); }},
    {"<CurrentDomainName>", [](Context& c) { return c.machine.CurrentDomainName(); }},
    {"<LastExecutableExitCode>",
     [](Context& c) { return std::to_string(c.settings.last_exit_code); }},
};

// Macros whose value the provider gives for a key.
constexpr std::pair<const char*, const char*> kProviderMacros[] = {
    {"<EnteredUserName>", "UserName"},
    {"<EnteredCompanyName>", "CompanyName"},
    {"<EnteredSerialNum>", "SerialNum"},
    {"<EnteredStartProgramMenu>", "EnteredStartProgramMenu"},
    {"<VendorCompanyName>", "VendorCompanyName"},
    {"<ProjectName>", "ProjectName"},
    {"<ProgramDescriptiveName>", "ProgramDescriptiveName"},
    {"<ProgramVersion>", "ProgramVersion"},
    {"<SelectedLanguage>", "SelectedLanguage"},
};

// The named folders; replacing any of them first turns the "Install" macros below into nothing.
constexpr FolderMacro kNamedFolders[] = {
    {"<Application Folder>", [](Context& c) { return c.settings.application_folder; }, true},
    {"<Common Folder>", [](Context& c) { return c.settings.common_folder; }, true},
    {"<Auxiliary Folder>", [](Context& c) { return c.settings.auxiliary_folder; }, true},
    {"<Windows Directory>", [](Context& c) { return GetWindowsDir(c.folders, false); }, true},
    {"<System Directory>", [](Context& c) { return GetSystemDir(c.folders, false); }, true},
    {"<System16 Directory>", [](Context& c) { return GetSystem16Dir(c.folders); }, true},
};

// Kept as bare names because ExpandFolderMacros deletes these without computing a value. A macro
// added to kInstallFolders belongs here too, or it would survive beside a named folder.
constexpr const char* kInstallMacros[] = {"<InstallDir>", "<InstallCommonDir>", "<InstallAuxDir>"};

constexpr FolderMacro kInstallFolders[] = {
    {"<InstallDir>", [](Context& c) { return c.settings.application_folder; }, true},
    {"<InstallCommonDir>", [](Context& c) { return c.settings.common_folder; }, true},
    {"<InstallAuxDir>", [](Context& c) { return c.settings.auxiliary_folder; }, true},
};

// Shared by the table row and ReplaceServiceDir, so that both mean the same text.
constexpr const char kServiceDir[] = "<ServiceDir>";

// The system's folders; the row with no value is "<ServiceDir>", which has its own rule.
constexpr FolderMacro kSystemFolders[] = {
    {"<WinDir>", [](Context& c) { return GetWindowsDir(c.folders, false); }, true},
    {"<WinSysDir>", [](Context& c) { return GetSystemDir(c.folders, false); }, true},
    {"<WinSys32Dir>", [](Context& c) { return GetSystemDir(c.folders, false); }, true},
    {"<WinSys16Dir>", [](Context& c) { return GetSystem16Dir(c.folders); }, true},
    {"<InstallDrive>", [](Context& c) { return c.settings.application_folder.substr(0, 3); },
     false},
    {"<WinDrive>", [](Context& c) { return GetWindowsDir(c.folders, false).substr(0, 3); }, false},
    {"<WinSysDrive>", [](Context& c) { return GetSystemDir(c.folders, false).substr(0, 3); },
     false},
    {"<OriginDrive>", [](Context& c) { return c.machine.OriginDir().substr(0, 3); }, false},
    {"<InstallDisk>", [](Context& c) { return c.settings.application_folder.substr(0, 2); }, false},
    {"<WinDisk>", [](Context& c) { return GetWindowsDir(c.folders, false).substr(0, 2); }, false},
    {"<WinSysDisk>", [](Context& c) { return GetSystemDir(c.folders, false).substr(0, 2); }, false},
    {"<OriginDisk>", [](Context& c) { return c.machine.OriginDir().substr(0, 2); }, false},
    {"<StartMenuDir>", [](Context& c) { return GetStartMenuDir(c.folders); }, true},
    {"<ProgramFilesDir>", [](Context& c) { return GetProgramFilesDir(c.folders); }, true},
    {"<CommonFilesDir>", [](Context& c) { return GetCommonFilesDir(c.folders); }, true},
    {"<FontDir>", [](Context& c) { return GetFontDir(c.folders); }, true},
    {"<SrcDir>", [](Context& c) { return c.machine.ExeDir(); }, true},
    {"<OriginDir>", [](Context& c) { return c.machine.OriginDir(); }, true},
    {"<TempDir>", [](Context& c) { return GetTempDir(c.folders, false); }, true},
    {kServiceDir, nullptr, true},
    {"<UserDir>", [](Context& c) { return GetUserDir(c.folders, false); }, true},
    {"<UserAppDataDir>", [](Context& c) { return GetUserAppDataDir(c.folders, false); }, true},
    {"<UserLocalAppDataDir>", [](Context& c) { return GetUserLocalAppDataDir(c.folders, false); },
     true},
    {"<MyDocumentsDir>", [](Context& c) { return GetMyDocumentsDir(c.folders, false); }, true},
    {"<UserStartMenuDir>", [](Context& c) { return GetUserStartMenuDir(c.folders, false); }, true},
    {"<UserStartProgramMenuDir>",
     [](Context& c) { return GetUserStartProgramMenuDir(c.folders, false); }, true},
    {"<UserDesktopDir>", [](Context& c) { return GetUserDesktopDir(c.folders, false); }, true},
    {"<DocumentsAndSettingsDir>",
     [](Context& c) { return GetDocumentsAndSettingsDir(c.folders, false); }, true},
    {"<AllUsersDir>", [](Context& c) { return GetAllUsersDir(c.folders, false); }, true},
    {"<AllUsersAppDataDir>", [](Context& c) { return GetAllUsersAppDataDir(c.folders, false); },
     true},
    {"<AllUsersDocumentsDir>", [](Context& c) { return GetAllUsersDocumentsDir(c.folders, false); },
     true},
    {"<AllUsersStartMenuDir>", [](Context& c) { return GetAllUsersStartMenuDir(c.folders, false); },
     true},
    {"<AllUsersStartProgramMenuDir>",
     [](Context& c) { return GetAllUsersStartProgramMenuDir(c.folders, false); }, true},
    {"<AllUsersDesktopDir>", [](Context& c) { return GetAllUsersDesktopDir(c.folders, false); },
     true},
};

// Plain ASCII whatever the locale. ReplaceMacro uses it to tell a quote or list separator around a
// text from an ordinary letter.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Replaces a macro without the suffix rule; the value is asked for only when the macro occurs.
void ReplaceName(std::string& text, const char* macro, ValueFn value, Context& context) {
  if (PosText(macro, text) != 0) text = ReplaceText(text, macro, value(context));
}

// ReplaceMacro of a table row; the value is asked for only when the macro occurs.
void ReplaceFolder(std::string& text, const FolderMacro& row, const std::string& suffix,
                   Context& context) {
  if (PosText(row.macro, text) != 0)
    text = ReplaceMacro(text, row.macro, row.value(context), row.suffix ? suffix : "");
}

// "<ServiceDir>": this program's folder, unless a service program's folder makes the text name
// that program.
void ReplaceServiceDir(std::string& text, const std::string& suffix, Context& context) {
  // Leaves before any list work when the macro does not occur, as for the other folder macros.
  if (PosText(kServiceDir, text) == 0) return;
  const std::string& services = context.settings.service_paths;
  // Two characters or fewer cannot hold a program path between separators, so such a list counts
  // as empty.
  if (services.size() > 2) {
    const int count = BarListCount(services);
    for (int i = 0; i < count; ++i) {
      const std::string item = BarListItem(services, i, "");
      if (item.empty()) continue;
      // A trial replacement: it is accepted only if the resulting text contains the program's full
      // path. With "C:\Svc\run.exe" in the list and its folder put in, "<ServiceDir>\run.exe"
      // matches and "<ServiceDir>\other.exe" does not.
      const std::string candidate = ReplaceMacro(text, kServiceDir, OriginDirOf(item), suffix);
      if (PosText(item, CollapseBackslashes(candidate, false)) != 0) {
        // The first program that fits wins, so the order of the list matters. Doubled backslashes
        // were collapsed for the comparison only; ExpandMacros cleans the text itself at the end.
        text = candidate;
        return;
      }
    }
  }
  text = ReplaceMacro(text, kServiceDir, context.machine.ExeDir(), suffix);
}

// Changes text in place; checkpoint must be a copy of it as it was on entry, because the
// comparison below tells from it whether something has been replaced. The order of the steps
// decides the result.
void ExpandFolderMacros(std::string& text, const std::string& checkpoint, const std::string& suffix,
                        Context& context) {
  if (PosText("<UnInstallExePath>", text) != 0) {
    text = ReplaceMacro(text, "<UnInstallExePath>",
                        ProviderValue(context.settings, "UnInstallExePath"), "");
  }
  // No runtime-directory slot is configured: the macros only go away.
  if (PosText("<RunTimeDir_", text) != 0) {
    for (char slot = '1'; slot <= '8'; ++slot)
      text = ReplaceMacro(text, std::string("<RunTimeDir_") + slot + ">", "", suffix);
  }
  for (const FolderMacro& row : kNamedFolders) ReplaceFolder(text, row, suffix, context);
  // A text that already took a named folder uses no "Install" folder on top of it.
  if (text != checkpoint) {
    // In "<Application Folder><InstallDir>\a" the first macro has already supplied the folder, so
    // the second is deleted and the path is not put in twice. A change made by the steps above the
    // named folders counts as well.
    for (const char* macro : kInstallMacros) text = ReplaceText(text, macro, "");
  }
  // Removed before the Install folders go in, so that the suffix rule sees what really follows
  // them: in "<InstallDir><AbsoluteDir>" nothing does, and no suffix is added.
  text = ReplaceText(text, "<AbsoluteDir>", "");
  for (const FolderMacro& row : kInstallFolders) ReplaceFolder(text, row, suffix, context);
  // Removed once more, because a folder from the settings that was just put in may itself contain
  // it.
  text = ReplaceText(text, "<AbsoluteDir>", "");
  // Comes after the Install folders so that their values can use these macros: with
  // "<ProgramFilesDir>\App" as application folder, "<InstallDir>" is resolved in two steps. Within
  // the table, a value can use macros of later rows but not of earlier ones.
  for (const FolderMacro& row : kSystemFolders) {
    // The null function must not be called; the row only fixes the point in the order at which the
    // service folder is handled.
    if (row.value == nullptr)
      ReplaceServiceDir(text, suffix, context);
    else
      ReplaceFolder(text, row, suffix, context);
  }
}

std::string Two(int value) { return ZeroPad(value, 2); }

}  // namespace

// Stored as given, without checks. Macros inside a folder are left for ExpandFolderMacros to
// resolve when the folder is used.
void SetInstallFolders(MacroSettings& settings, const std::string& application,
                       const std::string& common, const std::string& auxiliary) {
  settings.application_folder = application;
  settings.common_folder = common;
  settings.auxiliary_folder = auxiliary;
}

// Looks at the first occurrence to decide whether the suffix goes with the value, then makes the
// replacement with that one choice. With value "C:\App" and suffix "\", "<InstallDir>a.txt"
// becomes "C:\App\a.txt", while "<InstallDir>" alone, or with a space behind it, gets no suffix.
std::string ReplaceMacro(const std::string& text, const std::string& macro,
                         const std::string& value, const std::string& suffix) {
  const std::size_t pos = PosText(macro, text);
  if (pos == 0) return text;
  // Index of the character behind the macro: "<WinDir>" at position 1 has 8 characters, so this is
  // 8. It equals the size of the text when the macro ends it.
  const std::size_t after = pos - 1 + macro.size();
  bool keep_suffix = after < text.size() && text[after] != ' ';
  if (keep_suffix) {
    // A text enclosed in one and the same character, with the macro right before the closing one,
    // counts as ending there: a quoted "<WinDir>" becomes a quoted "C:\Windows" with no suffix
    // before the quote. A "<" is the start of another macro and a letter is ordinary text, so both
    // keep the suffix. The text cannot be empty here, as the macro was found in it.
    const char c = text.front();
    if (c == text.back() && text[after] == c && c != '<' && !IsAsciiLetter(c)) keep_suffix = false;
  }
  return ReplaceText(text, macro, keep_suffix ? value + suffix : value);
}

// Handles the first date macro only and returns the text unchanged when there is no ">" behind it
// or the code is unknown.
std::string ExpandDateMacro(const std::string& text, MacroMachine& machine) {
  const std::size_t pos = PosText("<Date=", text);
  if (pos == 0 || PosTextFrom(">", text, pos) == 0) return text;
  // "<Date=" has 6 characters, so in "<Date=6>" with pos 1 the code is at index 6.
  const std::size_t code_at = pos - 1 + 6;
  if (code_at >= text.size()) return text;
  const char code = text[code_at];
  if (code != '#' && (code < '0' || code > '7')) return text;

  // Read once, so that all the parts belong to the same moment even around midnight.
  const double now = machine.Now();
  const DateTimeParts t = DecodeDateTime(now);
  // The remainder gives the two-digit year: 2007 becomes 7 and is padded to "07".
  const std::string dd = Two(t.day), mm = Two(t.month), yy = Two(t.year % 100);
  const std::string yyyy = ZeroPad(t.year, 4);
  std::string value;
  switch (code) {
    case '#': {
      const std::string sep = machine.DateSeparator();
      value = dd + sep + machine.MonthName(t.month) + sep + yyyy;
      break;
    }
    case '0': {
      constexpr double kFirstOf2000 = 36526.0;
      // Whole days between now and the constant, with the time of day cut off: 36527.5 gives "1".
      // The absolute value keeps earlier dates free of a minus sign, so 36524.0 gives "2".
      value = std::to_string(static_cast<std::int64_t>(std::trunc(std::fabs(now - kFirstOf2000))));
      break;
    }
    case '1':
      value = dd + "-" + mm + "-" + yy;
      break;
    case '2':
      value = mm + "-" + dd + "-" + yy;
      break;
    case '3':
      value = yy + "-" + mm + "-" + dd;
      break;
    case '4':
      value = dd + "-" + mm + "-" + yyyy;
      break;
    case '5':
      value = mm + "-" + dd + "-" + yyyy;
      break;
    case '6':
      value = yyyy + "-" + mm + "-" + dd;
      break;
    // Other codes were turned away above, so the default branch sees nothing but '7'.
    default: {  // '7'
      const std::string sep = machine.TimeSeparator();
      value = yyyy + "-" + mm + "-" + dd + " " + Two(t.hour) + sep + Two(t.minute) + sep +
              Two(t.second);
      break;
    }
  }
  // "<Date=", the code and the closing character.
  std::string out = text;
  out.replace(pos - 1, 8, value);
  return out;
}

// Resolves a single path or, item by item, a list of paths. A text with no parent-directory step
// comes back untouched, without a call to the machine.
std::string ExpandRelativePaths(const std::string& text, MacroMachine& machine) {
  const auto relative = [](const std::string& s) {
    return s.find("\\..") != std::string::npos || s.find("..\\") != std::string::npos;
  };
  if (!relative(text)) return text;
  const auto resolve = [&machine](const std::string& path) {
    // An empty answer counts as failure and keeps the path as it was, so a path is never lost.
    std::string full = machine.FullPath(path);
    return full.empty() ? path : full;
  };
  // A leading comma or bar marks a list. Reading text[0] is in order because a text that passed
  // the test above has at least three characters. A count of 0 falls back to treating the whole
  // text as one path.
  const int count = (text[0] == ',' || text[0] == '|') ? BarListCount(text) : 0;
  if (count == 0) return resolve(text);
  std::string list = text;
  for (int i = 0; i < count; ++i) {
    const std::string item = BarListItem(list, i, "");
    // Only items with a relative step are rewritten; in "|a\..\b|C:\c|" the second item stays as
    // it is.
    if (relative(item)) list = BarListSetItem(list, i, resolve(item));
  }
  return list;
}

std::string LookupNamedMacros(const std::string& text, const std::string& named_list) {
  if (named_list.size() <= 2) return text;  // no name can be in it
  std::string out = text;
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = out.find('<', from);
    if (open == std::string::npos) break;
    const std::size_t close = out.find('>', open + 1);
    if (close == std::string::npos) break;
    const std::string segment = out.substr(open, close - open + 1);
    // The segment is its own default, so a macro missing from the list stays in the text for the
    // later stages.
    const std::string answer = BarListValue(named_list, segment, segment);
    out.replace(open, segment.size(), answer);
    // Goes on behind the answer and does not search it again. Otherwise a list that maps "<A>" to
    // "<A>x" would keep the loop running for ever.
    from = open + answer.size();
  }
  return out;
}

std::string ExpandMacros(const std::string& text, const std::string& suffix, bool relative_paths,
                         bool folder_macros, bool named_lookup, const MacroSettings& settings,
                         MacroMachine& machine) {
  std::string result = text;
  if (text.find('<') != std::string::npos) {
    std::string work = text;
    // First, so that the caller's list takes precedence: an entry for "<UserName>" is used before
    // the built-in rule sees that macro.
    if (named_lookup) work = LookupNamedMacros(work, settings.named_list);
    if (PosText("<Date=", work) != 0) work = ExpandDateMacro(work, machine);
    // Folder answers are remembered for this expansion only.
    CachedFolders folders(machine.Folders());
    Context context{machine, folders, settings};
    for (const TextMacro& row : kNameMacros) ReplaceName(work, row.macro, row.value, context);
    for (const auto& [macro, key] : kProviderMacros) {
      if (PosText(macro, work) != 0) work = ReplaceText(work, macro, ProviderValue(settings, key));
    }
    // Keeps the result of the name stages in case the folder stage is switched off or finds
    // nothing to do.
    result = work;
    if (folder_macros) {
      const std::string checkpoint = work;
      ExpandFolderMacros(work, checkpoint, suffix, context);
      // Backslashes are collapsed only if a folder went in, so that a folder ending in one does
      // not leave "\\" behind it. Otherwise doubled backslashes in the text, such as those of a
      // network path, stay untouched.
      if (work != checkpoint) result = CollapseBackslashes(work, false);
    }
  }
  // Outside the macro block, since a text without any macro can still hold a relative path.
  if (relative_paths) result = ExpandRelativePaths(result, machine);
  return result;
}

}  // namespace velkor
