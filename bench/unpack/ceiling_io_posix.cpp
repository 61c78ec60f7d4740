#include <fcntl.h>
#include <unistd.h>

#include "ceiling_io.h"

const char kPathSeparator = '/';

bool OutFile::Open(const std::string& path) {
  handle_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  return handle_ >= 0;
}

bool OutFile::Write(const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = write(int(handle_), data, len);
    if (n <= 0) return false;
    data += n;
    len -= size_t(n);
  }
  return true;
}

// The native ceiling leaves the dates alone, as it always has, so its figures stay comparable.
bool OutFile::Close(uint32_t) {
  if (handle_ < 0) return true;
  const bool ok = close(int(handle_)) == 0;
  handle_ = -1;
  return ok;
}
