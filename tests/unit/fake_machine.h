#pragma once
// A machine for the folder and macro rules: folders, registry values and shell answers as the
// test sets them, folder names compared without regard to case as the system does, and a count
// of every question asked.
#include <map>
#include <set>
#include <string>

#include "machine/macros.h"
#include "base/dates.h"
#include "base/text.h"

namespace velkor {

class FakeFolders : public FolderSource {
 public:
  std::string windows = "C:\\windows";
  std::string system = "C:\\windows\\system32";
  std::string temp = "C:\\users\\ann\\Temp\\";
  std::string owner = "Ann Owner";
  std::map<std::string, std::string> registry;  // key path + "|" + value name
  std::map<int, std::string> special;           // SHGetSpecialFolderPath answers
  std::map<int, std::string> shell;             // SHGetFolderPath answers
  std::set<std::string> dirs;                   // existing folders, upper-cased
  int queries = 0;
  int windows_asked = 0;
  std::map<std::string, int> exists_asked;      // DirExists questions per path

  void AddDirs(std::initializer_list<std::string> paths) {
    for (const std::string& p : paths) dirs.insert(UpperAscii(p));
  }

  std::string WindowsDirectory() override { return ++queries, ++windows_asked, windows; }
  std::string SystemDirectory() override { return ++queries, system; }
  std::string TempPath() override { return ++queries, temp; }
  std::string RegisteredOwner() override { return ++queries, owner; }
  std::string RegistryString(const std::string& key_path, const std::string& value) override {
    ++queries;
    const auto it = registry.find(key_path + "|" + value);
    return it == registry.end() ? "" : it->second;
  }
  std::string SpecialFolderPath(int csidl) override {
    ++queries;
    const auto it = special.find(csidl);
    return it == special.end() ? "" : it->second;
  }
  std::string FolderPath(int csidl) override {
    ++queries;
    const auto it = shell.find(csidl);
    return it == shell.end() ? "" : it->second;
  }
  bool DirExists(const std::string& path) override {
    ++queries;
    ++exists_asked[path];
    std::string key = UpperAscii(path);
    if (key.size() > 3 && key.back() == '\\') key.pop_back();  // "C:\a\" names "C:\a"
    return dirs.count(key) != 0;
  }
};

class FakeMachine : public MacroMachine {
 public:
  FakeFolders folders;
  DateTimeParts now{2005, 2, 1, 9, 5, 3, 0};
  std::string date_sep = "/";
  std::string time_sep = ":";
  const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
  std::string exe_dir = "C:\\Downloads";
  std::string origin_dir = "D:\\Media";
  std::string current_dir = "C:\\work";
  int queries = 0;  // questions other than folder ones

  // Every question this machine was asked, folders included.
  int AllQueries() const { return queries + folders.queries; }

  FolderSource& Folders() override { return folders; }
  std::string CurrentUserName() override { return ++queries, "ann"; }
  std::string RegisteredOwner() override { return ++queries, folders.owner; }
  std::string RegisteredOrganization() override { return ++queries, "Ann Corp"; }
  std::string ComputerName() override { return ++queries, "DESK"; }
  std::string CurrentDomainName() override { return ++queries, "HOME"; }
  double Now() override { return ++queries, EncodeDateTime(now); }
  std::string DateSeparator() override { return ++queries, date_sep; }
  std::string TimeSeparator() override { return ++queries, time_sep; }
  std::string MonthName(int month) override { return ++queries, months[month - 1]; }
  std::string ExeDir() override { return ++queries, exe_dir; }
  std::string OriginDir() override { return ++queries, origin_dir; }

  // Resolves "." and ".." the way the system does for drive paths; relative paths start in
  // `current_dir`.
  std::string FullPath(const std::string& path) override {
    ++queries;
    std::string p = path.size() >= 2 && path[1] == ':' ? path : current_dir + "\\" + path;
    std::string out;
    std::size_t start = 0;
    while (start <= p.size()) {
      std::size_t end = p.find('\\', start);
      if (end == std::string::npos) end = p.size();
      const std::string part = p.substr(start, end - start);
      if (part == "..") {
        const std::size_t cut = out.rfind('\\');
        if (cut != std::string::npos) out.erase(cut);  // never above the drive
      } else if (part != "." && !part.empty()) {
        out += out.empty() ? part : "\\" + part;
      }
      start = end + 1;
    }
    return out;
  }
};

}  // namespace velkor
