/*
 * Carries out the unpacker's file requests through C stdio and std::filesystem, and passes
 * dialogs, progress and viewer lines to optional hooks. Paths arrive with backslashes and go
 * through LocalPath before they reach the system, while the date hook gets them untranslated.
 * Opening a target yields a FileTarget that keeps references to its host and to the host's
 * last_error_, so it must not outlive the host. Failed opens, writes and closes store their text
 * there, and the next such failure replaces it, so LastErrorText has to be read straight away.
 */
#include "package/unpack_file_host.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/file_date.h"
#include "package/read_only_file.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

class FileTarget : public UnpackTarget {
 public:
  FileTarget(std::FILE* f, std::string path, FileUnpackHost& host, std::string& last_error)
      : f_(f), path_(std::move(path)), host_(host), last_error_(last_error) {}
  // Covers a target dropped without Close: the handle is released, but no date is set and a failed
  // flush goes unreported.
  ~FileTarget() override {
    if (f_) std::fclose(f_);
  }
  bool Write(const char* data, size_t len) override {
    if (len == 0) return true;
    if (std::fwrite(data, 1, len, f_) == len) return true;
    last_error_ = std::strerror(errno);
    return false;
  }
  bool Close(uint32_t dos_date) override {
    // fwrite may only have filled a buffer, so a full disk can first show up here. The handle is
    // gone even when fclose fails, so f_ is cleared at once to keep the destructor from closing it
    // twice.
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    if (!ok) {
      last_error_ = std::strerror(errno);
      return false;
    }
    // The date comes after the close because flushing buffered data would change the modification
    // time again. A date that cannot be set does not fail the close.
    if (dos_date != 0 && host_.set_date) host_.set_date(path_, dos_date);
    return true;
  }

 private:
  std::FILE* f_;
  std::string path_;  // the unpacker's form, as the date hook expects it
  FileUnpackHost& host_;
  std::string& last_error_;
};

}  // namespace

bool DosDateTimeToUnix(uint32_t dos_date, int64_t& unix_seconds) {
  const DosDateParts parts = UnpackDosDateTime(dos_date);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes tm_year 124 and tm_mon
  // 2.
  tm.tm_year = parts.year - 1900;
  tm.tm_mon = parts.month - 1;
  tm.tm_mday = parts.day;
  tm.tm_hour = parts.hour;
  tm.tm_min = parts.minute;
  tm.tm_sec = parts.second;
  // A negative value lets mktime work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  // mktime would normalise such fields instead of refusing them: month 0 gives tm_mon -1, which
  // would turn into December of the year before.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59)
    return false;
  const std::time_t t = std::mktime(&tm);
  if (t == std::time_t(-1)) return false;
  unix_seconds = int64_t(t);
  return true;
}

bool SetFileDosDate(const std::string& path, uint32_t dos_date) {
  int64_t seconds = 0;
  if (!DosDateTimeToUnix(dos_date, seconds)) return false;
  // The file clock may count from another epoch than the system clock, hence the conversion
  // through from_sys.
  const auto sys = std::chrono::sys_seconds{std::chrono::seconds{seconds}};
  std::error_code ec;
  fs::last_write_time(FileUnpackHost::LocalPath(path), std::chrono::file_clock::from_sys(sys), ec);
  return !ec;
}

std::string FileUnpackHost::LocalPath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string local = path;
  for (char& c : local)
    if (c == '\\') c = '/';
  return local;
#endif
}

std::unique_ptr<UnpackSource> FileUnpackHost::OpenVolume(const std::string& path) {
  // The package reader's file opens with sharing allowed.
  auto source = std::make_unique<ReadOnlyFile>();
  if (!source->Open(LocalPath(path))) {
    last_error_ = std::strerror(errno);
    return nullptr;
  }
  return source;
}

bool FileUnpackHost::FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(LocalPath(path), ec);
}

std::unique_ptr<UnpackTarget> FileUnpackHost::OpenTarget(const std::string& path, bool append) {
  // Binary mode keeps the C library from translating line ends, which would alter the unpacked
  // bytes.
  std::FILE* f = std::fopen(LocalPath(path).c_str(), append ? "ab" : "wb");
  if (!f) {
    last_error_ = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FileTarget>(f, path, *this, last_error_);
}

int64_t FileUnpackHost::FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(LocalPath(path), ec);
  // On error file_size returns the largest unsigned value, which the cast would turn into -1, so
  // ec is tested first.
  return ec ? 0 : int64_t(size);
}

int64_t FileUnpackHost::FreeBytes(const std::string& path) {
  std::error_code ec;
  fs::path p = LocalPath(path);
  // The file itself may not exist; its folder tells the same disk.
  if (!fs::exists(p, ec)) p = p.parent_path();
  // A bare file name has an empty parent path; "." then stands for the current folder. `available`
  // is the space an ordinary process may use, which can be less than the free space.
  const fs::space_info info = fs::space(p.empty() ? fs::path(".") : p, ec);
  return ec ? -1 : int64_t(info.available);
}

bool FileUnpackHost::CreateFolder(const std::string& path, std::string& error_text) {
  std::error_code ec;
  if (path.empty()) {
    error_text = std::make_error_code(std::errc::no_such_file_or_directory).message();
    return false;
  }
  const fs::path p = LocalPath(path);
  fs::create_directories(p, ec);
  // A path that already exists need not count as an error for create_directories, so this makes
  // sure that it is a folder and not a file.
  if (!ec && !fs::is_directory(p, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) error_text = ec.message();
  return !ec;
}

void FileUnpackHost::CopyFileDate(const std::string& from, const std::string& to) {
  std::error_code ec;
  const auto t = fs::last_write_time(LocalPath(from), ec);
  if (!ec) fs::last_write_time(LocalPath(to), t, ec);
}

std::string FileUnpackHost::LastErrorText() { return last_error_; }

void FileUnpackHost::Progress(int kind, int64_t range, int64_t position, int step) {
  if (on_progress) on_progress(kind, range, position, step);
}

uint32_t FileUnpackHost::TickCount() {
  using namespace std::chrono;
  // The count wraps after about 49.7 days. Unsigned differences stay right across the wrap: 5 -
  // 4294967290 gives 11.
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void FileUnpackHost::ErrorBox(const std::string& text, const std::string&, uint8_t) {
  if (on_error) on_error(text);
}

bool FileUnpackHost::OkCancelBox(const std::string& text, const std::string&, const std::string&,
                                 uint8_t) {
  return on_disk_prompt ? on_disk_prompt(text) : false;
}

void FileUnpackHost::ViewerLine(const std::string& line) {
  if (on_viewer_line) on_viewer_line(line);
}

}  // namespace velkor
