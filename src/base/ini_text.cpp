#include "base/ini_text.h"

namespace velkor {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasKey(const IniSection& section, std::string_view key) {
  for (const IniEntry& e : section.entries)
    if (SameName(e.key, key)) return true;
  return false;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::string_view TrimIniBlanks(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && (IsBlank(t.back()) || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

IniLine ParseIniLine(std::string_view raw) {
  IniLine line;
  line.text = TrimIniBlanks(raw);
  const std::string_view t = line.text;
  if (t.empty()) return line;
  if (t.front() == ';' || t.front() == '#') {
    line.kind = IniLine::Kind::kComment;
    return line;
  }
  if (t.front() == '[') {
    const std::size_t close = t.find(']');
    line.kind = IniLine::Kind::kSection;
    line.name = TrimIniBlanks(t.substr(1, close == std::string_view::npos ? close : close - 1));
    line.closed = t.back() == ']';
    return line;
  }
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    line.kind = IniLine::Kind::kOther;
    return line;
  }
  line.kind = IniLine::Kind::kEntry;
  line.name = TrimIniBlanks(t.substr(0, eq));
  std::string_view value = TrimIniBlanks(t.substr(eq + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  line.value = value;
  return line;
}

IniOddity ParseIniText(std::string_view text, IniDocument& doc) {
  doc.sections.clear();
  IniOddity first;
  // Only the first oddity is kept; null for any later one.
  auto note = [&](IniOddity::Kind kind, int line, std::string_view name) -> IniOddity* {
    if (first.kind != IniOddity::Kind::kNone) return nullptr;
    first.kind = kind;
    first.line = line;
    first.name = std::string(name);
    return &first;
  };
  IniSection* current = nullptr;
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const IniLine line = ParseIniLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    switch (line.kind) {
      case IniLine::Kind::kBlank:
      case IniLine::Kind::kComment:
        break;
      case IniLine::Kind::kSection:
        if (!line.closed) note(IniOddity::Kind::kUnclosedSection, number, line.name);
        if (line.name.empty()) note(IniOddity::Kind::kEmptySectionName, number, line.name);
        if (FindIniSection(doc, line.name)) note(IniOddity::Kind::kSectionTwice, number, line.name);
        doc.sections.push_back({std::string(line.name), number, {}});
        current = &doc.sections.back();
        break;
      case IniLine::Kind::kOther:
        if (IniOddity* o = note(IniOddity::Kind::kNotAnEntry, number, ""))
          o->text = std::string(line.text);
        break;
      case IniLine::Kind::kEntry:
        if (!current) {
          note(IniOddity::Kind::kEntryOutsideSection, number, line.name);
          break;
        }
        if (line.name.empty()) note(IniOddity::Kind::kEmptyKey, number, line.name);
        if (HasKey(*current, line.name))
          if (IniOddity* o = note(IniOddity::Kind::kKeyTwice, number, line.name))
            o->section = current->name;
        current->entries.push_back({std::string(line.name), std::string(line.value), number});
        break;
    }
  }
  return first;
}

IniSection* FindIniSection(IniDocument& doc, std::string_view name) {
  for (IniSection& s : doc.sections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

const std::string* FindIniValue(const IniDocument& doc, std::string_view section,
                                std::string_view key) {
  for (const IniSection& s : doc.sections) {
    if (!SameName(s.name, section)) continue;
    for (const IniEntry& e : s.entries)
      if (SameName(e.key, key)) return &e.value;
  }
  return nullptr;
}

std::string IniValueInText(std::string_view text, std::string_view section, std::string_view key) {
  IniDocument doc;
  ParseIniText(text, doc);
  const std::string* value = FindIniValue(doc, section, key);
  return value ? *value : "";
}

std::string SetIniValueInText(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view value) {
  value = TrimIniBlanks(value.substr(0, value.find_first_of("\r\n")));
  const std::string entry = std::string(key) + "=" + std::string(value);
  // Offsets into `text`: the line that holds the key, and where a new key would go (the end of
  // the first matching section's header or last entry).
  std::size_t found_begin = std::string_view::npos, found_end = 0;
  std::size_t insert_at = std::string_view::npos;
  bool in_section = false, in_first = false, seen_section = false;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const IniLine line = ParseIniLine(text.substr(begin, end - begin));
    if (line.kind == IniLine::Kind::kSection) {
      in_section = SameName(line.name, section);
      in_first = in_section && !seen_section;
      seen_section = seen_section || in_section;
      if (in_first) insert_at = end;
    } else if (line.kind == IniLine::Kind::kEntry && in_section) {
      if (in_first) insert_at = end;
      if (found_begin == std::string_view::npos && SameName(line.name, key)) {
        found_begin = begin;
        found_end = end;
      }
    }
    begin = end;
  }
  std::string out;
  if (found_begin != std::string_view::npos) {
    // The line's own ending stays: LF, CR LF, or none at the end of the text.
    std::string_view ending = text.substr(found_begin, found_end - found_begin);
    ending = ending.substr(ending.find_last_not_of("\r\n") + 1);
    out.append(text.substr(0, found_begin)).append(entry).append(ending);
    out.append(text.substr(found_end));
    return out;
  }
  // Added lines end as the text's lines do; CR LF in a text without line ends.
  const bool lf_only =
      text.find('\n') != std::string_view::npos && text.find("\r\n") == std::string_view::npos;
  const char* eol = lf_only ? "\n" : "\r\n";
  const std::size_t at = insert_at == std::string_view::npos ? text.size() : insert_at;
  out.append(text.substr(0, at));
  if (!out.empty() && out.back() != '\n') out.append(eol);
  if (insert_at == std::string_view::npos) out.append("[").append(section).append("]").append(eol);
  out.append(entry).append(eol).append(text.substr(at));
  return out;
}

}  // namespace velkor
