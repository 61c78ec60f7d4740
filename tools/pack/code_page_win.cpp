// The code page conversions of a Windows build: the system's own code page tables.
#include <windows.h>

#include <string>

#include "code_page.h"

namespace velkor::pack {

namespace {

// Measures first, then converts into a buffer of exactly that size. The empty string is answered
// apart because MultiByteToWideChar treats a length of 0 as an error. Both callers pass
// MB_ERR_INVALID_CHARS, so malformed input fails instead of being replaced.
bool ToWide(UINT code_page, DWORD flags, const std::string& in, std::wstring* out) {
  if (in.empty()) return out->clear(), true;
  const int n = MultiByteToWideChar(code_page, flags, in.data(), int(in.size()), nullptr, 0);
  if (n <= 0) return false;
  out->assign(size_t(n), L'\0');
  return MultiByteToWideChar(code_page, flags, in.data(), int(in.size()), out->data(), n) == n;
}

}  // namespace

bool SystemUtf8ToCodePage(const std::string& utf8, int code_page, std::string* out) {
  std::wstring wide;
  if (!ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, &wide)) return false;
  if (wide.empty()) return out->clear(), true;
  // Windows sets this when a character has no place in the page and a default would be written for
  // it. With WC_NO_BEST_FIT_CHARS a merely similar character counts as missing too.
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(UINT(code_page), WC_NO_BEST_FIT_CHARS, wide.data(),
                                    int(wide.size()), nullptr, 0, nullptr, &used_default);
  if (n <= 0 || used_default) return false;
  out->assign(size_t(n), '\0');
  return WideCharToMultiByte(UINT(code_page), WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()),
                             out->data(), n, nullptr, &used_default) == n &&
         !used_default;
}

bool SystemCodePageToUtf8(const std::string& bytes, int code_page, std::string* out) {
  std::wstring wide;
  if (!ToWide(UINT(code_page), MB_ERR_INVALID_CHARS, bytes, &wide)) return false;
  if (wide.empty()) return out->clear(), true;
  // For CP_UTF8 the default-character arguments must be null, otherwise the call fails.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out->assign(size_t(n), '\0');
  return WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out->data(), n, nullptr,
                             nullptr) == n;
}

}  // namespace velkor::pack
