#pragma once
// The plain output calls of the unpack ceiling: one file open at a time, written in one call per
// block and closed with its date. ceiling_io_posix.cpp uses open/write/close natively;
// ceiling_io_win.cpp uses CreateFile/WriteFile/SetFileTime/CloseHandle, so that the ceiling run
// under Wine pays what the stub's writes pay there.
#include <cstddef>
#include <cstdint>
#include <string>

extern const char kPathSeparator;

class OutFile {
 public:
  OutFile() = default;
  ~OutFile() { Close(0); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  bool Open(const std::string& path);  // appends, creating the file
  bool Write(const char* data, size_t len);
  // Closes the open file (if any), giving it the packed date when not 0.
  bool Close(uint32_t dos_date);

 private:
  intptr_t handle_ = -1;
};
