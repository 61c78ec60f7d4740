#pragma once
// IniFiles kept in memory, read from and written as INI text the way the profile functions treat
// it: sections and keys match without regard to case, the first occurrence wins, blanks and tabs
// around a value go and one pair of enclosing double quotes is removed. Tests and the fuzz
// targets put the agent's decisions on it; the running agent uses the profile functions.
#include <map>
#include <string>
#include <vector>

#include "agent/agent_settings.h"

namespace velkor {

class MemoryIniFiles : public IniFiles {
 public:
  // Replaces the content of `file` with the parsed `text`.
  void Load(const std::string& file, const std::string& text);
  // Drops `file`, as if it did not exist.
  void Remove(const std::string& file);
  bool Has(const std::string& file) const;

  std::string ReadString(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& def) override;
  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // Number of successful writes so far (all files).
  int writes() const { return writes_; }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  using File = std::vector<Section>;

  std::map<std::string, File> files_;
  int writes_ = 0;
};

}  // namespace velkor
