#pragma once
// IniFiles kept in memory, read from INI text the way the profile functions read it (see
// base/ini_text.h). Tests and the fuzz targets put the agent's decisions on it; the running agent
// uses the profile functions.
#include <map>
#include <string>
#include <vector>

#include "agent/agent_settings.h"
#include "base/ini_text.h"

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
  using File = IniDocument;

  std::map<std::string, File> files_;
  int writes_ = 0;
};

}  // namespace velkor
