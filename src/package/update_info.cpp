/*
 * Judges the file names and addresses an update supplies and words the messages for failed
 * downloads. AgentOwnFileNames gathers the names the agent uses itself, including the copies from
 * TransientCopyNames, in the form DownloadFileNameProblem takes as its list of refused names. The
 * checks return the reason for a refusal, and an empty text means accepted. Nothing here touches
 * the disk or keeps state between calls.
 */
#include "package/update_info.h"

#include "base/text.h"

namespace velkor {

namespace {

// Longest file name a download may carry; a longer one is refused rather than cut.
constexpr std::size_t kMaxFileNameLength = 200;

// Cuts at the first dot, then strips blanks, so "com1 .tar.gz" is reduced to "COM1" and matches.
bool IsDeviceName(const std::string& name) {
  // The device is opened whatever extension follows its name ("NUL.txt", "com1.log").
  std::string base = UpperAscii(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
                                         "CLOCK$"};
  for (const char* device : kDevices)
    if (base == device) return true;
  // Exactly one digit may follow: "LPT1" is a device, while "COM10" has five characters and passes
  // as an ordinary name.
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
      base[3] >= '0' && base[3] <= '9') {
    return true;
  }
  return false;
}

}  // namespace

// For "agent.exe" this gives "X_agent.exe", "X_agent.1.exe" and "X_agent.2.exe".
std::vector<std::string> TransientCopyNames(const std::string& agent_exe_name) {
  const std::string name = "X_" + agent_exe_name;
  std::vector<std::string> names{name};
  // The suffix goes before the last extension; "X_agent" has none and becomes "X_agent.1".
  const std::size_t dot = name.rfind('.');
  const std::size_t cut = dot == std::string::npos ? name.size() : dot;
  for (const char* suffix : {".1", ".2"})
    names.push_back(name.substr(0, cut) + suffix + name.substr(cut));
  return names;
}

std::vector<std::string> AgentOwnFileNames(const std::string& agent_exe_name,
                                           const std::string& state_file_name,
                                           const std::string& info_file_name) {
  std::vector<std::string> names;
  const std::string exe = Trim(agent_exe_name);
  // Without this test a blank program name would still reserve "X_", "X_.1", "X_.2" and "X_.log".
  if (!exe.empty()) {
    names.push_back(exe);
    for (const std::string& copy : TransientCopyNames(exe)) names.push_back(copy);
    // The trace log of both programs: "X_" + the program's name with the extension ".log".
    const std::size_t dot = exe.rfind('.');
    names.push_back("X_" + (dot == std::string::npos ? exe : exe.substr(0, dot)) + ".log");
  }
  if (!state_file_name.empty()) names.push_back(state_file_name);
  if (!info_file_name.empty()) names.push_back(info_file_name);
  return names;
}

// Returns the first objection found. The empty name has to be ruled out first, because back()
// further down needs at least one character.
std::string DownloadFileNameProblem(const std::string& name,
                                    const std::vector<std::string>& own_names) {
  if (name.empty()) return "empty file name";
  if (name == "." || name == "..") return "not a file name";
  if (name.size() > kMaxFileNameLength) return "file name too long";
  // Read as unsigned, since with a signed char bytes from 128 up would be negative and count as
  // control characters.
  for (unsigned char c : name) {
    if (c < 32 || c == 127) return "control character in file name";
    switch (c) {
      case '*': case '?': case '<': case '>': case '"':
        return "wildcard in file name";
      case ':':
        return "\":\" in file name";
      case '\\': case '/': case '|':
        return "separator in file name";
      // Windows may give a long name a short alias such as "AGENTP~1.EXE", which would reach an
      // existing file without matching its name in own_names.
      case '~':
        return "\"~\" in file name";
      default:
        break;
    }
  }
  // Windows drops these endings, so "agent.exe." would differ from "agent.exe" in the comparison
  // below and yet open the same file.
  if (name.back() == '.' || name.back() == ' ') return "file name ends in a dot or blank";
  if (IsDeviceName(name)) return "device name";
  // Both sides are upper-cased because Windows normally matches file names without regard to case.
  const std::string upper = UpperAscii(name);
  for (const std::string& own : own_names)
    if (!own.empty() && UpperAscii(own) == upper) return "one of the agent's own files";
  return "";
}

// Either slash counts in both places, so "//server/share" and a mixed pair are recognised like
// "\\server\share".
bool IsNetworkPath(const std::string& path) {
  auto slash = [](char c) { return c == '\\' || c == '/'; };
  return path.size() >= 2 && slash(path[0]) && slash(path[1]);
}

bool IsFolderAddress(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') || IsNetworkPath(path);
}

// Refuses just one combination: a network path is accepted when the update file itself did not
// come from the web.
std::string UpdateAddressProblem(const std::string& base, bool info_came_from_web) {
  if (info_came_from_web && IsNetworkPath(base))
    return "network path named by an update file from a web address";
  return "";
}

bool ShowAgentDownloadProgress(int kind, bool confirm_before_download, bool interactive) {
  return kind == kUpdateFileKind && confirm_before_download && !interactive;
}

// An abort yields s3 alone, without the address. Otherwise the address comes first, followed by s4
// for a drive or network folder and s5 for anything else.
std::string DownloadFailureMessage(const std::string& address, bool aborted,
                                   const std::string& s3, const std::string& s4,
                                   const std::string& s5) {
  if (aborted) return s3;
  const bool folder = (address.size() >= 2 && address[1] == ':') ||
                      (address.size() >= 2 && address[0] == '\\' && address[1] == '\\');
  return address + "<P><P>" + (folder ? s4 : s5);
}

std::string NothingFetchedText(const std::string& address, bool test_mode) {
  return address + (test_mode ? "<P><P>File not Found in the test folder !"
                              : "<P><P>No Internet connection !");
}

}  // namespace velkor
