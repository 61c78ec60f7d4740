#include "win/text_win.h"

#include <windows.h>

#include "base/text.h"

namespace velkor {

namespace {

// The path routines must not split a double-byte character; install the system's test as soon
// as this file is part of the program, before any of them can run.
[[maybe_unused]] const bool g_lead_byte_test_installed = [] {
  SetLeadByteTest(&IsLeadByte);
  return true;
}();

}  // namespace

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

std::string ExePath() {
  // A module path can be longer than MAX_PATH; grow the buffer until the name fits.
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) return "";
    buf.resize(buf.size() * 2);
  }
}

std::string ExeDir(bool with_slash) { return SetTrailingSlash(FolderPart(ExePath()), with_slash); }

}  // namespace velkor
