#include "pending_files.h"

#include <fstream>
#include <random>
#include <system_error>

namespace velkor::pack {

namespace fs = std::filesystem;

PendingFiles::~PendingFiles() {
  if (committed_) return;
  std::error_code ec;
  for (const Entry& f : files_) fs::remove(f.temp, ec);
}

int PendingFiles::Create(const fs::path& final_path) {
  std::random_device rd;
  fs::path temp = final_path;
  temp += ".tmp" + std::to_string(rd() % 1000000);
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) return -1;
  files_.push_back({final_path, temp});
  return static_cast<int>(files_.size()) - 1;
}

std::string PendingFiles::Add(const fs::path& final_path, const std::string& bytes) {
  const int index = Create(final_path);
  if (index < 0) return "cannot write " + final_path.string();
  std::ofstream out(temp(index), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return "cannot write " + final_path.string();
  return "";
}

std::string PendingFiles::Commit() {
  for (const Entry& f : files_) {
    std::error_code ec;
    fs::rename(f.temp, f.final_path, ec);
    if (ec) {
      // Where a rename does not replace an existing file, make room first.
      fs::remove(f.final_path, ec);
      fs::rename(f.temp, f.final_path, ec);
    }
    if (ec)
      return "cannot rename " + f.temp.string() + " to " + f.final_path.string() + ": " +
             ec.message();
  }
  committed_ = true;
  return "";
}

std::string WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  PendingFiles files;
  if (auto e = files.Add(path, bytes); !e.empty()) return e;
  if (!files.Commit().empty()) return "cannot write " + path.string();
  return "";
}

}  // namespace velkor::pack
