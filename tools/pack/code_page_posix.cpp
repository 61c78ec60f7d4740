// The code page conversions of the build machine: glibc's iconv, which converts the Windows code
// pages by its own tables, whatever the machine's locale.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "code_page.h"

namespace velkor::pack {

namespace {

bool Convert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = result.data();
  size_t dst_left = result.size();
  const size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
  const bool flushed = iconv(cd, nullptr, nullptr, &dst, &dst_left) != size_t(-1);
  iconv_close(cd);
  if (done == size_t(-1) || !flushed || src_left != 0) return false;
  result.resize(result.size() - dst_left);
  *out = std::move(result);
  return true;
}

std::string IconvName(int code_page) { return "CP" + std::to_string(code_page); }

}  // namespace

bool SystemUtf8ToCodePage(const std::string& utf8, int code_page, std::string* out) {
  return Convert(IconvName(code_page).c_str(), "UTF-8", utf8, out);
}

bool SystemCodePageToUtf8(const std::string& bytes, int code_page, std::string* out) {
  return Convert("UTF-8", IconvName(code_page).c_str(), bytes, out);
}

}  // namespace velkor::pack
