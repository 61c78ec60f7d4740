#include "agent/update_cycle.h"

#include "process/name_match.h"
#include "base/text.h"

namespace velkor {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes no segment of a path we compare may hold: ":" names a stream (or a drive where none
// belongs), wildcards and quotes never name one file, control bytes never belong in a path.
bool IsRefusedPathByte(unsigned char c) {
  return c < 32 || c == 127 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
         c == '>' || c == '|';
}

// Splits `rest` into segments at separators, a lead byte taking its second byte with it.
// Empty and "." segments are dropped and ".." removes the segment before it, down to
// `keep` segments (the root's); false when a ".." would go above them or a segment holds a
// refused byte.
bool AddSegments(const std::string& rest, std::size_t keep, LeadByteTest is_lead,
                 std::vector<std::string>& segments) {
  std::string segment;
  auto close_segment = [&]() {
    if (segment.empty() || segment == ".") {
      segment.clear();
      return true;
    }
    if (segment == "..") {
      segment.clear();
      if (segments.size() <= keep) return false;
      segments.pop_back();
      return true;
    }
    segments.push_back(UpperAscii(segment));
    segment.clear();
    return true;
  };
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(rest[i]);
    if (is_lead != nullptr && is_lead(c) && i + 1 < rest.size()) {
      segment += rest[i];
      segment += rest[++i];
      continue;
    }
    if (IsSeparator(rest[i])) {
      if (!close_segment()) return false;
      continue;
    }
    if (IsRefusedPathByte(c)) return false;
    segment += rest[i];
  }
  return close_segment();
}

// The comparable segments of `path`: the root first ("C:" or "\\SERVER\SHARE" as two), then
// every segment below it. Empty when the path is not usable (see ComparablePath).
std::vector<std::string> PathSegments(const std::string& path, LeadByteTest is_lead) {
  if (is_lead == nullptr) is_lead = GetLeadByteTest();
  const std::string p = ProgramPathOf(path);
  std::vector<std::string> segments;
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (p.size() >= 3 && is_letter(p[0]) && p[1] == ':' && IsSeparator(p[2])) {
    segments.push_back(UpperAscii(p.substr(0, 2)));
    if (!AddSegments(p.substr(3), 1, is_lead, segments)) return {};
    return segments;
  }
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    // "\\server\share": both plain names; the "\\?\" and "\\.\" forms are not compared.
    const std::string raw = p.substr(2);
    const std::size_t server_end = raw.find_first_of("\\/");
    if (server_end == std::string::npos) return {};
    const std::size_t share_end = raw.find_first_of("\\/", server_end + 1);
    const std::string server = raw.substr(0, server_end);
    const std::string share = raw.substr(
        server_end + 1, share_end == std::string::npos ? std::string::npos
                                                       : share_end - server_end - 1);
    for (const std::string& name : {server, share}) {
      if (name.empty() || name == "." || name == ".." || name == "?") return {};
      for (unsigned char c : name)
        if (IsRefusedPathByte(c)) return {};
    }
    segments.push_back("\\\\" + UpperAscii(server));
    segments.push_back(UpperAscii(share));
    if (share_end != std::string::npos &&
        !AddSegments(raw.substr(share_end + 1), 2, is_lead, segments)) {
      return {};
    }
    return segments;
  }
  return {};
}

}  // namespace

std::string DownloadQuestion(const DownloadQuestionTexts& texts, bool confirm_install,
                             bool download_force, const std::string& program_name) {
  std::string second = confirm_install ? texts.s13 : texts.s12;
  if (download_force) second = confirm_install ? texts.s19 : texts.s18;
  return ReplaceStr(texts.s11 + second, kProgNamePlaceholder, program_name);
}

std::string InstallQuestion(const std::string& s14, const std::string& s20, bool install_force,
                            const std::string& program_name) {
  return ReplaceStr(install_force ? s20 : s14, kProgNamePlaceholder, program_name);
}

std::string FinalMessage(const std::string& s16, const std::string& s17, bool restart,
                         const std::string& program_name) {
  const std::string first = ReplaceStr(s16, kProgNamePlaceholder, program_name);
  return restart ? first + s17 : first;
}

std::string OriginalInfoFileSwitch(const std::string& info_file_path) {
  return "/OriginalInfoFile=\"" + info_file_path + "\"";
}

std::string ProgramPathOf(const std::string& running_process) {
  return StripPathQuotes(running_process);
}

std::string ComparablePath(const std::string& path, bool (*is_lead)(unsigned char)) {
  const std::vector<std::string> segments = PathSegments(path, is_lead);
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '\\';
    out += segments[i];
  }
  // A bare root gets its separator: "C:\" and "\\SERVER\SHARE\".
  if (segments.size() == 1 || (segments.size() == 2 && segments[0].rfind("\\\\", 0) == 0))
    out += '\\';
  return out;
}

bool IsInsideFolders(const std::string& program, const std::vector<std::string>& folders) {
  const std::vector<std::string> target = PathSegments(program, nullptr);
  if (target.empty()) return false;
  for (const std::string& folder : folders) {
    const std::vector<std::string> base = PathSegments(folder, nullptr);
    if (base.empty() || target.size() <= base.size()) continue;
    bool inside = true;
    for (std::size_t i = 0; i < base.size() && inside; ++i) inside = base[i] == target[i];
    if (inside) return true;
  }
  return false;
}

}  // namespace velkor
