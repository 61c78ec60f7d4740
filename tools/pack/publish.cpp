#include "publish.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "package/update_info.h"
#include "package/file_info.h"
#include "package/token.h"
#include "package_inspector.h"
#include "base/text.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

constexpr char kUpdateSection[] = "UPDATE";

// [Update] keys: the update-information file's own key names, and ExpectToken.
const char* const kUpdateKeys[] = {
    "DownloadURL_UPDATE", "NameOfUpdateFile", "VersionNew", "Stamp", "ValidVersions",
    "RequestConfirmationBeforeDownload", "RequestConfirmationBeforeDownloadForce",
    "RequestConfirmationBeforeInstall", "RequestConfirmationBeforeInstallForce",
    "BackgroundUpdate", "ShutDownMethod", "RestartProcess", "InformFinish", "RunningProcess",
    "ProgramName", "RemoveStartUpShortcut", "RemoveCheckForNewUpdateShortcut", "ExpectToken"};

// 1 January 2024 00:00 UTC in Unix seconds.
constexpr std::int64_t kStampEpoch = 1704067200;

bool SameName(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

std::string At(const std::string& source, int line) {
  return line > 0 ? source + ":" + std::to_string(line) + ": " : source + ": ";
}

bool ParseFlag(const std::string& text, bool& value) {
  const std::string t = UpperAscii(text);
  if (t == "1" || t == "TRUE" || t == "YES") return (value = true), true;
  if (t == "0" || t == "FALSE" || t == "NO" || t.empty()) return (value = false), true;
  return false;
}

bool AllDigits(const std::string& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A signed decimal number within [lo, hi]; no blanks, no sign other than a leading "-".
bool ParseInt32(const std::string& text, std::int64_t lo, std::int64_t hi, std::int32_t& value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (!AllDigits(digits) || digits.size() > 10) return false;
  const std::int64_t v = (negative ? -1 : 1) * std::stoll(digits);
  if (v < lo || v > hi) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// "3,4,7": versions the agent matches textually against ",<installed>,", so every item must be
// the plain decimal form of a version (no blanks, no leading zeros, nothing empty).
bool IsVersionList(const std::string& text) {
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::int32_t v = 0;
    if (!ParseInt32(item, 1, INT32_MAX, v) || std::to_string(v) != item) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

bool HasLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A value as the profile functions give it back: they drop blanks around a value and one pair
// of enclosing double quotes, so such a value is written inside quotes.
std::string IniValue(const std::string& value) {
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

std::optional<std::string> ShutDownMethodFor(const std::string& text) {
  struct Name {
    const char* given;
    const char* method;
  };
  static const Name kNames[] = {
      {kShutDownMessageBox, kShutDownMessageBox}, {"message-box", kShutDownMessageBox},
      {kShutDownClose, kShutDownClose},           {"close", kShutDownClose},
      {kShutDownQuit, kShutDownQuit},             {"quit", kShutDownQuit},
      {kShutDownTerminate, kShutDownTerminate},   {"terminate", kShutDownTerminate},
      {kShutDownNone, kShutDownNone},             {"none", kShutDownNone},
      {"", ""},                                   {"wait", ""},
  };
  for (const Name& n : kNames)
    if (SameName(Trim(text), n.given)) return std::string(n.method);
  return std::nullopt;
}

std::int32_t NewStamp(std::int64_t unix_seconds) {
  const std::int64_t s = unix_seconds - kStampEpoch;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 1, INT32_MAX));
}

std::string ReadUpdateChoices(const IniDocument& doc, const std::string& source, UpdateChoices& c) {
  const IniSection* section = nullptr;
  for (const IniSection& s : doc.sections)
    if (SameName(s.name, kUpdateSection)) section = &s;
  bool have_version = false;
  if (section) {
    for (const IniEntry& e : section->entries) {
      const std::string where = At(source, e.line) + e.key + ": ";
      if (!IsKnownUpdateKey(e.key)) return At(source, e.line) + "unknown key " + e.key + " in [Update]";
      if (HasLineBreakOrNul(e.value)) return where + "a value must stay on one line";
      const std::string k = UpperAscii(e.key);
      auto flag = [&](bool& out) {
        return ParseFlag(e.value, out) ? std::string() : where + "expected 0 or 1, found '" + e.value + "'";
      };
      std::string err;
      if (k == "DOWNLOADURL_UPDATE") {
        std::string url = e.value;
        // The agent adds the separator itself ("/" for the web, "\" for a folder).
        while (!url.empty() && (url.back() == '/' || url.back() == '\\')) url.pop_back();
        if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://") &&
            !IsFolderAddress(url))
          return where + "expected an http:// or https:// address or a folder such as C:\\Updates or "
                         "\\\\server\\share, found '" + e.value + "'";
        // "C:Updates" would be taken relative to whatever folder the agent's drive is in.
        if (url.size() > 2 && url[1] == ':' && url[2] != '\\' && url[2] != '/')
          return where + "a drive path must start at the drive's root, such as C:\\Updates, found '" + e.value + "'";
        if (std::any_of(url.begin(), url.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
          return where + "control characters in the address";
        c.download_url = url;
      } else if (k == "NAMEOFUPDATEFILE") {
        c.file_name = e.value;
      } else if (k == "VERSIONNEW") {
        if (!ParseInt32(e.value, 1, INT32_MAX, c.version_new))
          return where + "expected a version from 1 to 2147483647, found '" + e.value + "'";
        have_version = true;
      } else if (k == "STAMP") {
        std::int32_t v = 0;
        if (!e.value.empty()) {
          if (!ParseInt32(e.value, INT32_MIN, INT32_MAX, v))
            return where + "expected a 32-bit number, found '" + e.value + "'";
          c.stamp = v;
        } else {
          c.stamp.reset();
        }
      } else if (k == "VALIDVERSIONS") {
        if (!IsVersionList(e.value))
          return where + "expected versions separated by commas without blanks, such as 3,4,7, found '" +
                 e.value + "'";
        c.valid_versions = e.value;
      } else if (k == "REQUESTCONFIRMATIONBEFOREDOWNLOAD") err = flag(c.confirm_download);
      else if (k == "REQUESTCONFIRMATIONBEFOREDOWNLOADFORCE") err = flag(c.confirm_download_force);
      else if (k == "REQUESTCONFIRMATIONBEFOREINSTALL") err = flag(c.confirm_install);
      else if (k == "REQUESTCONFIRMATIONBEFOREINSTALLFORCE") err = flag(c.confirm_install_force);
      else if (k == "BACKGROUNDUPDATE") err = flag(c.background);
      else if (k == "RESTARTPROCESS") err = flag(c.restart);
      else if (k == "INFORMFINISH") err = flag(c.inform_finish);
      else if (k == "REMOVESTARTUPSHORTCUT") err = flag(c.remove_startup_shortcut);
      else if (k == "REMOVECHECKFORNEWUPDATESHORTCUT") err = flag(c.remove_check_shortcut);
      else if (k == "SHUTDOWNMETHOD") {
        const auto method = ShutDownMethodFor(e.value);
        if (!method)
          return where + "expected \"Issue a Message Box\", \"Using WM_CLOSE\", \"Using WM_QUIT\", "
                         "\"Using Terminate Process\", \"Don't Shut Down\" or empty, found '" + e.value + "'";
        c.shut_down_method = *method;
      } else if (k == "RUNNINGPROCESS") {
        c.running_process = e.value;
      } else if (k == "PROGRAMNAME") {
        c.program_name = e.value;
      } else if (k == "EXPECTTOKEN") {
        if (e.value.empty()) return where + "empty token";
        c.expect_token = e.value;
      }
      if (!err.empty()) return err;
    }
  }
  if (c.download_url.empty())
    return source + ": no DownloadURL_UPDATE given (--url): the address the agent fetches the setup file from";
  if (!have_version) return source + ": no VersionNew given (--version): the version the update installs";
  if (c.confirm_download_force && !c.confirm_download)
    return source + ": RequestConfirmationBeforeDownloadForce needs RequestConfirmationBeforeDownload";
  if (c.confirm_install_force && !c.confirm_install)
    return source + ": RequestConfirmationBeforeInstallForce needs RequestConfirmationBeforeInstall";
  const bool stops = c.shut_down_method != "" && c.shut_down_method != kShutDownNone;
  if ((stops || c.restart) && Trim(c.running_process).empty())
    return source + ": " + (stops ? "ShutDownMethod" : "RestartProcess") +
           " needs RunningProcess (the product's program, such as <InstallDir>\\product.exe)";
  return "";
}

std::string ComposeUpdateInfo(const fs::path& setup, const UpdateChoices& c, std::int32_t stamp_if_new,
                              PublishedUpdate& out) {
  const std::string shown = setup.string();
  std::error_code ec;
  if (!fs::is_regular_file(setup, ec)) return "cannot read setup file " + shown;
  const PackageReport report = InspectPackage(setup);
  if (!report.valid())
    return shown + " is not a valid package: " +
           (report.problems.empty() ? std::string("no package found") : report.problems.front());
  if (report.volumes.size() != 1 || report.volumes.front().is_launcher)
    return shown + " is a set of volumes; the agent downloads a single setup file";
  const TGFileInfo info(shown);
  if (!info.HasPackage()) return shown + " is not a valid package: no trailer";
  if (info.ThisIs_AutoUpdateProg()) return shown + " is an auto-update agent, not a setup file";
  if (info.InternetPackage())
    return shown + " is an internet package; publish the real setup file it downloads";
  std::string token;
  if (!TryUnscrambleToken(info.PackageToken(false), &token) || token.empty())
    return shown + " carries no package token; agents refuse a setup file without their own token "
                   "(give the package a PackageToken)";
  if (c.expect_token && *c.expect_token != token)
    return shown + " carries the package token '" + token + "', not the expected '" + *c.expect_token + "'";

  const std::uint64_t size = fs::file_size(setup, ec);
  if (ec) return "cannot read setup file " + shown;
  if (size > static_cast<std::uint64_t>(INT32_MAX))
    return shown + " is larger than 2147483647 bytes, which the agent's size check cannot hold";

  const std::string name = c.file_name.empty() ? setup.filename().string() : c.file_name;
  const std::vector<std::string> own =
      AgentOwnFileNames(info.AgentExeName(), info.OriginalFileName(), info.InfoFileName());
  if (const std::string why = DownloadFileNameProblem(name, own); !why.empty())
    return "NameOfUpdateFile '" + name + "' is refused by the agent: " + why;
  for (const std::string* text : {&c.running_process, &c.program_name})
    if (HasLineBreakOrNul(*text)) return "a value must stay on one line";

  out.name = name;
  out.size = size;
  out.stamp = c.stamp.value_or(stamp_if_new);
  out.token = token;
  std::string t = "[NewSetup]\r\n";
  auto put = [&t](const char* key, const std::string& value) { t += std::string(key) + "=" + value + "\r\n"; };
  put("DownloadURL_UPDATE", IniValue(c.download_url));
  put("NameOfUpdateFile", IniValue(name));
  put("SizeOfUpdateFile", std::to_string(size));
  put("VersionNew", std::to_string(c.version_new));
  put("Stamp", std::to_string(out.stamp));
  put("ValidVersions", c.valid_versions);
  put("RequestConfirmationBeforeDownload", Flag(c.confirm_download));
  put("RequestConfirmationBeforeDownloadForce", Flag(c.confirm_download_force));
  put("RequestConfirmationBeforeInstall", Flag(c.confirm_install));
  put("RequestConfirmationBeforeInstallForce", Flag(c.confirm_install_force));
  put("BackgroundUpdate", Flag(c.background));
  put("ShutDownMethod", c.shut_down_method);
  put("RestartProcess", Flag(c.restart));
  put("InformFinish", Flag(c.inform_finish));
  put("RunningProcess", IniValue(c.running_process));
  put("ProgramName", IniValue(c.program_name));
  put("RemoveStartUpShortcut", Flag(c.remove_startup_shortcut));
  put("RemoveCheckForNewUpdateShortcut", Flag(c.remove_check_shortcut));
  // An update, not an announcement.
  t += "[General]\r\nAutoInform=0\r\n";
  out.text = std::move(t);
  return "";
}

}  // namespace velkor::pack
