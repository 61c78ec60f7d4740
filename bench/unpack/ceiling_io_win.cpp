/*
 * Appends blocks to one file through a Win32 handle held as an integer, -1 when none is open.
 */
#include <windows.h>

#include "ceiling_io.h"

const char kPathSeparator = '\\';

bool OutFile::Open(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER zero{};
  // OPEN_ALWAYS keeps old content but starts at offset 0, where new blocks would overwrite it.
  SetFilePointerEx(h, zero, nullptr, FILE_END);
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool OutFile::Write(const char* data, size_t len) {
  while (len > 0) {
    // Capped at 1 MiB, so a larger size_t is never truncated to DWORD.
    const DWORD want = DWORD(len > (1u << 20) ? (1u << 20) : len);
    DWORD put = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data, want, &put, nullptr) || put == 0)
      return false;
    data += put;
    len -= put;
  }
  return true;
}

bool OutFile::Close(uint32_t dos_date) {
  if (handle_ == -1) return true;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  FILETIME local, utc;
  // High word date, low word time, both local; a failed conversion skips the stamp without failing
  // the close.
  if (dos_date != 0 &&
      DosDateTimeToFileTime(WORD(dos_date >> 16), WORD(dos_date & 0xFFFF), &local) &&
      LocalFileTimeToFileTime(&local, &utc)) {
    SetFileTime(h, nullptr, nullptr, &utc);
  }
  handle_ = -1;
  return CloseHandle(h) != FALSE;
}
