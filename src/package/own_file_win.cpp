#include "package/own_file_win.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "package/read_only_file.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "base/string_alloc.h"
#include "base/text.h"

namespace velkor {

namespace {

// Positioned reads through one handle: each read first moves the file position to its offset,
// so readers of the same handle never depend on where another left it. (The program does all
// its work on one thread. A read that names its offset in an OVERLAPPED block would do the same
// in one call, but costs Wine an extra round trip to its server on every read.)
class HandleReader final : public PositionedReader {
 public:
  HandleReader(HANDLE file, std::int64_t size) : file_(file), size_(size) {}
  std::int64_t Size() const override { return size_; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count) override {
    if (offset < 0 || offset >= size_ || count == 0) return 0;
    count = static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t(count), size_ - offset));
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN)) return 0;
    std::size_t done = 0;
    while (done < count) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, kMaxStep));
      DWORD got = 0;
      if (!ReadFile(file_, buffer + done, want, &got, nullptr) || got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  static constexpr std::size_t kMaxStep = 1u << 20;
  HANDLE file_;
  std::int64_t size_;
};

struct OwnFileState {
  std::string path;  // "" while no own file is set
  ScopedHandle handle;
  std::unique_ptr<HandleReader> reader;
} g_own;

}  // namespace

bool OpenOwnFile(const std::string& path) {
  CloseOwnFile();
  g_own.path = path;
  // Read sharing only: nobody may write, rename or delete the file while we hold it. The
  // system's own mapping of the running image does not conflict with this.
  g_own.handle.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const std::int64_t size = g_own.handle.valid() ? HandleFileSize(g_own.handle.get()) : -1;
  if (size < 0) {
    g_own.handle.Close();
    return false;
  }
  g_own.reader = std::make_unique<HandleReader>(g_own.handle.get(), size);
  return true;
}

void CloseOwnFile() {
  g_own.reader.reset();
  g_own.handle.Close();
  g_own.path.clear();
}

bool IsOwnFilePath(const std::string& path) {
  return !g_own.path.empty() && UpperAscii(path) == UpperAscii(g_own.path);
}

std::unique_ptr<PositionedReader> OpenPackageReader(const std::string& path) {
  if (IsOwnFilePath(path)) {
    if (!g_own.reader) return nullptr;
    return std::make_unique<BorrowedReader>(*g_own.reader);
  }
  auto file = std::make_unique<ReadOnlyFile>(path);
  if (!file->is_open()) return nullptr;
  return file;
}

TGFileInfo ReadPackageDescriptor(const std::string& path) {
  const std::unique_ptr<PositionedReader> file = OpenPackageReader(path);
  return file ? TGFileInfo(*file) : TGFileInfo();
}

bool OwnFileWriteTime(FILETIME* time) {
  return g_own.handle.valid() && GetFileTime(g_own.handle.get(), nullptr, nullptr, time);
}

std::uint32_t OwnFileDosDate() {
  FILETIME time;
  return OwnFileWriteTime(&time) ? FileTimeToDosDate(time) : 0;
}

std::string ReadOwnFile() {
  if (!g_own.reader) return "";
  const std::int64_t size = g_own.reader->Size();
  std::string bytes;
  if (static_cast<std::uint64_t>(size) > bytes.max_size()) return "";
  if (!TryResize(bytes, static_cast<std::size_t>(size))) return "";
  if (!ReadExactAt(*g_own.reader, 0, bytes.data(), bytes.size())) return "";
  return bytes;
}

bool CopyOwnFileTo(const std::string& target, DWORD* error) {
  *error = 0;
  if (!g_own.reader) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  ScopedHandle out(CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) {
    *error = GetLastError();
    return false;
  }
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<char> piece(kPiece);
  const std::int64_t size = g_own.reader->Size();
  bool ok = true;
  for (std::int64_t at = 0; ok && at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - at, kPiece));
    const std::size_t got = g_own.reader->ReadAt(at, piece.data(), want);
    if (got != want) {
      *error = ERROR_READ_FAULT;
      ok = false;
    }
    // A write may take only part of the piece (a disk filling up); the next one then says why.
    for (std::size_t done = 0; ok && done < got;) {
      DWORD put = 0;
      if (!WriteFile(out.get(), piece.data() + done, static_cast<DWORD>(got - done), &put,
                     nullptr)) {
        *error = GetLastError();
        ok = false;
      } else if (put == 0) {
        *error = ERROR_WRITE_FAULT;
        ok = false;
      }
      done += put;
    }
    at += static_cast<std::int64_t>(got);
  }
  FILETIME time;
  if (ok && OwnFileWriteTime(&time)) SetFileTime(out.get(), nullptr, nullptr, &time);
  if (!out.Close() && ok) {
    *error = GetLastError();
    ok = false;
  }
  // A copy cut short must not be started or taken for the program.
  if (!ok) DeleteFileA(target.c_str());
  return ok;
}

ScopedHandle HoldIfSameAsOwnFile(const std::string& path) {
  if (!g_own.reader) return {};
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  const std::int64_t own_size = g_own.reader->Size();
  if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart != own_size) return {};
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<char> own(kPiece), theirs(kPiece);
  for (std::int64_t at = 0; at < own_size;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(own_size - at, kPiece));
    DWORD got = 0;
    if (g_own.reader->ReadAt(at, own.data(), want) != want ||
        !ReadFile(file.get(), theirs.data(), static_cast<DWORD>(want), &got, nullptr) ||
        got != want || !std::equal(own.begin(), own.begin() + want, theirs.begin()))
      return {};
    at += static_cast<std::int64_t>(want);
  }
  return file;
}

}  // namespace velkor
