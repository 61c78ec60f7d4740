/*
 * Answers INI reads and writes from parsed documents held in a map under the exact file string.
 * Load fills an entry and WriteString adds whatever is missing, while ReadString falls back to the
 * default without creating anything.
 */
#include "agent/memory_ini.h"

namespace velkor {

void MemoryIniFiles::Load(const std::string& file, const std::string& text) {
  ParseIniText(text, files_[file]);
}

void MemoryIniFiles::Remove(const std::string& file) { files_.erase(file); }

bool MemoryIniFiles::Has(const std::string& file) const { return files_.count(file) != 0; }

std::string MemoryIniFiles::ReadString(const std::string& file, const std::string& section,
                                       const std::string& key, const std::string& def) {
  const auto found = files_.find(file);
  if (found == files_.end()) return def;
  // Only a null pointer selects the default; a value that is found is returned even when empty.
  const std::string* value = FindIniValue(found->second, section, key);
  return value ? *value : def;
}

bool MemoryIniFiles::WriteString(const std::string& file, const std::string& section,
                                 const std::string& key, const std::string& value) {
  File& f = files_[file];
  IniSection* target = FindIniSection(f, section);
  if (!target) {
    f.sections.push_back(IniSection{section, 0, {}});
    target = &f.sections.back();
  }
  ++writes_;
  // Trimmed here because ReadString hands out the stored text unchanged.
  const std::string stored(TrimIniBlanks(value));
  for (IniEntry& e : target->entries)
    if (SameName(e.key, key)) {
      e.value = stored;
      return true;
    }
  target->entries.push_back(IniEntry{key, stored, 0});
  return true;
}

}  // namespace velkor
