/*
 * Turns the [Update] section of an INI document and a finished setup file into the
 * update-information text the agent reads, optionally with an announcement. ReadUpdateChoices
 * parses entry by entry into an UpdateChoices and then checks the choices as a whole.
 * ComposeUpdateInfo inspects the setup file, holds it against those choices and fills a
 * PublishedUpdate; AddAnnouncement edits that text afterwards, so it needs a ComposeUpdateInfo
 * that succeeded. These three return an empty string on success, else one message. The last two
 * change their result only after their checks have passed, while a failed ReadUpdateChoices may
 * leave some choices already set.
 */
#include "publish.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "info_keys.h"
#include "package/file_info.h"
#include "package/token.h"
#include "package/update_info.h"
#include "package/update_info_keys.h"
#include "package_inspector.h"
#include "pending_files.h"
#include "update_checks.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

constexpr char kUpdateSection[] = "UPDATE";
// Read here and compared with the package's token in ComposeUpdateInfo, but not written to the
// published text.
constexpr char kExpectTokenKey[] = "ExpectToken";

// [Update] keys: the update-information file's own key names, and ExpectToken.
const char* const kUpdateKeys[] = {kKeyDownloadUrlUpdate,    kKeyNameOfUpdateFile,
                                   kKeyVersionNew,           kKeyStamp,
                                   kKeyValidVersions,        kKeyConfirmDownload,
                                   kKeyConfirmDownloadForce, kKeyConfirmInstall,
                                   kKeyConfirmInstallForce,  kKeyBackgroundUpdate,
                                   kKeyShutDownMethod,       kKeyRestartProcess,
                                   kKeyInformFinish,         kKeyRunningProcess,
                                   kKeyProgramName,          kKeyRemoveStartUpShortcut,
                                   kKeyRemoveCheckShortcut,  kExpectTokenKey};

// The [Update] keys that are flags, and where each goes.
struct FlagKey {
  const char* key;
  // Pointer to member, so one loop in ReadUpdateEntry can set whichever flag the key names.
  bool UpdateChoices::*member;
};
// A key must also stand in kUpdateKeys, because ReadUpdateEntry refuses unknown keys before it
// looks at this table.
const FlagKey kFlagKeys[] = {
    {kKeyConfirmDownload, &UpdateChoices::confirm_download},
    {kKeyConfirmDownloadForce, &UpdateChoices::confirm_download_force},
    {kKeyConfirmInstall, &UpdateChoices::confirm_install},
    {kKeyConfirmInstallForce, &UpdateChoices::confirm_install_force},
    {kKeyBackgroundUpdate, &UpdateChoices::background},
    {kKeyRestartProcess, &UpdateChoices::restart},
    {kKeyInformFinish, &UpdateChoices::inform_finish},
    {kKeyRemoveStartUpShortcut, &UpdateChoices::remove_startup_shortcut},
    {kKeyRemoveCheckShortcut, &UpdateChoices::remove_check_shortcut},
};

// 1 January 2024 00:00 UTC in Unix seconds.
constexpr std::int64_t kStampEpoch = 1704067200;

std::string At(const std::string& source, int line) {
  return line > 0 ? source + ":" + std::to_string(line) + ": " : source + ": ";
}

// An empty value counts as off. On unrecognised text `value` keeps what it had, and the caller
// reports the error.
bool ParseFlag(const std::string& text, bool& value) {
  const std::string t = UpperAscii(text);
  if (t == "1" || t == "TRUE" || t == "YES") return (value = true), true;
  if (t == "0" || t == "FALSE" || t == "NO" || t.empty()) return (value = false), true;
  return false;
}

// The empty test is needed because all_of is true for an empty range; through it ParseInt32
// refuses "" and a lone "-".
bool AllDigits(const std::string& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A signed decimal number within [lo, hi]; no blanks, no sign other than a leading "-".
bool ParseInt32(const std::string& text, std::int64_t lo, std::int64_t hi, std::int32_t& value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  // Ten digits hold every 32-bit value, and the largest ten-digit number, 9999999999, fits a
  // 64-bit integer, so stoll cannot throw for overflow. The range test below then does the real
  // limiting. Leading zeros count as digits: eleven characters such as "00000000007" are refused.
  if (!AllDigits(digits) || digits.size() > 10) return false;
  const std::int64_t v = (negative ? -1 : 1) * std::stoll(digits);
  if (v < lo || v > hi) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// "3,4,7": versions the agent matches textually against ",<installed>,", so every item must be
// the plain decimal form of a version (no blanks, no leading zeros, nothing empty).
bool IsVersionList(const std::string& text) {
  // An empty list is accepted and is written out as an empty value.
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::int32_t v = 0;
    // Converting back to text catches forms that parse but would not match textually: "03" parses
    // to 3, which prints as "3". An empty item fails in ParseInt32, so "3,,7" and "3," are both
    // refused; for "3," the last round takes the empty rest after the comma.
    if (!ParseInt32(item, 1, INT32_MAX, v) || std::to_string(v) != item) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  // The length test comes first, so a text shorter than the prefix is a plain mismatch.
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

bool HasLineBreakOrNul(const std::string& text) {
  // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the
  // string would end before it.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A value as the profile functions give it back: they drop blanks around a value and one pair
// of enclosing double quotes, so such a value is written inside quotes.
std::string IniValue(const std::string& value) {
  // A value that is itself in quotes gets a second pair: "a" is written as ""a"", and the reader,
  // dropping one pair, gives back "a" with its quotes. The size test keeps a single quote
  // character from counting as both ends of a pair.
  const bool blank_edge = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                             value.back() == ' ' || value.back() == '\t');
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  return blank_edge || quoted ? "\"" + value + "\"" : value;
}

const char* Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

bool IsKnownUpdateKey(const std::string& key) {
  return std::any_of(std::begin(kUpdateKeys), std::end(kUpdateKeys),
                     [&](const char* k) { return SameName(k, key); });
}

// Maps the full method name or its short form to the text that goes into the file. An empty string
// is a valid result, for "" and "wait", so unknown text is told apart by nullopt.
std::optional<std::string> ShutDownMethodFor(const std::string& text) {
  struct Name {
    const char* given;
    const char* method;
  };
  static const Name kNames[] = {
      {kShutDownMessageBox, kShutDownMessageBox},
      {"message-box", kShutDownMessageBox},
      {kShutDownClose, kShutDownClose},
      {"close", kShutDownClose},
      {kShutDownQuit, kShutDownQuit},
      {"quit", kShutDownQuit},
      {kShutDownTerminate, kShutDownTerminate},
      {"terminate", kShutDownTerminate},
      {kShutDownNone, kShutDownNone},
      {"none", kShutDownNone},
      {"", ""},
      {"wait", ""},
  };
  for (const Name& n : kNames)
    if (SameName(Trim(text), n.given)) return std::string(n.method);
  return std::nullopt;
}

// Seconds since kStampEpoch, held within 1 to INT32_MAX so the cast cannot wrap. 1704153600, one
// day after the epoch, gives 86400; a clock at or before the epoch gives 1.
std::int32_t NewStamp(std::int64_t unix_seconds) {
  const std::int64_t s = unix_seconds - kStampEpoch;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 1, INT32_MAX));
}

namespace {

std::string ReadDownloadUrl(const std::string& value, const std::string& where, UpdateChoices& c) {
  std::string url = value;
  // The agent adds the separator itself ("/" for the web, "\" for a folder).
  while (!url.empty() && (url.back() == '/' || url.back() == '\\')) url.pop_back();
  if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://") &&
      !IsFolderAddress(url))
    return where +
           "expected an http:// or https:// address or a folder such as C:\\Updates or "
           "\\\\server\\share, found '" +
           value + "'";
  // "C:Updates" would be taken relative to whatever folder the agent's drive is in.
  if (url.size() > 2 && url[1] == ':' && url[2] != '\\' && url[2] != '/')
    return where + "a drive path must start at the drive's root, such as C:\\Updates, found '" +
           value + "'";
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and would be
  // taken for control characters.
  if (std::any_of(url.begin(), url.end(),
                  [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
    return where + "control characters in the address";
  c.download_url = url;
  return "";
}

// An empty value clears the stamp, which makes ComposeUpdateInfo fall back to its stamp_if_new. An
// explicit 0 is kept as a stamp of its own.
std::string ReadStamp(const std::string& value, const std::string& where, UpdateChoices& c) {
  if (value.empty()) {
    c.stamp.reset();
    return "";
  }
  std::int32_t v = 0;
  if (!ParseInt32(value, INT32_MIN, INT32_MAX, v))
    return where + "expected a 32-bit number, found '" + value + "'";
  c.stamp = v;
  return "";
}

// One [Update] entry into `c`; "" or the problem.
std::string ReadUpdateEntry(const IniEntry& e, const std::string& source, UpdateChoices& c,
                            bool& have_version) {
  const std::string where = At(source, e.line) + e.key + ": ";
  if (!IsKnownUpdateKey(e.key)) return At(source, e.line) + "unknown key " + e.key + " in [Update]";
  if (HasLineBreakOrNul(e.value)) return where + "a value must stay on one line";
  // Flags are handled first, by table; the keys that remain need a parser or a field of their own
  // below.
  for (const FlagKey& flag : kFlagKeys)
    if (SameName(e.key, flag.key))
      return ParseFlag(e.value, c.*flag.member)
                 ? std::string()
                 : where + "expected 0 or 1, found '" + e.value + "'";
  if (SameName(e.key, kKeyDownloadUrlUpdate)) return ReadDownloadUrl(e.value, where, c);
  if (SameName(e.key, kKeyStamp)) return ReadStamp(e.value, where, c);
  if (SameName(e.key, kKeyNameOfUpdateFile)) {
    c.file_name = e.value;
  } else if (SameName(e.key, kKeyVersionNew)) {
    // The lower bound of 1 keeps 0 free, which ComposeUpdateInfo reads as "no version given".
    if (!ParseInt32(e.value, 1, INT32_MAX, c.version_new))
      return where + "expected a version from 1 to 2147483647, found '" + e.value + "'";
    have_version = true;
  } else if (SameName(e.key, kKeyValidVersions)) {
    if (!IsVersionList(e.value))
      return where +
             "expected versions separated by commas without blanks, such as 3,4,7, found '" +
             e.value + "'";
    c.valid_versions = e.value;
  } else if (SameName(e.key, kKeyShutDownMethod)) {
    const auto method = ShutDownMethodFor(e.value);
    if (!method)
      return where +
             "expected \"Issue a Message Box\", \"Using WM_CLOSE\", \"Using WM_QUIT\", "
             "\"Using Terminate Process\", \"Don't Shut Down\" or empty, found '" +
             e.value + "'";
    c.shut_down_method = *method;
  } else if (SameName(e.key, kKeyRunningProcess)) {
    c.running_process = e.value;
  } else if (SameName(e.key, kKeyProgramName)) {
    c.program_name = e.value;
  } else if (SameName(e.key, kExpectTokenKey)) {
    // Refused rather than stored: ComposeUpdateInfo accepts only non-empty package tokens, so an
    // empty expectation could not match.
    if (e.value.empty()) return where + "empty token";
    c.expect_token = e.value;
  }
  return "";
}

// What the choices need as a whole; "" or the problem.
std::string CheckUpdateChoices(const UpdateChoices& c, bool have_version,
                               const std::string& source) {
  if (c.download_url.empty())
    return source +
           ": no DownloadURL_UPDATE given (--url): the address the agent fetches the setup file "
           "from";
  (void)have_version;  // a package that carries its version gives it (ComposeUpdateInfo)
  if (c.confirm_download_force && !c.confirm_download)
    return source +
           ": RequestConfirmationBeforeDownloadForce needs RequestConfirmationBeforeDownload";
  if (c.confirm_install_force && !c.confirm_install)
    return source +
           ": RequestConfirmationBeforeInstallForce needs RequestConfirmationBeforeInstall";
  // Both the empty method and "Don't Shut Down" leave the running program alone, so neither needs
  // RunningProcess. A restart needs it whatever the method.
  const bool stops = c.shut_down_method != "" && c.shut_down_method != kShutDownNone;
  if ((stops || c.restart) && Trim(c.running_process).empty())
    return source + ": " + (stops ? "ShutDownMethod" : "RestartProcess") +
           " needs RunningProcess (the product's program, such as <InstallDir>\\product.exe)";
  return "";
}

}  // namespace

// Fields the section does not name keep the values the caller put into `c`, and a later entry for
// the same key overwrites an earlier one. A document without the section is no error by itself;
// the whole-set check still runs and may find the address missing.
std::string ReadUpdateChoices(const IniDocument& doc, const std::string& source, UpdateChoices& c) {
  const IniSection* section = nullptr;
  // The loop does not stop at the first match, so the last section of that name is the one read.
  for (const IniSection& s : doc.sections)
    if (SameName(s.name, kUpdateSection)) section = &s;
  bool have_version = false;
  if (section)
    for (const IniEntry& e : section->entries)
      if (auto error = ReadUpdateEntry(e, source, c, have_version); !error.empty()) return error;
  return CheckUpdateChoices(c, have_version, source);
}

// The checks run from the file itself to what it carries and then to the choices. `out` is first
// touched after the last of them, so a failed call leaves it as it was.
std::string ComposeUpdateInfo(const fs::path& setup, const UpdateChoices& c,
                              std::int32_t stamp_if_new, PublishedUpdate& out) {
  const std::string shown = setup.string();
  std::error_code ec;
  if (!fs::is_regular_file(setup, ec)) return "cannot read setup file " + shown;
  const PackageReport report = InspectPackage(setup);
  if (!report.valid())
    return shown + " is not a valid package: " +
           (report.problems.empty() ? std::string("no package found") : report.problems.front());
  // A launcher is refused even when it is the only file found, since its content lies in other
  // volumes.
  if (report.volumes.size() != 1 || report.volumes.front().is_launcher)
    return shown + " is a set of volumes; the agent downloads a single setup file";
  const TGFileInfo info(shown);
  if (!info.HasPackage()) return shown + " is not a valid package: no trailer";
  if (info.ThisIs_AutoUpdateProg()) return shown + " is an auto-update agent, not a setup file";
  if (info.InternetPackage())
    return shown + " is an internet package; publish the real setup file it downloads";
  std::string token;
  // A token that cannot be unscrambled and one that is empty are treated alike. From here on
  // `token` is the plain form, which is what ExpectToken and the token of an inform file are
  // compared with.
  if (!TryUnscrambleToken(info.PackageToken(false), &token) || token.empty())
    return shown +
           " carries no package token; agents refuse a setup file without their own token "
           "(give the package a PackageToken)";
  if (c.expect_token && *c.expect_token != token)
    return shown + " carries the package token '" + token + "', not the expected '" +
           *c.expect_token + "'";

  const std::uint64_t size = fs::file_size(setup, ec);
  if (ec) return "cannot read setup file " + shown;
  if (size > static_cast<std::uint64_t>(INT32_MAX))
    return shown + " is larger than 2147483647 bytes, which the agent's size check cannot hold";

  const std::string name = c.file_name.empty() ? setup.filename().string() : c.file_name;
  // Names the agent described in the package already uses; DownloadFileNameProblem gets them along
  // with the download name to judge it.
  const std::vector<std::string> own =
      AgentOwnFileNames(info.AgentExeName(), info.OriginalFileName(), info.InfoFileName());
  if (const std::string why = DownloadFileNameProblem(name, own); !why.empty())
    return "NameOfUpdateFile '" + name + "' is refused by the agent: " + why;
  // `c` need not have come through ReadUpdateEntry, so the line test is repeated. IniValue adds
  // quotes but escapes nothing, and a line break would start a new line in the text, which could
  // read as another key.
  for (const std::string* text : {&c.running_process, &c.program_name})
    if (HasLineBreakOrNul(*text)) return "a value must stay on one line";

  // Either source may give the version, but two must agree. With version 7 in the package, no
  // VersionNew publishes 7 and VersionNew 8 is refused; without a carried version, 8 is published
  // as given.
  const auto carried = ProductVersionOf(info.SecurityInfo);
  if (c.version_new == 0 && !carried)
    return "no VersionNew given (--version): the version the update installs (or Version= in the "
           "package's manifest)";
  if (c.version_new != 0 && carried && *carried != c.version_new)
    return shown + " is version " + std::to_string(*carried) + " (Version= of its manifest), not " +
           kKeyVersionNew + " " + std::to_string(c.version_new);
  out.version = c.version_new != 0 ? c.version_new : *carried;
  out.name = name;
  out.size = size;
  // The fallback is used only when no stamp was set, so a chosen stamp of 0 or below is published
  // unchanged.
  out.stamp = c.stamp.value_or(stamp_if_new);
  out.token = token;
  out.key_text = info.PublisherKeyText();
  std::string t = std::string("[") + kNewSetupSection + "]\r\n";
  auto put = [&t](const char* key, const std::string& value) {
    t += std::string(key) + "=" + value + "\r\n";
  };
  // Free text goes through IniValue so that edge blanks and quotes survive reading. Numbers,
  // flags, the version list and the method names have fixed forms and are written as they are.
  put(kKeyDownloadUrlUpdate, IniValue(c.download_url));
  put(kKeyNameOfUpdateFile, IniValue(name));
  put(kKeySizeOfUpdateFile, std::to_string(size));
  put(kKeyVersionNew, std::to_string(out.version));
  put(kKeyStamp, std::to_string(out.stamp));
  put(kKeyValidVersions, c.valid_versions);
  put(kKeyConfirmDownload, Flag(c.confirm_download));
  put(kKeyConfirmDownloadForce, Flag(c.confirm_download_force));
  put(kKeyConfirmInstall, Flag(c.confirm_install));
  put(kKeyConfirmInstallForce, Flag(c.confirm_install_force));
  put(kKeyBackgroundUpdate, Flag(c.background));
  put(kKeyShutDownMethod, c.shut_down_method);
  put(kKeyRestartProcess, Flag(c.restart));
  put(kKeyInformFinish, Flag(c.inform_finish));
  put(kKeyRunningProcess, IniValue(c.running_process));
  put(kKeyProgramName, IniValue(c.program_name));
  put(kKeyRemoveStartUpShortcut, Flag(c.remove_startup_shortcut));
  put(kKeyRemoveCheckShortcut, Flag(c.remove_check_shortcut));
  // An update, not an announcement.
  t += std::string("[") + kGeneralSection + "]\r\n";
  // AddAnnouncement later switches this to 1 when there is something to announce.
  put(kKeyAutoInform, "0");
  out.text = std::move(t);
  return "";
}

// Uses the token and text that ComposeUpdateInfo left in `update`; `setup` should be the same
// file, as its agent's names are read again here. The text is edited only after the last check.
std::string AddAnnouncement(const Announcement& a, const fs::path& setup, PublishedUpdate& update) {
  std::string record;
  if (auto e = ReadInputFile(a.inform_file, "inform file", &record); !e.empty()) return e;
  const std::string shown = a.inform_file.string();
  if (record.size() > kMaxAgentInfoFileSize)
    return shown + " is larger than the " + std::to_string(kMaxAgentInfoFileSize) +
           " bytes an agent reads";
  const TokenRecord split = SplitTokenRecord(record);
  if (split.token != update.token)
    return shown + " is not an inform file of this package (its token is not '" + update.token +
           "'; write it with velkor-pack inform --token)";
  // One source of content is enough: text after the token in the record, or a page address.
  if (split.body.empty() && a.page_url.empty())
    return shown + " holds no text and no --inform-url is given: the agent would show nothing";
  if (HasLineBreakOrNul(a.page_url)) return "--inform-url must stay on one line";
  if (a.width < 1 || a.height < 1 || a.width > 4096 || a.height > 4096)
    return "--inform-size: expected WIDTHxHEIGHT from 1 to 4096";
  const TGFileInfo info(setup.string());
  const std::string name = a.inform_file.filename().string();
  const std::vector<std::string> own =
      AgentOwnFileNames(info.AgentExeName(), info.OriginalFileName(), info.InfoFileName());
  if (const std::string why = DownloadFileNameProblem(name, own); !why.empty())
    return "inform file name '" + name + "' is refused by the agent: " + why;
  update.text = SetIniKeys(update.text, kGeneralSection, {{kKeyAutoInform, "1"}});
  // The published size is that of the whole record, token included, because that is the file the
  // agent downloads; split.body alone would give a smaller number.
  update.text = SetIniKeys(update.text, kAutoInformSection,
                           {{kKeyNameOfInformFile, IniValue(name)},
                            {kKeySizeOfInformFile, std::to_string(record.size())},
                            {kKeyDownloadUrlInform, IniValue(a.page_url)},
                            {kKeyAutoInformW, std::to_string(a.width)},
                            {kKeyAutoInformH, std::to_string(a.height)}});
  return "";
}

}  // namespace velkor::pack
