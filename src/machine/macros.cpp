/*
 * Expands angle-bracket macros in a text into folders, names, dates and settings of the target
 * machine. ExpandMacros runs its stages in a fixed order: named list, date, names, provider
 * values, folders, and last relative paths. Each stage works on the text the one before it left,
 * so a value may hold a macro of a later stage, but one of an earlier stage stays unexpanded. The
 * folder stage walks constant tables whose rows name a Value, which ValueOf turns into text
 * through a Context joining the machine, the settings and a folder cache.
 */
#include "machine/macros.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/bar_list.h"
#include "base/dates.h"
#include "base/text.h"

namespace velkor {

namespace {

// Remembers every folder answer for the length of one expansion: the folder rules ask for the
// Windows folder, the profile folders and the same shell folders many times over, and each
// answer is a system call (a library load for the shell functions). Keys carry a kind letter.
class CachedFolders final : public FolderSource {
 public:
  explicit CachedFolders(FolderSource& inner) : inner_(inner) {}

  // Each query looks its key up and, on a miss, asks `inner_` and stores the reply. An empty reply
  // is stored too, so a folder without an answer is not asked for again.
  std::string WindowsDirectory() override {
    if (const std::string* v = Find("W")) return *v;
    return Store("W", inner_.WindowsDirectory());
  }
  std::string SystemDirectory() override {
    if (const std::string* v = Find("S")) return *v;
    return Store("S", inner_.SystemDirectory());
  }
  std::string TempPath() override {
    if (const std::string* v = Find("T")) return *v;
    return Store("T", inner_.TempPath());
  }
  std::string RegisteredOwner() override {
    if (const std::string* v = Find("O")) return *v;
    return Store("O", inner_.RegisteredOwner());
  }
  std::string RegistryString(const std::string& key_path, const std::string& value) override {
    // The line feed keeps the two parts apart: without it the path "AB" with value "C" and the
    // path "A" with value "BC" would share the key "RABC".
    const std::string key = "R" + key_path + '\n' + value;
    if (const std::string* v = Find(key)) return *v;
    return Store(key, inner_.RegistryString(key_path, value));
  }
  std::string SpecialFolderPath(int csidl) override {
    // Number 26 is kept under "P26" here and under "F26" in FolderPath, because the two are
    // separate queries and must not share an entry.
    const std::string key = "P" + ZeroPad(csidl, 1);
    if (const std::string* v = Find(key)) return *v;
    return Store(key, inner_.SpecialFolderPath(csidl));
  }
  std::string FolderPath(int csidl) override {
    const std::string key = "F" + ZeroPad(csidl, 1);
    if (const std::string* v = Find(key)) return *v;
    return Store(key, inner_.FolderPath(csidl));
  }
  bool DirExists(const std::string& path) override {
    const std::string key = "D" + path;
    // A remembered "no" is a pointer to an empty string, which stays distinct from nullptr, the
    // sign of a path not asked about yet.
    if (const std::string* v = Find(key)) return !v->empty();
    return !Store(key, inner_.DirExists(path) ? "1" : "").empty();
  }

 private:
  const std::string* Find(const std::string& key) const {
    for (const auto& entry : answers_)
      if (entry.first == key) return &entry.second;
    return nullptr;
  }
  // The reference points into `answers_`, and the next Store may move the elements; callers copy
  // or test it at once. Duplicate keys are not checked for here, since callers have just missed in
  // Find.
  const std::string& Store(const std::string& key, std::string value) {
    answers_.emplace_back(key, std::move(value));
    return answers_.back().second;
  }

  FolderSource& inner_;
  std::vector<std::pair<std::string, std::string>> answers_;
};

// What the value of a macro is computed from.
struct Context {
  MacroMachine& machine;
  // Refers to the CachedFolders wrapper, not to machine.Folders() directly, so rules that share a
  // folder query pay for it once.
  FolderSource& folders;
  const MacroSettings& settings;
};

// Where the value of a macro comes from.
enum class Value : unsigned char {
  kLoggedUser,
  kOwner,
  kOrganization,
  kComputer,
  kDomain,
  kExitCode,
  kApplication,
  kCommon,
  kAuxiliary,
  kWindows,
  kSystem,
  kSystem16,
  kOrigin,
  kStartMenu,
  kProgramFiles,
  kCommonFiles,
  kFonts,
  kExe,
  kTemp,
  kService,
  kUser,
  kUserAppData,
  kUserLocalAppData,
  kMyDocuments,
  kUserStartMenu,
  kUserStartProgramMenu,
  kUserDesktop,
  kDocumentsAndSettings,
  kAllUsers,
  kAllUsersAppData,
  kAllUsersDocuments,
  kAllUsersStartMenu,
  kAllUsersStartProgramMenu,
  kAllUsersDesktop,
};

// Folder rules run against the cache in `c.folders`, while names, ExeDir and OriginDir go straight
// to the machine and are asked again for each row that needs them. Callers first test that the
// macro occurs, which avoids needless queries.
std::string ValueOf(Value value, Context& c) {
  FolderSource& f = c.folders;
  switch (value) {
    case Value::kLoggedUser:
      return c.machine.CurrentUserName();
    case Value::kOwner:
      return c.machine.RegisteredOwner();
    case Value::kOrganization:
      return c.machine.RegisteredOrganization();
    case Value::kComputer:
      return c.machine.ComputerName();
    case Value::kDomain:
      return c.machine.CurrentDomainName();
    case Value::kExitCode:
      return ZeroPad(c.settings.last_exit_code, 1);
    case Value::kApplication:
      return c.settings.application_folder;
    case Value::kCommon:
      return c.settings.common_folder;
    case Value::kAuxiliary:
      return c.settings.auxiliary_folder;
    case Value::kWindows:
      return GetWindowsDir(f, false);
    case Value::kSystem:
      return GetSystemDir(f, false);
    case Value::kSystem16:
      return GetSystem16Dir(f);
    case Value::kOrigin:
      return c.machine.OriginDir();
    case Value::kStartMenu:
      return GetStartMenuDir(f);
    case Value::kProgramFiles:
      return GetProgramFilesDir(f);
    case Value::kCommonFiles:
      return GetCommonFilesDir(f);
    case Value::kFonts:
      return GetFontDir(f);
    case Value::kExe:
      return c.machine.ExeDir();
    case Value::kTemp:
      return GetTempDir(f, false);
    case Value::kService:
      return "";  // has its own rule (ReplaceServiceDir)
    case Value::kUser:
      return GetUserDir(f, false);
    case Value::kUserAppData:
      return GetUserAppDataDir(f, false);
    case Value::kUserLocalAppData:
      return GetUserLocalAppDataDir(f, false);
    case Value::kMyDocuments:
      return GetMyDocumentsDir(f, false);
    case Value::kUserStartMenu:
      return GetUserStartMenuDir(f, false);
    case Value::kUserStartProgramMenu:
      return GetUserStartProgramMenuDir(f, false);
    case Value::kUserDesktop:
      return GetUserDesktopDir(f, false);
    case Value::kDocumentsAndSettings:
      return GetDocumentsAndSettingsDir(f, false);
    case Value::kAllUsers:
      return GetAllUsersDir(f, false);
    case Value::kAllUsersAppData:
      return GetAllUsersAppDataDir(f, false);
    case Value::kAllUsersDocuments:
      return GetAllUsersDocumentsDir(f, false);
    case Value::kAllUsersStartMenu:
      return GetAllUsersStartMenuDir(f, false);
    case Value::kAllUsersStartProgramMenu:
      return GetAllUsersStartProgramMenuDir(f, false);
    case Value::kAllUsersDesktop:
      return GetAllUsersDesktopDir(f, false);
  }
  // Reached only for a number outside the enumerators. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point out a Value added without a case.
  return "";
}

struct TextMacro {
  const char* macro;
  Value value;
};

struct FolderMacro {
  const char* macro;
  Value value;
  bool suffix;         // the caller's suffix follows the value (see ReplaceMacro)
  unsigned char take;  // only the first `take` characters of the value (drives, disks); 0: all
};

// Names replaced without the suffix rule.
constexpr TextMacro kNameMacros[] = {
    {"<LoggedUserName>", Value::kLoggedUser}, {"<UserName>", Value::kOwner},
    {"<CompanyName>", Value::kOrganization},  {"<ComputerName>", Value::kComputer},
    {"<CurrentDomainName>", Value::kDomain},  {"<LastExecutableExitCode>", Value::kExitCode},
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
    {"<Application Folder>", Value::kApplication, true, 0},
    {"<Common Folder>", Value::kCommon, true, 0},
    {"<Auxiliary Folder>", Value::kAuxiliary, true, 0},
    {"<Windows Directory>", Value::kWindows, true, 0},
    {"<System Directory>", Value::kSystem, true, 0},
    {"<System16 Directory>", Value::kSystem16, true, 0},
};

// These rows run before kSystemFolders, so an application folder stored as "<ProgramFilesDir>\App"
// first takes the place of "<InstallDir>" and then has its own macro expanded.
constexpr FolderMacro kInstallFolders[] = {
    {"<InstallDir>", Value::kApplication, true, 0},
    {"<InstallCommonDir>", Value::kCommon, true, 0},
    {"<InstallAuxDir>", Value::kAuxiliary, true, 0},
};

constexpr const char kServiceDir[] = "<ServiceDir>";

// Rows apply from top to bottom. Drive rows keep three characters and disk rows two, neither with
// the suffix: for the Windows folder "C:\Windows", "<WinDrive>" gives "C:\" and "<WinDisk>" gives
// "C:".
constexpr FolderMacro kSystemFolders[] = {
    {"<WinDir>", Value::kWindows, true, 0},
    {"<WinSysDir>", Value::kSystem, true, 0},
    {"<WinSys32Dir>", Value::kSystem, true, 0},
    {"<WinSys16Dir>", Value::kSystem16, true, 0},
    {"<InstallDrive>", Value::kApplication, false, 3},
    {"<WinDrive>", Value::kWindows, false, 3},
    {"<WinSysDrive>", Value::kSystem, false, 3},
    {"<OriginDrive>", Value::kOrigin, false, 3},
    {"<InstallDisk>", Value::kApplication, false, 2},
    {"<WinDisk>", Value::kWindows, false, 2},
    {"<WinSysDisk>", Value::kSystem, false, 2},
    {"<OriginDisk>", Value::kOrigin, false, 2},
    {"<StartMenuDir>", Value::kStartMenu, true, 0},
    {"<ProgramFilesDir>", Value::kProgramFiles, true, 0},
    {"<CommonFilesDir>", Value::kCommonFiles, true, 0},
    {"<FontDir>", Value::kFonts, true, 0},
    {"<SrcDir>", Value::kExe, true, 0},
    {"<OriginDir>", Value::kOrigin, true, 0},
    {"<TempDir>", Value::kTemp, true, 0},
    {kServiceDir, Value::kService, true, 0},
    {"<UserDir>", Value::kUser, true, 0},
    {"<UserAppDataDir>", Value::kUserAppData, true, 0},
    {"<UserLocalAppDataDir>", Value::kUserLocalAppData, true, 0},
    {"<MyDocumentsDir>", Value::kMyDocuments, true, 0},
    {"<UserStartMenuDir>", Value::kUserStartMenu, true, 0},
    {"<UserStartProgramMenuDir>", Value::kUserStartProgramMenu, true, 0},
    {"<UserDesktopDir>", Value::kUserDesktop, true, 0},
    {"<DocumentsAndSettingsDir>", Value::kDocumentsAndSettings, true, 0},
    {"<AllUsersDir>", Value::kAllUsers, true, 0},
    {"<AllUsersAppDataDir>", Value::kAllUsersAppData, true, 0},
    {"<AllUsersDocumentsDir>", Value::kAllUsersDocuments, true, 0},
    {"<AllUsersStartMenuDir>", Value::kAllUsersStartMenu, true, 0},
    {"<AllUsersStartProgramMenuDir>", Value::kAllUsersStartProgramMenu, true, 0},
    {"<AllUsersDesktopDir>", Value::kAllUsersDesktop, true, 0},
};

// Names the same macros as kInstallFolders; one added there needs an entry here too, or it would
// still expand in a text that already took a named folder.
constexpr const char* kInstallMacros[] = {"<InstallDir>", "<InstallCommonDir>", "<InstallAuxDir>"};

// The date forms of "<Date=1>" to "<Date=7>" and "<Date=#>": "d" day, "m" month, "y" two-digit
// year, "Y" four-digit year, "H" "N" "S" time of day, "M" the month's name, "/" and ":" the
// regional separators; any other character stands for itself.
constexpr const char* kDateForms[] = {"d-m-y", "m-d-y", "y-m-d",      "d-m-Y",
                                      "m-d-Y", "Y-m-d", "Y-m-d H:N:S"};
constexpr const char kNamedMonthForm[] = "d/M/Y";

// Form letters are told apart by case: "m" is the month's number, "M" its name, and minutes use
// "N". For 5 March 2024 "d-m-y" gives "05-03-24", the dashes passing through the default branch.
std::string FormatDate(const char* form, const DateTimeParts& t, MacroMachine& machine) {
  std::string out;
  for (const char* p = form; *p != '\0'; ++p) {
    switch (*p) {
      case 'd':
        out += ZeroPad(t.day, 2);
        break;
      case 'm':
        out += ZeroPad(t.month, 2);
        break;
      case 'y':
        out += ZeroPad(t.year % 100, 2);
        break;
      case 'Y':
        out += ZeroPad(t.year, 4);
        break;
      case 'H':
        out += ZeroPad(t.hour, 2);
        break;
      case 'N':
        out += ZeroPad(t.minute, 2);
        break;
      case 'S':
        out += ZeroPad(t.second, 2);
        break;
      case 'M':
        out += machine.MonthName(t.month);
        break;
      case '/':
        out += machine.DateSeparator();
        break;
      case ':':
        out += machine.TimeSeparator();
        break;
      default:
        out += *p;
        break;
    }
  }
  return out;
}

// Unlike isalpha, this does not depend on the locale and is defined for negative char values;
// bytes above 127 count as non-letters.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string ProviderValue(const MacroSettings& settings, const char* key) {
  return settings.provider ? settings.provider(key) : std::string();
}

// ReplaceMacro of a table row; the value is asked for only when the macro occurs.
void ReplaceFolder(std::string& text, const FolderMacro& row, const std::string& suffix,
                   Context& context) {
  if (PosText(row.macro, text) == 0) return;
  std::string value = ValueOf(row.value, context);
  if (row.take != 0) value = value.substr(0, row.take);
  text = ReplaceMacro(text, row.macro, value, row.suffix ? suffix : "");
}

// "<ServiceDir>": this program's folder, unless a service program's folder makes the text name
// that program.
void ReplaceServiceDir(std::string& text, const std::string& suffix, Context& context) {
  if (PosText(kServiceDir, text) == 0) return;
  const std::string& services = context.settings.service_paths;
  if (services.size() > 2) {
    const int count = BarListCount(services);
    // The first service path that shows up whole in the result wins. For the item "C:\Svc\run.exe"
    // and no suffix, "<ServiceDir>\run.exe" becomes "C:\Svc\run.exe" and is taken, while
    // "<ServiceDir>\other.exe" matches nothing and falls through to this program's folder.
    for (int i = 0; i < count; ++i) {
      const std::string item = BarListItem(services, i, "");
      if (item.empty()) continue;
      const std::string candidate = ReplaceMacro(text, kServiceDir, OriginDirOf(item), suffix);
      // A suffix ending in a backslash can double the one that follows in the text and hide the
      // match, hence the collapsed copy. The text itself is kept uncollapsed; ExpandMacros
      // collapses it at the end.
      if (PosText(item, CollapseBackslashes(candidate, false)) != 0) {
        text = candidate;
        return;
      }
    }
  }
  text = ReplaceMacro(text, kServiceDir, context.machine.ExeDir(), suffix);
}

// Changes `text` in place. `checkpoint` must equal the text on entry, since a difference from it
// is what tells that a replacement has taken place.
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
    // Keeps two roots from running together: "<Windows Directory><InstallDir>\x" becomes
    // "C:\Windows\x" even when an application folder is set. "<InstallDrive>" and "<InstallDisk>"
    // are not cleared and still expand below.
    for (const char* macro : kInstallMacros) text = ReplaceText(text, macro, "");
  }
  text = ReplaceText(text, "<AbsoluteDir>", "");
  for (const FolderMacro& row : kInstallFolders) ReplaceFolder(text, row, suffix, context);
  // Removed a second time because an install folder inserted just above may carry this marker in
  // its own text.
  text = ReplaceText(text, "<AbsoluteDir>", "");
  for (const FolderMacro& row : kSystemFolders) {
    if (row.value == Value::kService)
      ReplaceServiceDir(text, suffix, context);
    else
      ReplaceFolder(text, row, suffix, context);
  }
}

}  // namespace

void SetInstallFolders(MacroSettings& settings, const std::string& application,
                       const std::string& common, const std::string& auxiliary) {
  settings.application_folder = application;
  settings.common_folder = common;
  settings.auxiliary_folder = auxiliary;
}

std::string ReplaceMacro(const std::string& text, const std::string& macro,
                         const std::string& value, const std::string& suffix) {
  const std::size_t pos = PosText(macro, text);
  if (pos == 0) return text;
  // PosText counts from 1, with 0 for no match, so pos - 1 is the macro's index and `after` that
  // of the character behind it: "<WinDir>\a" has pos 1 and after 8.
  const std::size_t after = pos - 1 + macro.size();
  bool keep_suffix = after < text.size() && text[after] != ' ';
  if (keep_suffix) {
    // In "|<TempDir>|" the bar opens and closes the text and follows the macro, so the value is a
    // whole list item and gets no suffix. In "|<TempDir>\a|" a backslash follows and the suffix
    // stays.
    const char c = text.front();
    if (c == text.back() && text[after] == c && c != '<' && !IsAsciiLetter(c)) keep_suffix = false;
  }
  return ReplaceText(text, macro, keep_suffix ? value + suffix : value);
}

std::string ExpandDateMacro(const std::string& text, MacroMachine& machine) {
  const std::size_t pos = PosText("<Date=", text);
  if (pos == 0 || PosTextFrom(">", text, pos) == 0) return text;
  // The prefix "<Date=" has 6 characters, so in "<Date=4>" the code is at index 6. In "<Date=>"
  // the closing bracket stands there, which is no valid code, and the text comes back unchanged.
  const std::size_t code_at = pos - 1 + 6;
  if (code_at >= text.size()) return text;
  const char code = text[code_at];
  if (code != '#' && (code < '0' || code > '7')) return text;

  const double now = machine.Now();
  std::string value;
  if (code == '0') {
    constexpr double kFirstOf2000 = 36526.0;
    // The absolute value makes days before 2000 positive too, and trunc drops the time of day:
    // 36527.75 and 36524.5 both give 1.
    const double days = std::trunc(std::fabs(now - kFirstOf2000));
    // A clock beyond any calendar (or NaN) gives 0 rather than an undefined conversion.
    value = ZeroPad(days < 1e15 ? static_cast<std::int64_t>(days) : 0, 1);
  } else {
    // Codes "1" to "7" map to indexes 0 to 6; "0" went to the branch above and the earlier check
    // refused higher codes, so the index stays inside the table.
    value = FormatDate(code == '#' ? kNamedMonthForm : kDateForms[code - '1'], DecodeDateTime(now),
                       machine);
  }
  // "<Date=", the code and the closing character.
  std::string out = text;
  out.replace(pos - 1, 8, value);
  return out;
}

std::string ExpandRelativePaths(const std::string& text, MacroMachine& machine) {
  const auto relative = [](const std::string& s) {
    return s.find("\\..") != std::string::npos || s.find("..\\") != std::string::npos;
  };
  if (!relative(text)) return text;
  const auto resolve = [&machine](const std::string& path) {
    std::string full = machine.FullPath(path);
    return full.empty() ? path : full;
  };
  // The text is not empty here, as `relative` fails for an empty one, so text[0] is valid. A list
  // without items is resolved as a single path.
  const int count = (text[0] == ',' || text[0] == '|') ? BarListCount(text) : 0;
  if (count == 0) return resolve(text);
  std::string list = text;
  for (int i = 0; i < count; ++i) {
    // Read from `list`, not `text`, because earlier replacements may already have changed the
    // separators; the index refers to the same state that BarListSetItem then writes to.
    const std::string item = BarListItem(list, i, "");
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
    // The segment doubles as the default answer, so a name missing from the list is replaced by
    // itself.
    const std::string answer = BarListValue(named_list, segment, segment);
    out.replace(open, segment.size(), answer);
    // Goes on behind the inserted value, so that value is not looked up again. With "|<A>=<A>x|"
    // the text "<A>" becomes "<A>x" and the loop ends; searching from `open` again would never
    // finish.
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
    if (named_lookup) work = LookupNamedMacros(work, settings.named_list);
    if (PosText("<Date=", work) != 0) work = ExpandDateMacro(work, machine);
    // Folder answers are remembered for this expansion only.
    CachedFolders folders(machine.Folders());
    Context context{machine, folders, settings};
    for (const TextMacro& row : kNameMacros) {
      if (PosText(row.macro, work) != 0)
        work = ReplaceText(work, row.macro, ValueOf(row.value, context));
    }
    for (const auto& [macro, key] : kProviderMacros) {
      if (PosText(macro, work) != 0) work = ReplaceText(work, macro, ProviderValue(settings, key));
    }
    result = work;
    if (folder_macros) {
      const std::string checkpoint = work;
      ExpandFolderMacros(work, checkpoint, suffix, context);
      // Collapses only when the folder stage changed something: "C:\App\" put before "\a.exe" ends
      // as "C:\App\a.exe", while a text without folder macros keeps its doubled backslashes.
      if (work != checkpoint) result = CollapseBackslashes(work, false);
    }
  }
  // Comes last because ".." needs the real folders: "<WinDir>\..\x" must become "C:\Windows\..\x"
  // before it can resolve to "C:\x".
  if (relative_paths) result = ExpandRelativePaths(result, machine);
  return result;
}

}  // namespace velkor
