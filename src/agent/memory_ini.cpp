#include "agent/memory_ini.h"

#include "base/text.h"

namespace velkor {

namespace {

std::string TrimBlanks(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' ||
                         text[end - 1] == '\r')) {
    --end;
  }
  return text.substr(begin, end - begin);
}

std::string ProfileValue(const std::string& raw) {
  std::string value = TrimBlanks(raw);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

bool SameName(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

}  // namespace

void MemoryIniFiles::Load(const std::string& file, const std::string& text) {
  File parsed;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      parsed.push_back(Section{TrimBlanks(line.substr(1, close == std::string::npos
                                                             ? std::string::npos
                                                             : close - 1)),
                               {}});
      continue;
    }
    if (parsed.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    parsed.back().entries.push_back(
        Entry{TrimBlanks(line.substr(0, eq)), ProfileValue(line.substr(eq + 1))});
  }
  files_[file] = std::move(parsed);
}

void MemoryIniFiles::Remove(const std::string& file) { files_.erase(file); }

bool MemoryIniFiles::Has(const std::string& file) const { return files_.count(file) != 0; }

std::string MemoryIniFiles::ReadString(const std::string& file, const std::string& section,
                                       const std::string& key, const std::string& def) {
  const auto found = files_.find(file);
  if (found == files_.end()) return def;
  for (const Section& s : found->second) {
    if (!SameName(s.name, section)) continue;
    for (const Entry& e : s.entries)
      if (SameName(e.key, key)) return e.value;
  }
  return def;
}

bool MemoryIniFiles::WriteString(const std::string& file, const std::string& section,
                                 const std::string& key, const std::string& value) {
  File& f = files_[file];
  Section* target = nullptr;
  for (Section& s : f)
    if (SameName(s.name, section)) {
      target = &s;
      break;
    }
  if (!target) {
    f.push_back(Section{section, {}});
    target = &f.back();
  }
  ++writes_;
  for (Entry& e : target->entries)
    if (SameName(e.key, key)) {
      e.value = TrimBlanks(value);
      return true;
    }
  target->entries.push_back(Entry{key, TrimBlanks(value)});
  return true;
}

}  // namespace velkor
