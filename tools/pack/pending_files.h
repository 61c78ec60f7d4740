#pragma once
// Outputs written under temporary names beside their final ones and renamed only when all of
// them are complete, so a failed run leaves no half-written file behind and an agent that reads
// a published file never sees it half written.
//
// Temporary files are created exclusively under a fresh name (never through an existing file or
// link), and every one that exists is listed process-wide, so that an interrupted run can remove
// them (RemoveAllTemporaryFiles) before it ends.

#include <filesystem>
#include <string>
#include <vector>

namespace velkor::pack {

class PendingFiles {
 public:
  PendingFiles() = default;
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;
  // Removes every temporary file unless Commit succeeded.
  ~PendingFiles();

  // Creates an empty temporary file for `final_path`; its index, or -1 when it cannot be created
  // (error() then says why).
  int Create(const std::filesystem::path& final_path);
  // Creates the temporary file for `final_path` holding `bytes`. "" or
  // "cannot write <final>: <reason>".
  std::string Add(const std::filesystem::path& final_path, const std::string& bytes);

  const std::filesystem::path& temp(int index) const { return files_[index].temp; }
  const std::filesystem::path& final_path(int index) const { return files_[index].final_path; }
  size_t size() const { return files_.size(); }
  // Why the last Create failed: "cannot write <final>: <reason>".
  const std::string& error() const { return error_; }

  // Renames every temporary file to its final name, in the order they were created, replacing
  // what is there. "" or one line saying which rename failed.
  std::string Commit();

 private:
  struct Entry {
    std::filesystem::path final_path, temp;
  };
  std::vector<Entry> files_;
  std::string error_;
  bool committed_ = false;
};

// Writes `bytes` to `path` through a temporary file. "" or "cannot write <path>: <reason>".
std::string WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

// Removes every temporary file of every PendingFiles of the process, and keeps any later Commit
// from renaming: for a run that is being interrupted. Never returns to a Commit in progress.
void RemoveAllTemporaryFiles();

// Reads the whole of an input file into *bytes; "" or "cannot read <what> <path>: <reason>"
// (a folder is refused as such).
std::string ReadInputFile(const std::filesystem::path& path, const std::string& what,
                          std::string* bytes);

// The system's text for the last error of the C library ("Permission denied").
std::string SystemReason();

}  // namespace velkor::pack
