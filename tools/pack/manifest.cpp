/*
 * Reads a packaging manifest in INI form and turns it into a PackagePlan. LoadManifest runs the
 * stages in a fixed order: parse the text, apply the overrides, expand ${NAME} in the values, then
 * let a PlanBuilder consume the sections one by one and finish with the checks that need the whole
 * document. The stages share one IniDocument, whose line numbers travel along so that a late error
 * can still point at its manifest line. Most stages return an error text, where an empty string
 * means success, and the first error stops the work.
 */
#include "manifest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "code_page.h"
#include "pending_files.h"
#include "publish.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// The names accepted after "LANGUAGE " in a section header. LanguageSection refuses a name outside
// this list, so a new language has to be added here before a manifest can use it.
const char* const kLanguageNames[] = {"AFRIKAANS",
                                      "ALBANIAN",
                                      "ARABIC",
                                      "BASQUE",
                                      "BELARUSIAN",
                                      "BULGARIAN",
                                      "CATALAN",
                                      "CHINESE",
                                      "CROATIAN",
                                      "CZECH",
                                      "DANISH",
                                      "DUTCH",
                                      "ENGLISH",
                                      "ESTONIAN",
                                      "FAEROESE",
                                      "FARSI",
                                      "FINNISH",
                                      "FRENCH",
                                      "GERMAN",
                                      "GREEK",
                                      "HEBREW",
                                      "HUNGARIAN",
                                      "ICELANDIC",
                                      "INDONESIAN",
                                      "ITALIAN",
                                      "JAPANESE",
                                      "KOREAN",
                                      "LATVIAN",
                                      "LITHUANIAN",
                                      "NORWEGIAN",
                                      "POLISH",
                                      "PORTUGUESE",
                                      "ROMANIAN",
                                      "RUSSIAN",
                                      "SERBIAN",
                                      "SLOVAK",
                                      "SLOVENIAN",
                                      "SPANISH",
                                      "SWEDISH",
                                      "THAI",
                                      "TURKISH",
                                      "UKRAINIAN",
                                      "VIETNAMESE",
                                      "CHINESE(SIMPLIFIED)",
                                      "CHINESE(TRADITIONAL)",
                                      "DUTCH(FLEMISH)",
                                      "DUTCH(STANDARD)",
                                      "PORTUGUESE(PORTUGAL)",
                                      "PORTUGUESE(BRAZIL)",
                                      "SERBIAN(LATIN)",
                                      "SERBIAN(CYRILIC)"};

// The keys accepted in a language section. The list goes from s8 to s10, so a key s9 is refused as
// unknown.
const char* const kLanguageKeys[] = {"s0",      "s1",      "s2",        "s3",      "s4",
                                     "s5",      "s6",      "s7",        "s8",      "s10",
                                     "s11",     "s12",     "Attention", "Confirm", "Error",
                                     "BtnText", "Charset", "FontSize",  "FontName"};

// The gate for [Package]: PackageSection refuses a key that is not listed. Listing alone gives a
// key no effect, because PackageKey returns success for a listed key that none of its tables or
// branches handles. A new key therefore needs an entry here and one there.
const char* const kPackageKeys[] = {"Output",
                                    "Stub",
                                    "Arch",
                                    "Folder",
                                    "Engine",
                                    "EngineArgs",
                                    "Msi",
                                    "MsiEngine",
                                    "CompressionLevel",
                                    "BlockSize",
                                    "VolumeSize",
                                    "Span",
                                    "ConfirmTempDrive",
                                    "ShowActivityBar",
                                    "TraceLog",
                                    "HasAgent",
                                    "InfoUrl",
                                    "InfoFileName",
                                    "AgentExeName",
                                    "PackageToken",
                                    "RunHidden",
                                    "PublicKey",
                                    "Version",
                                    "CodePage"};

const char* const kInternetKeys[] = {"SetupToken", "SetupUrl", "SetupFileName", "AlwaysDownload"};

// The trailing blank is part of the prefix: [LANGUAGE GERMAN] is a language section, while a bare
// [LANGUAGE] ends up as an unknown section.
constexpr std::string_view kLanguagePrefix = "LANGUAGE ";

// The array size is deduced from the argument, so the lists above can grow without a count to keep
// in step.
template <size_t N>
bool InList(const char* const (&list)[N], const std::string& key) {
  return std::any_of(std::begin(list), std::end(list),
                     [&](const char* k) { return SameName(k, key); });
}

std::string At(const std::string& source, int line) {
  return line > 0 ? source + ":" + std::to_string(line) + ": " : source + ": ";
}

// An empty text counts as false, so "Span=" switches the flag off instead of failing. On an
// unknown word `value` keeps what it had, and the caller words the error.
bool ParseBool(const std::string& text, bool& value) {
  const std::string t = UpperAscii(text);
  if (t == "1" || t == "TRUE" || t == "YES") return (value = true), true;
  if (t == "0" || t == "FALSE" || t == "NO" || t.empty()) return (value = false), true;
  return false;
}

// The manifest's words for what the strict reading refuses.
std::string OddityText(const velkor::IniOddity& o) {
  using Kind = velkor::IniOddity::Kind;
  // Without a default label a compiler can warn when a new Kind has no text here. The texts carry
  // no place; ParseIni puts the source and line in front.
  switch (o.kind) {
    case Kind::kNone:
      return "";
    case Kind::kUnclosedSection:
      return "section line without ']'";
    case Kind::kEmptySectionName:
      return "empty section name";
    case Kind::kSectionTwice:
      return "section [" + o.name + "] given twice";
    case Kind::kNotAnEntry:
      return "expected key=value, found '" + o.text + "'";
    case Kind::kEntryOutsideSection:
      return "key outside a section";
    case Kind::kEmptyKey:
      return "empty key";
    case Kind::kKeyTwice:
      return "key " + o.name + " given twice in [" + o.section + "]";
  }
  // Reached only by a value that matches none of the cases above; the function still has to return
  // something then.
  return "";
}

}  // namespace

// The name is trimmed here because it is what remains of a section header after the prefix, while
// keys are compared as they come.
bool IsKnownLanguageName(const std::string& name) { return InList(kLanguageNames, Trim(name)); }
bool IsKnownLanguageKey(const std::string& key) { return InList(kLanguageKeys, key); }

// Reads a decimal number with an optional K, M or G suffix in powers of 1024: "1M" gives 1 *
// 1048576. Signs, fractions and a blank before the suffix are refused. `value` is written only on
// success, so a caller's default survives a bad text.
bool ParseSize(const std::string& text, uint64_t& value) {
  std::string t = Trim(text);
  uint64_t mult = 1;
  if (!t.empty()) {
    switch (t.back()) {
      case 'k':
      case 'K':
        mult = 1ull << 10;
        break;
      case 'm':
      case 'M':
        mult = 1ull << 20;
        break;
      case 'g':
      case 'G':
        mult = 1ull << 30;
        break;
      default:
        break;
    }
    // A multiplier other than 1 means that a suffix was seen. A lone "K" leaves an empty text,
    // which the next check refuses.
    if (mult != 1) t.pop_back();
  }
  // Twelve digits always fit in 64 bits, so std::stoull below can neither overflow nor meet a
  // character it would throw on.
  if (t.empty() || t.size() > 12 ||
      !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const uint64_t number = std::stoull(t);
  // Dividing first avoids testing a product that has already wrapped. For G the limit is
  // 17179869183: that number passes and 17179869184G is refused.
  if (number > UINT64_MAX / mult) return false;
  value = number * mult;
  return true;
}

// Fills `doc` from the text and returns the message for the first oddity, with its place in
// `source`, or an empty string.
std::string ParseIni(const std::string& text, const std::string& source, IniDocument& doc) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";  // written by some editors
  std::string_view body = text;
  // Left in place, the mark would become part of the first line and hide a section header there.
  if (body.substr(0, kUtf8Mark.size()) == kUtf8Mark) body.remove_prefix(kUtf8Mark.size());
  const velkor::IniOddity oddity = velkor::ParseIniText(body, doc);
  if (oddity.kind == velkor::IniOddity::Kind::kNone) return "";
  return At(source, oddity.line) + OddityText(oddity);
}

// Sets one value from an assignment of the form Section/Key=Value, creating the section or key
// when it does not exist. Replacing the value in place keeps one entry per key.
std::string ApplyOverride(const std::string& assignment, IniDocument& doc) {
  const size_t slash = assignment.find('/');
  // The '=' is searched only after the first slash, so the value may hold further slashes and
  // equal signs. In "Package/Output=out/a.exe" the slash is at 7 and the '=' at 14, which gives
  // the key "Output" and the value "out/a.exe".
  const size_t eq = assignment.find('=', slash == std::string::npos ? 0 : slash);
  if (slash == std::string::npos || eq == std::string::npos || slash == 0 || eq == slash + 1)
    return "override '" + assignment + "' is not of the form Section/Key=Value";
  const std::string section = Trim(assignment.substr(0, slash));
  const std::string key = Trim(assignment.substr(slash + 1, eq - slash - 1));
  const std::string value = Trim(assignment.substr(eq + 1));
  IniSection* s = velkor::FindIniSection(doc, section);
  if (!s) {
    doc.sections.push_back({section, 0, {}});
    s = &doc.sections.back();
  }
  for (auto& e : s->entries)
    if (SameName(e.key, key)) {
      e.value = value;
      // The value no longer comes from the manifest's line, so an error about it must not point
      // there.
      e.line = 0;
      return "";
    }
  s->entries.push_back({key, value, 0});
  return "";
}

namespace {

// [Package] keys that are flags or texts of the plan as they stand.
struct FlagKey {
  // Must also stand in kPackageKeys, otherwise PackageSection refuses the key before this table is
  // consulted.
  const char* key;
  bool PackagePlan::*member;
};
// Each row ties a key to the plan's member through a member pointer, so PackageKey needs one loop
// for all flags instead of a branch for each.
const FlagKey kPackageFlags[] = {
    {"Span", &PackagePlan::span},
    {"ConfirmTempDrive", &PackagePlan::confirm_temp_drive},
    {"ShowActivityBar", &PackagePlan::show_activity_bar},
    {"TraceLog", &PackagePlan::trace_log},
    {"HasAgent", &PackagePlan::has_agent},
    {"RunHidden", &PackagePlan::run_hidden},
};
struct TextKey {
  const char* key;
  std::string PackagePlan::*member;
};
// These values are stored without a check or a path lookup. Engine, InfoFileName and AgentExeName
// are listed again in kPackageNames, because Finish later converts them to the package's code
// page.
const TextKey kPackageTexts[] = {
    {"Engine", &PackagePlan::engine},
    {"EngineArgs", &PackagePlan::engine_args},
    {"InfoUrl", &PackagePlan::info_url},
    {"InfoFileName", &PackagePlan::info_file_name},
    {"AgentExeName", &PackagePlan::agent_exe_name},
    {"PackageToken", &PackagePlan::package_token},
};

// [Package] keys that name a file the stub creates.
const TextKey kPackageNames[] = {
    {"Engine", &PackagePlan::engine},
    {"AgentExeName", &PackagePlan::agent_exe_name},
    {"InfoFileName", &PackagePlan::info_file_name},
};

// Turns the sections of a manifest, one at a time, into a package plan.
class PlanBuilder {
 public:
  // Only references are kept, so the source, the base directory and the plan must outlive the
  // builder. The plan should arrive with no files: file_lines_ starts empty and is indexed in step
  // with plan_.files.
  PlanBuilder(const std::string& source, const fs::path& base_dir, PackagePlan& plan)
      : source_(source), base_dir_(base_dir), plan_(plan) {}

  // Dispatches on the upper-case name, but error texts show the name as the manifest wrote it.
  // Sections may come in any order, since whatever depends on more than one of them waits for
  // Finish.
  std::string Section(const IniSection& section) {
    const std::string upper = UpperAscii(section.name);
    if (upper == "PACKAGE") return PackageSection(section);
    if (upper == "FILES") return FilesSection(section);
    if (upper == "INTERNET") return InternetSection(section);
    if (upper == "UPDATE") return UpdateSection(section);
    if (upper.rfind(kLanguagePrefix, 0) == 0) return LanguageSection(section);
    return At(source_, section.line) + "unknown section [" + section.name + "]";
  }

  // The files of every Folder key, then the checks of the whole plan.
  std::string Finish(const fs::path& default_stub_x86, const fs::path& default_stub_x64) {
    // A present but empty [Package] passes here and fails at the check for Output instead.
    if (!have_package_) return source_ + ": no [Package] section";
    // Folders are expanded before ConvertNames so that the files found in them get their names
    // converted too. Waiting until now also places them after the entries of [Files], wherever
    // [Package] stands in the manifest.
    for (const auto& [folder, line] : folders_)
      if (auto e = AddFolder(folder, line); !e.empty()) return e;
    if (auto e = ConvertNames(); !e.empty()) return e;
    if (plan_.output.empty()) return source_ + ": no Output given";
    if (!plan_.msi.empty() && !plan_.engine.empty())
      return source_ + ": Msi and Engine exclude each other (velkor-msi is the engine of an MSI)";
    if (plan_.msi.empty() && plan_.engine.empty())
      return source_ + ": no Engine given (the file that the stub starts)";
    // An explicit Stub wins, and then Arch has no influence on the choice. This cannot be settled
    // while [Package] is being read, because Arch may follow Stub.
    plan_.stub = !stub_.empty() ? stub_ : arch_ == "x64" ? default_stub_x64 : default_stub_x86;
    // velkor-msi is built beside the stub, for the same processor.
    if (!plan_.msi.empty() && plan_.msi_engine.empty())
      plan_.msi_engine = plan_.stub.parent_path() / "velkor-msi.exe";
    return "";
  }

 private:
  // Relative paths count from base_dir_, which LoadManifest sets to the manifest's own folder, so
  // the result does not depend on where the tool is started.
  fs::path Resolve(const std::string& p) const {
    return fs::path(p).is_absolute() ? fs::path(p) : (base_dir_ / p).lexically_normal();
  }
  // Keeps an empty value empty instead of turning it into the base directory. The empty checks in
  // Finish rely on that: an override "Package/Msi=" takes the MSI away and lets Engine be used.
  fs::path ResolveOrNone(const std::string& p) const { return p.empty() ? fs::path() : Resolve(p); }

  // The package's code page: CodePage= when given, else the one all its languages share, else
  // 1252.
  int CodePage() const {
    // Needs the complete list of languages, so it is valid only after the last section was read. A
    // 0 from CodePageOfLanguages selects the default.
    if (code_page_) return code_page_;
    std::vector<std::string> names;
    for (const LanguageEntry& l : plan_.languages) names.push_back(l.name);
    const int shared = CodePageOfLanguages(names);
    return shared ? shared : kDefaultCodePage;
  }

  // Every name the stub creates a file from, converted from the manifest's UTF-8 to the
  // package's code page; the first one that does not convert is reported at its line.
  std::string ConvertNames() {
    // The result goes into the plan, while code_page_ stays 0 when the key was not given; the
    // error text below uses that difference to choose its hint.
    plan_.code_page = CodePage();
    auto convert = [&](std::string& name, int line, const std::string& key) {
      std::string converted;
      std::string why = NameToCodePage(name, plan_.code_page, &converted);
      if (why.empty()) {
        name = std::move(converted);
        return why;
      }
      // Another code page cannot repair broken UTF-8, so the hint about CodePage is added only for
      // the other failures.
      if (why.rfind("invalid UTF-8", 0) != 0)
        why += code_page_ ? " (CodePage=" + std::to_string(code_page_) + ")"
                          : " (the package's code page; CodePage= in [Package] sets another)";
      return At(source_, line) + key + why;
    };
    // file_lines_[i] is the line of plan_.files[i]; both vectors have to grow together for this
    // index to hold.
    for (size_t i = 0; i < plan_.files.size(); ++i)
      if (auto e = convert(plan_.files[i].name, file_lines_[i], ""); !e.empty()) return e;
    // For a key that was not given, key_lines_ yields 0 and the message carries no line number.
    for (const TextKey& t : kPackageNames)
      if (auto e =
              convert(plan_.*t.member, key_lines_[UpperAscii(t.key)], t.key + std::string(": "));
          !e.empty())
        return e;
    if (plan_.internet_info)
      if (auto e = convert(plan_.internet_info->setup_file_name, key_lines_["SETUPFILENAME"],
                           "SetupFileName: ");
          !e.empty())
        return e;
    return "";
  }

  // Checks each key against the list, notes its line for the later name conversion, and leaves the
  // value to PackageKey.
  std::string PackageSection(const IniSection& section) {
    have_package_ = true;
    for (const IniEntry& e : section.entries) {
      if (!InList(kPackageKeys, e.key))
        return At(source_, e.line) + "unknown key " + e.key + " in [Package]";
      key_lines_[UpperAscii(e.key)] = e.line;
      if (auto error = PackageKey(e, At(source_, e.line) + e.key + ": "); !error.empty())
        return error;
    }
    return "";
  }

  // Tries the flag table, then the text table, then the keys that need their own handling. `where`
  // already holds place and key, so a message only adds what was expected.
  std::string PackageKey(const IniEntry& e, const std::string& where) {
    for (const FlagKey& f : kPackageFlags)
      if (SameName(e.key, f.key))
        return ParseBool(e.value, plan_.*f.member)
                   ? std::string()
                   : where + "expected 0 or 1, found '" + e.value + "'";
    for (const TextKey& t : kPackageTexts)
      if (SameName(e.key, t.key)) {
        plan_.*t.member = e.value;
        return "";
      }
    if (SameName(e.key, "Output")) {
      plan_.output = Resolve(e.value);
    } else if (SameName(e.key, "Stub")) {
      stub_ = ResolveOrNone(e.value);
    } else if (SameName(e.key, "PublicKey")) {
      // Stub, PublicKey, Msi and MsiEngine may be left empty, which means the same as not giving
      // them.
      plan_.public_key = ResolveOrNone(e.value);
    } else if (SameName(e.key, "Msi")) {
      plan_.msi = ResolveOrNone(e.value);
    } else if (SameName(e.key, "MsiEngine")) {
      plan_.msi_engine = ResolveOrNone(e.value);
    } else if (SameName(e.key, "Folder")) {
      // Only noted here; Finish lists the folder, using the line for its errors.
      folders_.push_back({Resolve(e.value), e.line});
    } else if (SameName(e.key, "Arch")) {
      // An unknown word gives an empty arch_, which is refused at once, so Finish sees only "x86"
      // or "x64".
      arch_ = SameName(e.value, "x64") ? "x64" : SameName(e.value, "x86") ? "x86" : "";
      if (arch_.empty()) return where + "expected x86 or x64, found '" + e.value + "'";
    } else if (SameName(e.key, "CompressionLevel")) {
      uint64_t v;
      // `v` starts without a value, which is fine because the comparison runs only after ParseSize
      // succeeded and wrote it.
      if (!ParseSize(e.value, v) || v > 12)
        return where + "expected 0 to 12, found '" + e.value + "'";
      plan_.level = static_cast<int>(v);
    } else if (SameName(e.key, "BlockSize")) {
      // Zero is refused here, while VolumeSize below accepts it.
      if (!ParseSize(e.value, plan_.block_size) || plan_.block_size == 0)
        return where + "expected a size such as 1048576 or 1M, found '" + e.value + "'";
    } else if (SameName(e.key, "Version")) {
      uint64_t v = 0;
      if (e.value.empty()) {
        // An empty value removes the version, so an override can take back the one that the
        // manifest gives.
        plan_.product_version.reset();
      } else if (!ParseSize(e.value, v) || v == 0 || v > INT32_MAX ||
                 !std::all_of(e.value.begin(), e.value.end(),
                              [](char c) { return c >= '0' && c <= '9'; })) {
        return where + "expected a version from 1 to 2147483647, found '" + e.value + "'";
      } else {
        plan_.product_version = static_cast<int32_t>(v);
      }
    } else if (SameName(e.key, "CodePage")) {
      uint64_t v = 0;
      // The range is tested before the cast to int, so IsSupportedCodePage sees the number as
      // written and not a truncated one.
      if (!ParseSize(e.value, v) || v > INT32_MAX || !IsSupportedCodePage(int(v)) ||
          !std::all_of(e.value.begin(), e.value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return where + "expected one of " + SupportedCodePagesText() + ", found '" + e.value + "'";
      code_page_ = int(v);
    } else if (SameName(e.key, "VolumeSize")) {
      if (!ParseSize(e.value, plan_.volume_size))
        return where + "expected a size such as 1457664 or 650M, found '" + e.value + "'";
    }
    return "";
  }

  // The key is the file's name in the package and the value its source path. With an empty value
  // the key serves as both: "a.dll=" reads a.dll from the base directory.
  std::string FilesSection(const IniSection& section) {
    for (const IniEntry& e : section.entries) {
      if (auto why = CheckFileName(e.key); !why.empty()) return At(source_, e.line) + why;
      plan_.files.push_back({e.key, Resolve(e.value.empty() ? e.key : e.value), std::nullopt});
      file_lines_.push_back(e.line);
    }
    return "";
  }

  // Collects into a local copy and stores it only when every key was accepted. An empty section
  // still sets internet_info, so its presence alone counts.
  std::string InternetSection(const IniSection& section) {
    InternetInfoFields ii;
    for (const IniEntry& e : section.entries) {
      if (!InList(kInternetKeys, e.key))
        return At(source_, e.line) + "unknown key " + e.key + " in [Internet]";
      if (SameName(e.key, "SetupToken"))
        ii.setup_token = e.value;
      else if (SameName(e.key, "SetupUrl"))
        ii.setup_url = e.value;
      else if (SameName(e.key, "SetupFileName")) {
        ii.setup_file_name = e.value;
        // Kept for ConvertNames, which reports a name that does not convert. The map is shared
        // with [Package], which has no key of this name.
        key_lines_["SETUPFILENAME"] = e.line;
      } else if (SameName(e.key, "AlwaysDownload") && !ParseBool(e.value, ii.always_download))
        return At(source_, e.line) + "AlwaysDownload: expected 0 or 1, found '" + e.value + "'";
    }
    plan_.internet_info = ii;
    return "";
  }

  // Read by `velkor-pack publish`; a package is written without it, but a misspelt key is still
  // reported here, where the author sees it first.
  std::string UpdateSection(const IniSection& section) {
    // Nothing is stored in the plan; the loop only looks for unknown keys.
    for (const IniEntry& e : section.entries)
      if (!IsKnownUpdateKey(e.key))
        return At(source_, e.line) + "unknown key " + e.key + " in [Update]";
    return "";
  }

  std::string LanguageSection(const IniSection& section) {
    LanguageEntry lang;
    // Cutting by the prefix length works on the original name because Section matched the same
    // prefix on its upper-case form. The name is stored in upper case, so the plan holds one
    // spelling however the header was written.
    lang.name = UpperAscii(Trim(section.name.substr(kLanguagePrefix.size())));
    if (!IsKnownLanguageName(lang.name))
      return At(source_, section.line) + "unknown language '" + lang.name + "'";
    for (const IniEntry& e : section.entries) {
      if (!IsKnownLanguageKey(e.key))
        return At(source_, e.line) + "unknown key " + e.key + " in [" + section.name + "]";
      // The texts keep their manifest order and are not converted, unlike the file names handled
      // in ConvertNames.
      lang.texts.push_back({e.key, e.value});
    }
    plan_.languages.push_back(std::move(lang));
    return "";
  }

  // The files of a Folder key, by name; the stub creates no folders, so none may be there.
  std::string AddFolder(const fs::path& folder, int line) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
      return At(source_, line) + "Folder: no such folder: " + folder.string();
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.is_directory(ec))
        return At(source_, line) + "Folder: " + entry.path().string() +
               " is a folder; the stub creates no folders";
      if (entry.is_regular_file(ec)) found.push_back(entry.path());
    }
    if (ec) return At(source_, line) + "Folder: cannot list " + folder.string();
    // A directory listing has no guaranteed order; sorting makes the order of files in the plan
    // independent of the file system.
    std::sort(found.begin(), found.end());
    for (const auto& f : found) {
      plan_.files.push_back({f.filename().string(), f, std::nullopt});
      // All files of a folder share the line of its Folder key, the only place in the manifest
      // that an error can point to.
      file_lines_.push_back(line);
    }
    return "";
  }

  const std::string& source_;
  const fs::path& base_dir_;
  PackagePlan& plan_;
  // Set as soon as the section is seen, even when it holds no entries.
  bool have_package_ = false;
  // The processor assumed when Arch is not given; it picks one of the two default stubs.
  std::string arch_ = "x86";
  // Empty when Stub is not given or has no value; Finish then takes a default.
  fs::path stub_;
  // Each folder with the line of its key, waiting for Finish.
  std::vector<std::pair<fs::path, int>> folders_;
  int code_page_ = 0;                     // CodePage=; 0 when not given
  std::vector<int> file_lines_;           // the line of each of plan_.files
  std::map<std::string, int> key_lines_;  // the line of each key, by its upper-case name
};

}  // namespace

// Runs the builder over the sections in document order, then lets it finish. On an error the plan
// may already be partly filled, so the caller should use it only when the returned text is empty.
std::string BuildPackagePlan(const IniDocument& doc, const std::string& source,
                             const fs::path& base_dir, const fs::path& default_stub_x86,
                             const fs::path& default_stub_x64, PackagePlan& plan) {
  PlanBuilder builder(source, base_dir, plan);
  for (const IniSection& section : doc.sections)
    if (auto e = builder.Section(section); !e.empty()) return e;
  return builder.Finish(default_stub_x86, default_stub_x64);
}

// Takes NAME=VALUE, split at the first '=': "A=b=c" defines A as "b=c". The value may be empty and
// is not trimmed, and a repeated name replaces the earlier value.
std::string AddDefine(const std::string& assignment, Defines& defines) {
  const size_t eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq);
  const bool valid_name = !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
                          std::all_of(name.begin(), name.end(), [](char c) {
                            // Explicit ranges keep the test independent of the locale. They also
                            // keep '}' out of names, which ExpandValue treats as the end of one.
                            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                   (c >= '0' && c <= '9') || c == '_';
                          });
  if (eq == std::string::npos || !valid_name)
    return "--define '" + assignment + "' is not of the form NAME=VALUE";
  defines[name] = assignment.substr(eq + 1);
  return "";
}

namespace {

// One value with its ${NAME}s replaced into `out`; false with the name that is not defined in
// `missing`.
bool ExpandValue(const std::string& value, const Defines& defines, std::string& out,
                 std::string& missing) {
  // Scans once from left to right and never rescans what it inserted, so a replacement containing
  // ${X} stays as it is and cannot loop. With B defined as 2, "$${A}-${B}" becomes "${A}-2".
  for (size_t i = 0; i < value.size();) {
    if (value.compare(i, 3, "$${") == 0) {
      out += "${";
      i += 3;
      continue;
    }
    const size_t close =
        value.compare(i, 2, "${") == 0 ? value.find('}', i + 2) : std::string::npos;
    // Covers both an ordinary character and a "${" without a closing brace; either way one
    // character is copied and the scan goes on.
    if (close == std::string::npos) {
      out += value[i++];
      continue;
    }
    const std::string name = value.substr(i + 2, close - i - 2);
    // A define wins over an environment variable of the same name, and one with an empty value
    // still counts as defined.
    if (const auto d = defines.find(name); d != defines.end()) {
      out += d->second;
    } else if (const char* env = std::getenv(name.c_str()); env && !name.empty()) {
      out += env;
    } else {
      missing = name;
      return false;
    }
    i = close + 1;
  }
  return true;
}

}  // namespace

// Works on values only; section names and keys are left alone. An entry is replaced only after its
// whole value was expanded.
std::string ExpandValues(IniDocument& doc, const Defines& defines, const std::string& source) {
  for (IniSection& section : doc.sections)
    for (IniEntry& e : section.entries) {
      // The escape "$${" contains "${" as well, so this shortcut does not skip values that need
      // unescaping.
      if (e.value.find("${") == std::string::npos) continue;
      std::string expanded, missing;
      if (!ExpandValue(e.value, defines, expanded, missing))
        return At(source, e.line) + e.key + ": ${" + missing + "} is neither defined (--define " +
               missing + "=VALUE) nor in the environment";
      e.value = std::move(expanded);
    }
  return "";
}

std::string LoadManifest(const fs::path& path, const std::vector<std::string>& overrides,
                         const fs::path& default_stub_x86, const fs::path& default_stub_x64,
                         PackagePlan& plan, const Defines& defines) {
  std::string text;
  if (auto e = ReadInputFile(path, "manifest", &text); !e.empty()) return e;
  IniDocument doc;
  const std::string source = path.string();
  if (auto e = ParseIni(text, source, doc); !e.empty()) return e;
  // Overrides come before the expansion, so their values may use ${NAME} too, and a manifest value
  // that is overridden needs no definition for its names. A later override of the same key wins.
  for (const auto& o : overrides)
    if (auto e = ApplyOverride(o, doc); !e.empty()) return e;
  if (auto e = ExpandValues(doc, defines, source); !e.empty()) return e;
  // A bare file name has no parent path, so the current directory stands in for it.
  const fs::path base = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return BuildPackagePlan(doc, source, base, default_stub_x86, default_stub_x64, plan);
}

}  // namespace velkor::pack
