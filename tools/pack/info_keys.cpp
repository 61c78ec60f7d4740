/*
 * Edits an INI text by splitting it into lines, changing those lines and joining them again with
 * one line ending. The private helpers classify a line with ParseIniLine on each call, so nothing
 * parsed has to be kept in step with the edited lines. SetIniKeys finds the section's bounds
 * first, replaces values inside them, then inserts what is left over.
 */
#include "info_keys.h"

#include "base/ini_text.h"

namespace velkor::pack {

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Dropping the CR here lets SetIniKeys append one ending to all lines, so a text with mixed
    // endings comes out uniform.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool IsLine(const std::string& line, velkor::IniLine::Kind kind) {
  return velkor::ParseIniLine(line).kind == kind;
}

// The section name of a section line, or "" for any other line.
std::string SectionOf(const std::string& line) {
  const velkor::IniLine l = velkor::ParseIniLine(line);
  return l.kind == velkor::IniLine::Kind::kSection ? std::string(l.name) : "";
}

std::string KeyOf(const std::string& line) {
  const velkor::IniLine l = velkor::ParseIniLine(line);
  return l.kind == velkor::IniLine::Kind::kEntry ? std::string(l.name) : "";
}

}  // namespace

std::string SetIniKeys(const std::string& text, const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& keys) {
  // A text that begins with an empty line has first_end 0 and so gets CR LF.
  const size_t first_end = text.find('\n');
  const std::string eol =
      first_end != std::string::npos && first_end > 0 && text[first_end - 1] != '\r' ? "\n"
                                                                                     : "\r\n";
  std::vector<std::string> lines = SplitLines(text);
  std::vector<bool> done(keys.size(), false);
  // The first section of that name, as the profile functions read it.
  size_t begin = lines.size(), end = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (begin == lines.size()) {
      if (IsLine(lines[i], velkor::IniLine::Kind::kSection) &&
          SameName(SectionOf(lines[i]), section))
        begin = i;
    } else if (IsLine(lines[i], velkor::IniLine::Kind::kSection)) {
      end = i;
      break;
    }
  }
  if (begin == lines.size()) {
    lines.push_back("[" + section + "]");
    begin = lines.size() - 1;
    end = lines.size();
  }
  for (size_t i = begin + 1; i < end; ++i) {
    for (size_t k = 0; k < keys.size(); ++k) {
      // The done flag confines a key to its first matching line; a later duplicate in the section
      // keeps its old value.
      if (!done[k] && SameName(KeyOf(lines[i]), keys[k].first)) {
        lines[i] = keys[k].first + "=" + keys[k].second;
        done[k] = true;
      }
    }
  }
  // New keys go after the section's last non-blank line.
  size_t at = end;
  while (at > begin + 1 && IsLine(lines[at - 1], velkor::IniLine::Kind::kBlank)) --at;
  // Each insert goes to the same index, so walking backwards leaves the new keys in the caller's
  // order.
  for (size_t k = keys.size(); k-- > 0;)
    if (!done[k])
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                   keys[k].first + "=" + keys[k].second);
  std::string out;
  for (const std::string& line : lines) out += line + eol;
  return out;
}

}  // namespace velkor::pack
