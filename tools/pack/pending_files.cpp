#include "pending_files.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// Every temporary file that exists, by path, and whether the run is being torn down.
struct TemporaryFiles {
  std::mutex lock;
  std::set<std::string> paths;
};
TemporaryFiles& Registry() {
  static TemporaryFiles files;
  return files;
}

// Creates `path` for writing only when nothing (no file, no link) is there; the open descriptor
// or -1 with errno set.
int CreateExclusively(const fs::path& path) {
#ifdef _WIN32
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
}

void CloseDescriptor(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
}

}  // namespace

std::string SystemReason() { return std::strerror(errno); }

std::string ReadInputFile(const fs::path& path, const std::string& what, std::string* bytes) {
  const std::string head = "cannot read " + what + (what.empty() ? "" : " ") + path.string() + ": ";
  std::error_code ec;
  if (fs::is_directory(path, ec)) return head + "it is a folder";
  std::ifstream in(path, std::ios::binary);
  if (!in) return head + SystemReason();
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return head + SystemReason();
  return "";
}

PendingFiles::~PendingFiles() {
  if (committed_) return;
  TemporaryFiles& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  std::error_code ec;
  for (const Entry& f : files_) {
    fs::remove(f.temp, ec);
    registry.paths.erase(f.temp.string());
  }
}

int PendingFiles::Create(const fs::path& final_path) {
  std::random_device rd;
  TemporaryFiles& registry = Registry();
  // A name someone else holds is passed over; a few tries find a free one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temp = final_path;
    temp += ".tmp" + std::to_string(rd() % 1000000);
    std::lock_guard<std::mutex> hold(registry.lock);
    const int fd = CreateExclusively(temp);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error_ = "cannot write " + final_path.string() + ": " + SystemReason();
      return -1;
    }
    CloseDescriptor(fd);
    registry.paths.insert(temp.string());
    files_.push_back({final_path, temp});
    return static_cast<int>(files_.size()) - 1;
  }
  error_ = "cannot write " + final_path.string() + ": no free temporary name beside it";
  return -1;
}

std::string PendingFiles::Add(const fs::path& final_path, const std::string& bytes) {
  const int index = Create(final_path);
  if (index < 0) return error_;
  std::ofstream out(temp(index), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return "cannot write " + final_path.string() + ": " + SystemReason();
  return "";
}

std::string PendingFiles::Commit() {
  // The whole set is renamed, or an interruption removes the whole set first.
  TemporaryFiles& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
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
    registry.paths.erase(f.temp.string());
  }
  committed_ = true;
  return "";
}

std::string WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  PendingFiles files;
  if (auto e = files.Add(path, bytes); !e.empty()) return e;
  if (auto e = files.Commit(); !e.empty()) return "cannot write " + path.string() + ": " + e;
  return "";
}

void RemoveAllTemporaryFiles() {
  TemporaryFiles& registry = Registry();
  // Held for good: the process ends right after, and no Commit may start.
  registry.lock.lock();
  std::error_code ec;
  for (const std::string& p : registry.paths) fs::remove(p, ec);
  registry.paths.clear();
}

}  // namespace velkor::pack
