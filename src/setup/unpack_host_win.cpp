/*
 * Serves the unpacker's requests for files, progress, waits and message boxes with Win32 calls and
 * the stub's helpers. Volumes and targets are handed out as objects that own their handles, so a
 * file closes at the latest when its object goes. A failed open keeps its error text, since later
 * calls can replace the system's own. Progress steps are counted and shown in batches; the pump,
 * waits, boxes and viewer lines flush them too. They share plain counters, so they must be called
 * from one thread.
 */
#include "setup/unpack_host_win.h"

#include <windows.h>

#include <utility>

#include "base/trace.h"
#include "ui/msg_box_win.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/system_info_win.h"
#include "win/ui_thread_win.h"
#include "win/worker_thread_win.h"

namespace velkor {

namespace {

class WinSource : public UnpackSource {
 public:
  explicit WinSource(ScopedHandle file) : file_(std::move(file)) {
    // If the size cannot be read it stays 0, and ReadAt then returns 0 for every offset.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file_.get(), &size)) size_ = size.QuadPart;
  }
  int64_t Size() const override { return size_; }
  // Returns the number of bytes read. Fewer than `len` means the end of the file or a failed read;
  // the count alone does not tell which.
  size_t ReadAt(int64_t offset, char* buf, size_t len) override {
    if (offset < 0 || offset >= size_) return 0;
    LARGE_INTEGER pos;
    pos.QuadPart = offset;
    if (!SetFilePointerEx(file_.get(), pos, nullptr, FILE_BEGIN)) return 0;
    size_t done = 0;
    while (done < len) {
      // ReadFile takes a 32-bit count, so a long read is split: 2.5 MiB goes as 1 MiB, 1 MiB and
      // 0.5 MiB.
      const DWORD want = static_cast<DWORD>(len - done > (1u << 20) ? (1u << 20) : len - done);
      DWORD got = 0;
      if (!ReadFile(file_.get(), buf + done, want, &got, nullptr) || got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  ScopedHandle file_;
  int64_t size_ = 0;
};

// The high word is the DOS date and the low word the time: 0x58216000 splits into 0x5821 and
// 0x6000. DOS times are local, while file times are kept in UTC, hence the second conversion.
bool DosDateToFileTime(uint32_t dos_date, FILETIME* utc) {
  FILETIME local;
  if (!DosDateTimeToFileTime(static_cast<WORD>(dos_date >> 16),
                             static_cast<WORD>(dos_date & 0xFFFF), &local))
    return false;
  return LocalFileTimeToFileTime(&local, utc) != FALSE;
}

class WinTarget : public UnpackTarget {
 public:
  explicit WinTarget(ScopedHandle file) : file_(std::move(file)) {}
  bool Write(const char* data, size_t len) override {
    size_t done = 0;
    while (done < len) {
      const DWORD want = static_cast<DWORD>(len - done > (1u << 20) ? (1u << 20) : len - done);
      DWORD put = 0;
      // A write that succeeds with no bytes counts as a failure, or the loop would never end.
      if (!WriteFile(file_.get(), data + done, want, &put, nullptr) || put == 0) return false;
      done += put;
    }
    return true;
  }
  bool Close(uint32_t dos_date) override {
    // A date of 0 leaves the time of writing in place. The date is set after the last write,
    // because a later write would change it again. Failing to set it is not reported; the result
    // tells only whether the handle closed.
    if (dos_date != 0) {
      FILETIME ft;
      if (DosDateToFileTime(dos_date, &ft)) SetFileTime(file_.get(), nullptr, nullptr, &ft);
    }
    return file_.Close();
  }

 private:
  ScopedHandle file_;
};

}  // namespace

std::unique_ptr<UnpackSource> WinUnpackHost::OpenVolume(const std::string& path) {
  // Sharing for writing lets a volume be opened even while another program has it open for
  // writing.
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    last_error_ = velkor::LastErrorText();
    return nullptr;
  }
  return std::make_unique<WinSource>(std::move(file));
}

bool WinUnpackHost::FileExists(const std::string& path) { return velkor::FileExists(path); }

std::unique_ptr<UnpackTarget> WinUnpackHost::OpenTarget(const std::string& path, bool append) {
  bool created = false;
  return Open(path, append, created);
}

std::unique_ptr<UnpackTarget> WinUnpackHost::OpenTargetToAppend(const std::string& path,
                                                                bool& created) {
  std::unique_ptr<UnpackTarget> target = Open(path, true, created);
  // When CreateFileA fails, Open returns before it sets `created`, so the answer comes from
  // whether the path exists.
  if (!target) created = !velkor::FileExists(path);
  return target;
}

std::unique_ptr<UnpackTarget> WinUnpackHost::Open(const std::string& path, bool append,
                                                  bool& created) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!file.valid()) {
    last_error_ = velkor::LastErrorText();
    return nullptr;
  }
  // Both dispositions report a file that was already there this way.
  created = GetLastError() != ERROR_ALREADY_EXISTS;
  // OPEN_ALWAYS leaves the file pointer at the start; without this move, appended data would
  // overwrite the beginning of the file.
  if (append) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) {
      last_error_ = velkor::LastErrorText();
      return nullptr;
    }
  }
  return std::make_unique<WinTarget>(std::move(file));
}

int64_t WinUnpackHost::FileSize(const std::string& path) { return FileSizeOf(path); }

int64_t WinUnpackHost::FreeBytes(const std::string& path) {
  return static_cast<int64_t>(DiskFreeBytes(path));
}

bool WinUnpackHost::CreateFolder(const std::string& path, std::string& error_text) {
  if (CreateFolderWithParents(path)) return true;
  error_text = velkor::LastErrorText();
  return false;
}

// Copies only the last-write time. It is a best effort: if either file cannot be opened or
// queried, the target keeps its own date and the caller is not told.
void WinUnpackHost::CopyFileDate(const std::string& from, const std::string& to) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(from.c_str(), GetFileExInfoStandard, &data)) return;
  const ScopedHandle file(CreateFileA(to.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return;
  SetFileTime(file.get(), nullptr, nullptr, &data.ftLastWriteTime);
}

std::string WinUnpackHost::LastErrorText() {
  return last_error_.empty() ? velkor::LastErrorText() : last_error_;
}

namespace {
// Moving a bar repaints it there and then, which costs about as much as writing a small file;
// steps are gathered and the bars moved at most this often.
constexpr uint32_t kStepIntervalMs = 50;
}  // namespace

// Kind 0 begins a new range and kind 1 counts one step; other kinds do nothing. Steps still
// pending are shown before the range changes, or they would be counted against the new one.
void WinUnpackHost::Progress(int kind, int64_t range, int64_t position, int step) {
  if (kind == 0) {
    ShowPendingSteps();
    display_.SetProgressRange(static_cast<int>(range), static_cast<int>(position), step);
  } else if (kind == 1) {
    ++pending_steps_;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x24 gives 52
    // ms, enough to show the steps.
    if (GetTickCount() - last_steps_ >= kStepIntervalMs) ShowPendingSteps();
  }
}

void WinUnpackHost::ShowPendingSteps() {
  last_steps_ = GetTickCount();
  if (pending_steps_ == 0) return;
  const int steps = pending_steps_;
  // Cleared before the display is called, so a nested call could not show the same steps twice.
  pending_steps_ = 0;
  display_.StepProgressBy(steps);
}

void WinUnpackHost::PumpMessages() {
  // Called after every read piece. Each look at the queue is a round trip to the window system,
  // so the queue is looked at once every few milliseconds, which keeps the window just as lively.
  constexpr uint32_t kPumpIntervalMs = 5;
  const uint32_t now = GetTickCount();
  if (now - last_pump_ < kPumpIntervalMs) return;
  last_pump_ = now;
  // Without this, steps counted just before a large file would stay unseen until the next step was
  // reported.
  if (pending_steps_ > 0 && now - last_steps_ >= kStepIntervalMs) ShowPendingSteps();
  PumpAndSleep(0);
}

void WinUnpackHost::WaitPumping(uint32_t milliseconds) {
  // Steps are shown first, since none can be added while the wait lasts and the bars would lag
  // behind.
  ShowPendingSteps();
  velkor::WaitPumping(milliseconds);
}

uint32_t WinUnpackHost::TickCount() { return GetTickCount(); }

void WinUnpackHost::ErrorBox(const std::string& text, const std::string& buttons, uint8_t charset) {
  ShowPendingSteps();
  velkor::ErrorBox(0, text, "", charset, buttons);
}

bool WinUnpackHost::OkCancelBox(const std::string& text, const std::string& caption,
                                const std::string& buttons, uint8_t charset) {
  ShowPendingSteps();
  return velkor::OkCancelBox(0, text, caption, charset, buttons);
}

void WinUnpackHost::EjectMedia(const std::string& path_on_drive) { EjectCD(path_on_drive); }

void WinUnpackHost::RegisterAutoPlayQuery() { velkor::RegisterAutoPlayQuery(); }

void WinUnpackHost::ViewerLine(const std::string& line) {
  ShowPendingSteps();  // the unpack time is written when the unpacking has ended
  ViewerWriteText(line);
}

uint32_t WinUnpackHost::ProcessId() { return GetCurrentProcessId(); }

std::unique_ptr<WorkerThread> WinUnpackHost::NewWorkerThread() { return NewWinWorkerThread(); }

}  // namespace velkor
