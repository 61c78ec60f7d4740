/*
 * Does the calculations and text checks of a download without touching the network or disk. The
 * chunk size worked out from the file size feeds the step count, range and position of the
 * progress display, and a small window of recent reads yields the speed. Other functions name and
 * recognize partial files, judge whether an answer can continue one, resolve redirects and spot
 * HTML sent instead of a file. Apart from the speed window nothing keeps state, so those functions
 * can be called in any order.
 */
#include "net/download_progress.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/decimal_text.h"
#include "base/text.h"

namespace velkor {

// A size of 50,000 gives 5,000, 1,000,000 is capped at 10,240, and 5 gives 0, which is raised to 1
// so the result can be used as a divisor.
int32_t DownloadChunkSize(int32_t size) {
  return std::max<int32_t>(1, std::min<int32_t>(size / 10, kMaxDownloadChunk));
}

int32_t DownloadStepsDone(int32_t transferred, int32_t chunk, bool complete) {
  if (transferred <= 0) return 0;
  chunk = std::max<int32_t>(1, chunk);
  // With a chunk of 100, 250 bytes are 2 steps while the transfer runs and 3 once it is complete;
  // 200 bytes are 2 either way.
  return transferred / chunk + (complete && transferred % chunk != 0 ? 1 : 0);
}

int32_t RoundHalfEven(int64_t num, int64_t den) {
  // C++ division truncates toward zero: -7 / 2 gives -3 with remainder -1, which the correction
  // turns into -4 with remainder 1.
  int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) {  // floor division, so the remainder is in [0, den)
    r += den;
    --q;
  }
  // Exactly half rounds up only from an odd quotient: 5 / 2 stays at 2, while 7 / 2 goes from 3 to
  // 4.
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return static_cast<int32_t>(q);
}

// The chunk must be above 0, which DownloadChunkSize ensures. A size of 25,000 with chunk 2,500
// gives 11.
int32_t DownloadProgressRange(int32_t size, int32_t chunk) {
  return RoundHalfEven(size, chunk) + 1;
}

int32_t DownloadProgressPosition(int32_t received, int32_t chunk) {
  return RoundHalfEven(received, chunk);
}

// Adding as unsigned avoids signed overflow, which is undefined. A size of 2147483647 and a date
// of 1 give the suffix ".-2147483648", so IsPartialFileNameOf has to accept a minus sign.
std::string PartialFileName(const std::string& target, int32_t size, int32_t date) {
  // The sum wraps like the 32-bit integers it was first computed with.
  const auto sum = static_cast<int32_t>(static_cast<uint32_t>(size) + static_cast<uint32_t>(date));
  return target + "." + std::to_string(sum);
}

// Equal ticks make the elapsed time zero, so Text leaves the speed out until a read is recorded at
// a later tick.
void DownloadSpeedWindow::Reset(uint32_t now_ms) {
  for (auto& t : ticks_) t = now_ms;
  for (auto& b : bytes_) b = 0;
}

void DownloadSpeedWindow::Record(int32_t bytes, uint32_t now_ms) {
  // Index 0 is the oldest read and index 4 the newest; Text relies on this order for its time
  // difference.
  for (int i = 0; i < 4; ++i) {
    ticks_[i] = ticks_[i + 1];
    bytes_[i] = bytes_[i + 1];
  }
  ticks_[4] = now_ms;
  bytes_[4] = bytes;
}

// The chunk is recorded as the bytes of the latest read, so it affects only the speed, while
// received and size are only printed.
std::string DownloadSpeedWindow::Update(int32_t received, int32_t size, int32_t chunk,
                                        uint32_t now_ms) {
  Record(chunk, now_ms);
  return Text(received, size);
}

std::string DownloadSpeedWindow::Text(int32_t received, int32_t size) const {
  std::string text = std::to_string(received) + "/" + std::to_string(size) + " Bytes   ";
  // Unsigned difference: the system tick count wraps after 49.7 days.
  const uint32_t elapsed = ticks_[4] - ticks_[0];
  if (elapsed > 0) {
    // Summed as double so that five large counts cannot overflow. Five reads of 10,240 bytes with
    // 500 ms between first and last tick give 100.00 KB/Sec.
    double bytes = 0;
    for (int32_t b : bytes_) bytes += b;
    const double speed = bytes / (elapsed / 1000.0) / 1024.0;
    text += FormatFixed(speed, 2);
    text += " KB/Sec";
  }
  return text;
}

namespace {

// Reads a decimal number of at most 10 digits at `pos`; false when there is none.
bool ReadNumber(const std::string& s, size_t& pos, int64_t& value) {
  const size_t start = pos;
  value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 10) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  // The ten-digit limit keeps the value well inside 64 bits. An eleventh digit makes the read fail
  // instead of being cut off.
  return pos > start && (pos >= s.size() || s[pos] < '0' || s[pos] > '9');
}

// A Content-Range value "bytes FIRST-LAST/TOTAL", read strictly; false for anything else.
bool ParseContentRange(const std::string& content_range, int64_t& first, int64_t& last,
                       int64_t& total) {
  static const std::string kUnit = "bytes ";
  if (content_range.compare(0, kUnit.size(), kUnit) != 0) return false;
  size_t pos = kUnit.size();
  // The end check must precede the character test, which also steps past the separator to the next
  // number.
  if (!ReadNumber(content_range, pos, first) || pos >= content_range.size() ||
      content_range[pos++] != '-')
    return false;
  if (!ReadNumber(content_range, pos, last) || pos >= content_range.size() ||
      content_range[pos++] != '/')
    return false;
  return ReadNumber(content_range, pos, total) && pos == content_range.size();
}

}  // namespace

bool ResumeAnswerMatches(int32_t status, const std::string& content_range, int32_t offset,
                         int32_t size) {
  // An offset of 0 has nothing to continue, and one at or past the size leaves nothing to fetch.
  if (status != 206 || offset <= 0 || offset >= size) return false;
  int64_t first = 0, last = 0, total = 0;
  if (!ParseContentRange(content_range, first, last, total)) return false;
  // The last byte is counted from 0, so offset 500 of 2,000 bytes needs "bytes 500-1999/2000".
  return first == offset && last == static_cast<int64_t>(size) - 1 && total == size;
}

int32_t ContentRangeTotal(const std::string& content_range) {
  int64_t first = 0, last = 0, total = 0;
  // Ten digits can exceed 32 bits, so the total is checked before the cast. "bytes 0-0/2000" gives
  // 2000, but "bytes 5-2/2000" gives -1.
  if (!ParseContentRange(content_range, first, last, total) || first > last || last >= total ||
      total > INT32_MAX)
    return -1;
  return static_cast<int32_t>(total);
}

bool IsIdentityEncoding(const std::string& content_encoding) {
  const size_t first = content_encoding.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  const size_t last = content_encoding.find_last_not_of(" \t");
  return UpperAscii(content_encoding.substr(first, last - first + 1)) == "IDENTITY";
}

namespace {

// The length of the scheme and its colon at the start of `url` ("http:" gives 5), 0 when it has
// none: letters, digits, "+", "-" and "." after a letter, then ":".
size_t SchemeLength(const std::string& url) {
  size_t i = 0;
  while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                            url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  // The first character must be a letter, so "1a:" has no scheme. A slash ends the scan, so a
  // colon later in a path does not count either.
  const bool letter_first = !url.empty() && std::isalpha(static_cast<unsigned char>(url[0]));
  return letter_first && i < url.size() && url[i] == ':' ? i + 1 : 0;
}

bool IsWebAddress(const std::string& url) {
  const std::string up = UpperAscii(url.substr(0, 8));
  return up.rfind("HTTP://", 0) == 0 || up.rfind("HTTPS://", 0) == 0;
}

}  // namespace

std::string RedirectTarget(const std::string& from, const std::string& location) {
  if (location.empty() || !IsWebAddress(from)) return "";
  for (char c : location)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "";
  // The order of tests matters: a scheme decides at once, and "//" must be tried before "/", since
  // it also starts with a slash.
  if (SchemeLength(location) > 0) return IsWebAddress(location) ? location : "";
  const size_t scheme = SchemeLength(from);  // "http:" or "https:"
  if (location.rfind("//", 0) == 0) return from.substr(0, scheme) + location;
  // Starts after the two slashes, at index 7 for "http:", so that the first slash found begins the
  // path.
  const size_t path = from.find('/', scheme + 2);
  const std::string origin = path == std::string::npos ? from : from.substr(0, path);
  if (location[0] == '/') return origin + location;
  // Relative to the folder of `from`, its query and fragment left out.
  const std::string bare = from.substr(0, from.find_first_of("?#"));
  // A base path of /a/b?x=1 with location "c" leads to /a/c. Without a path the last slash belongs
  // to the "//" after the scheme, and the location goes directly under the origin.
  const size_t last = bare.rfind('/');
  return (last == std::string::npos || last < scheme + 2 ? origin + "/"
                                                         : bare.substr(0, last + 1)) +
         location;
}

std::string RangeRequestHeader(int32_t offset) {
  return "Range: bytes=" + std::to_string(offset) + "-\r\n";
}

bool IsHtmlErrorPage(const std::string& data) {
  // Upper-cased once here rather than in every search: the page may be 10 KB long.
  const std::string up = UpperAscii(data);
  // PosFrom gives 0 for no match. Only the first position needs a test against 0, because a
  // missing later one fails the "<" comparison. Leaving out the ">" lets a title tag with
  // attributes match.
  const size_t title = PosFrom("<TITLE", up, 1);
  const size_t code = PosFrom("404", up, 1);
  const size_t end_title = PosFrom("</TITLE>", up, 1);
  if (title > 0 && title < code && code < end_title) return true;
  const size_t html = PosFrom("<HTML>", up, 1);
  const size_t head = PosFrom("<HEAD>", up, 1);
  const size_t title_tag = PosFrom("<TITLE>", up, 1);
  return html > 0 && html < head && head < title_tag && title_tag < end_title;
}

std::string HtmlErrorPageText(const std::string& url) {
  return "<B>404 File Not Found...</B><P><P>URL:  " + url + "." +
         "<P><P>Please make sure the file is available and access is allowed to this file.";
}

bool IsPartialFileNameOf(const std::string& file_name, const std::string& target_name) {
  // The two extra characters are the dot and at least one more, which keeps the reads after the
  // name in range.
  if (target_name.empty() || file_name.size() < target_name.size() + 2) return false;
  for (std::size_t i = 0; i < target_name.size(); ++i) {
    char a = file_name[i];
    char b = target_name[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  std::size_t pos = target_name.size();
  if (file_name[pos++] != '.') return false;
  if (file_name[pos] == '-') ++pos;
  // A minus sign alone is refused: "setup.exe.-12" passes, "setup.exe.-" does not.
  if (pos >= file_name.size()) return false;
  for (; pos < file_name.size(); ++pos)
    if (file_name[pos] < '0' || file_name[pos] > '9') return false;
  return true;
}

}  // namespace velkor
