/*
 * Serves positioned reads from one C stream. Open measures the size once by seeking to the end,
 * and ReadAt clamps to that size and seeks before reading, so no read depends on where the
 * previous one stopped.
 */
#include "package/read_only_file.h"

#ifdef _WIN32
#include <share.h>
#endif

namespace velkor {

namespace {

bool SeekTo(std::FILE* f, std::int64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(f, offset, origin) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), origin) == 0;
#endif
}

std::int64_t Tell(std::FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return static_cast<std::int64_t>(ftello(f));
#endif
}

}  // namespace

bool ReadOnlyFile::Open(const std::string& path) {
  // Reopening releases the earlier stream first; it also resets the size, so a failed open reports
  // 0.
  Close();
#ifdef _WIN32
  // Deny nothing: the stub reads its own running image and files other programs may hold open.
  file_ = _fsopen(path.c_str(), "rb", _SH_DENYNO);
#else
  file_ = std::fopen(path.c_str(), "rb");
#endif
  if (file_ == nullptr) return false;
  if (!SeekTo(file_, 0, SEEK_END)) {
    Close();
    return false;
  }
  size_ = Tell(file_);
  if (size_ < 0) {
    Close();
    return false;
  }
  return true;
}

void ReadOnlyFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
}

std::size_t ReadOnlyFile::ReadAt(std::int64_t offset, char* buffer, std::size_t count) {
  if (file_ == nullptr || offset < 0 || offset >= size_ || count == 0) return 0;
  const std::int64_t left = size_ - offset;
  // With a size of 100, an offset of 90 and a count of 20, only 10 bytes are asked for.
  if (static_cast<std::uint64_t>(left) < count) count = static_cast<std::size_t>(left);
  if (!SeekTo(file_, offset, SEEK_SET)) return 0;
  return std::fread(buffer, 1, count, file_);
}

}  // namespace velkor
