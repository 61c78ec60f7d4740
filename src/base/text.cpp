/*
 * Searches, cuts, converts and pads byte strings and splits paths. Searches without regard to case
 * upper-case copies of both texts and then run the exact search; since that keeps the length,
 * positions found in a copy hold in the original. The path routines walk past double-byte
 * characters with the caller's lead-byte test or, without one, the process-wide test. That hook
 * and the random generator are the state kept between calls.
 */
#include "base/text.h"

#include <algorithm>
#include <limits>
#include <random>

#include "base/random_seed.h"

namespace velkor {

namespace {

// Constant-initialised, so it is null before any constructor of a static object runs, and a test
// installed during start-up is not overwritten later.
LeadByteTest g_lead_byte_test = nullptr;

// The caller's test wins over the process-wide one; with neither, no byte is a lead byte. The cast
// keeps bytes from 0x80 up from arriving as negative values.
bool IsLead(LeadByteTest test, char c) {
  if (test == nullptr) test = g_lead_byte_test;
  return test != nullptr && test(static_cast<unsigned char>(c));
}

// Where the file name part of `path` begins: just past its last "\", "/" or ":" that is not the
// second byte of a double-byte character; 0 when there is none.
std::size_t NamePartStart(const std::string& path, LeadByteTest is_lead) {
  // The walk must go forward from the first byte: seen from the end, a backslash byte cannot be
  // told from the second half of a character.
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
    } else if (IsLead(is_lead, c)) {
      ++i;  // its second byte is part of the character, whatever its value
    }
  }
  return start;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
// letters would be trimmed as if they were blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// Shared body of ReplaceStr/ReplaceText. `work` is the text searched (upper-cased for
// ReplaceText) and always has the same length as `result`, so a position found in one is the same
// position in the other.
std::string ReplaceAll(const std::string& text, std::string work, const std::string& find,
                       const std::string& replacement) {
  if (find.empty()) return text;
  std::string result = text;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = work.find(find, from);
    if (at == std::string::npos) break;
    result.replace(at, find.size(), replacement);
    // The replaced stretch is never searched again; its content in `work` does not matter.
    work.replace(at, find.size(), replacement.size(), '\0');
    // Moving past the inserted text makes the loop end even when the replacement contains the
    // search text, as with "a" to "aa". With an empty replacement each match shortens the text,
    // which ends the loop as well.
    if (!replacement.empty()) {
      from = at + replacement.size();
    } else {
      // The two sides close up: a new match may begin up to find.size()-1 bytes before the gap.
      from = at >= find.size() - 1 ? at - (find.size() - 1) : 0;
    }
  }
  return result;
}

// The function-local static is seeded on the first draw and reused afterwards. The 64-bit clock
// value goes in as two halves because seed_seq works on 32-bit words.
std::mt19937_64& RandomGenerator() {
  static std::mt19937_64 gen([] {
    const std::uint64_t now = ClockNanoseconds();
    // A failing source gives 0: the clock alone seeds then.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    SystemRandomWord(&a);
    SystemRandomWord(&b);
    std::seed_seq seq{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32), a, b};
    return std::mt19937_64(seq);
  }());
  return gen;
}

}  // namespace

char UpperAsciiChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

std::string Trim(const std::string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsTrimmed(text[b])) ++b;
  while (e > b && IsTrimmed(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::size_t PosFrom(const std::string& sub, const std::string& text, std::size_t start) {
  // find would report an empty text as present at the start position; here it counts as not found.
  if (sub.empty()) return 0;
  if (start < 1) start = 1;
  if (start > text.size()) return 0;
  const std::size_t at = text.find(sub, start - 1);
  return at == std::string::npos ? 0 : at + 1;
}

std::size_t PosTextFrom(const std::string& sub, const std::string& text, std::size_t start) {
  return PosFrom(UpperAscii(sub), UpperAscii(text), start);
}

std::size_t LastPos(const std::string& sub, const std::string& text) {
  if (sub.empty()) return 0;
  const std::size_t at = text.rfind(sub);
  return at == std::string::npos ? 0 : at + 1;
}

// With "setup.exe" and ".exe" this looks for "EXE." in "EXE.PUTES" and gives 1. A larger result is
// one more than the number of bytes that follow the last occurrence.
std::size_t ReversedPosText(const std::string& sub, const std::string& text) {
  return PosFrom(UpperAscii(ReverseText(sub)), UpperAscii(ReverseText(text)), 1);
}

bool StartsWithStr(const std::string& prefix, const std::string& text, bool ignore_case) {
  if (prefix.empty() || prefix.size() > text.size()) return false;
  const std::string head = text.substr(0, prefix.size());
  return ignore_case ? UpperAscii(head) == UpperAscii(prefix) : head == prefix;
}

bool EndsWithStr(const std::string& suffix, const std::string& text, bool ignore_case) {
  // Must come before the subtraction below, which would wrap around for a suffix longer than the
  // text.
  if (suffix.size() > text.size()) return false;
  const std::string tail = text.substr(text.size() - suffix.size());
  return ignore_case ? UpperAscii(tail) == UpperAscii(suffix) : tail == suffix;
}

bool SameTrimmedText(const std::string& a, const std::string& b) {
  return UpperAscii(Trim(a)) == UpperAscii(Trim(b));
}

std::string ReplaceStr(const std::string& text, const std::string& find,
                       const std::string& replacement) {
  return ReplaceAll(text, text, find, replacement);
}

std::string ReplaceText(const std::string& text, const std::string& find,
                        const std::string& replacement) {
  return ReplaceAll(text, UpperAscii(text), UpperAscii(find), replacement);
}

std::string TextBefore(const std::string& text, const std::string& separator,
                       const std::string& def) {
  const std::size_t at = PosFrom(separator, text, 1);
  return at == 0 ? def : text.substr(0, at - 1);
}

std::string TextAfter(const std::string& text, const std::string& separator,
                      const std::string& def) {
  const std::size_t at = PosFrom(separator, text, 1);
  // A separator at the very end gives "", not the default: for "a=" and "=", the position is 2 and
  // the cut starts at index 2, the end of the text.
  return at == 0 ? def : text.substr(at - 1 + separator.size());
}

std::string StripEnclosing(const std::string& text, char c, bool force, bool one_each) {
  if (text.size() == 1 && text[0] == c) return "";
  if (text.size() < 2 || !(force || (text.front() == c && text.back() == c))) return text;
  std::size_t b = 0;
  std::size_t e = text.size();
  // This loop may use up the whole text when it consists of `c` alone; the test against `b` in the
  // next loop then keeps the end from passing the start.
  while (b < e && text[b] == c) {
    ++b;
    if (one_each) break;
  }
  while (e > b && text[e - 1] == c) {
    --e;
    if (one_each) break;
  }
  return text.substr(b, e - b);
}

std::string Unquote(const std::string& text, bool force) {
  return StripEnclosing(Trim(text), '"', force, false);
}

std::string ReverseText(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

std::string ExpandEscapes(const std::string& text) {
  // The literal stands for two backslashes and an "n" in the text. Each step works on the result
  // of the one before; the inserted control characters occur in none of the escapes, so they
  // cannot form a new one.
  std::string out = ReplaceStr(text, "\\\\n", "\r\n");
  out = ReplaceStr(out, "\\\\t", "\t");
  out = ReplaceText(out, "<P>", "\r\n");
  return ReplaceText(out, "<T>", "\t");
}

std::string PadLeft(const std::string& text, int width, char c) {
  // The test for zero or less comes first, since a negative width cast to size_t would become a
  // huge count.
  if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), c) + text;
}

std::string ZeroPad(std::int64_t value, int width) {
  if (value >= 0) return PadLeft(std::to_string(value), width, '0');
  // Zeros go between the sign and the digits; "-0005", not "000-5".
  std::string digits = std::to_string(value).substr(1);
  // The width includes the sign: -5 at width 5 pads "5" to four digits. The sign is cut from the
  // text instead of negating the value, because the smallest 64-bit number has no positive
  // counterpart.
  return "-" + PadLeft(digits, width - 1, '0');
}

std::int64_t RandomInRange(std::int64_t minimum, std::int64_t maximum) {
  if (maximum <= minimum) return minimum;
  // Span and sum in unsigned arithmetic: the full 64-bit range does not overflow.
  const std::uint64_t span =
      static_cast<std::uint64_t>(maximum) - static_cast<std::uint64_t>(minimum);
  // Both ends are included. From -5 to 5 the span is 10, and a draw of 7 gives 2.
  std::uniform_int_distribution<std::uint64_t> dist(0, span);
  const std::uint64_t draw = dist(RandomGenerator());
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(minimum) + draw);
}

std::string RandomRangeText(std::int64_t minimum, std::int64_t maximum) {
  return std::to_string(RandomInRange(minimum, maximum));
}

// "1F" in base 16 adds 15 * 1 and 1 * 16, giving 31. Digits are not checked against the base: "F"
// in base 2 gives 15.
std::int64_t StrToInt64Base(const std::string& text, int base) {
  static const std::string kDigits = "0123456789ABCDEF";
  const std::string t = Trim(UpperAscii(text));
  // Unsigned arithmetic: overflow wraps around instead of being undefined.
  std::uint64_t sum = 0;
  std::uint64_t weight = 1;
  for (auto it = t.rbegin(); it != t.rend(); ++it) {
    const std::size_t d = kDigits.find(*it);
    const std::uint64_t digit = d == std::string::npos ? ~std::uint64_t{0} : d;  // -1
    sum += digit * weight;
    // Going through the signed 64-bit type extends the sign, so a negative base multiplies
    // correctly modulo 2^64.
    weight *= static_cast<std::uint64_t>(static_cast<std::int64_t>(base));
  }
  return static_cast<std::int64_t>(sum);
}

std::int64_t HexToInt64(const std::string& text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // The prefix has to go, as "X" would count as -1: "0x1F" would give 31 - 256 = -225 instead of
    // 31.
    return StrToInt64Base(text.substr(2), 16);
  }
  return StrToInt64Base(text, 16);
}

std::int64_t Min64(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
std::int64_t Max64(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

// The upper bound is applied last, so it wins when the bounds are crossed: 5 with minimum 10 and
// maximum 8 gives 8.
std::int64_t EnsureRange64(std::int64_t value, std::int64_t minimum, std::int64_t maximum) {
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

bool TryStrToInt64(const std::string& text, std::int64_t* out) {
  const std::string t = Trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Catches blank text as well as a lone sign.
  if (i == t.size()) return false;
  // Accumulate the magnitude unsigned; the negative range is one larger than the positive one.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63
               : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    const std::uint64_t d = static_cast<std::uint64_t>(t[i] - '0');
    // Checks before multiplying, so the magnitude never passes the limit. For a positive number at
    // 922337203685477580, a next digit 7 just fits; with 8 the quotient drops to
    // 922337203685477579 and the text is refused.
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  *out =
      negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::int64_t StrToInt64Def(const std::string& text, std::int64_t def) {
  std::int64_t v = 0;
  return TryStrToInt64(text, &v) ? v : def;
}

std::int32_t StrToIntDef(const std::string& text, std::int32_t def) {
  std::int64_t v = 0;
  // The range is checked on the 64-bit value, before the cast could cut off its upper bits.
  if (!TryStrToInt64(text, &v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return def;
  }
  return static_cast<std::int32_t>(v);
}

void SetLeadByteTest(LeadByteTest test) { g_lead_byte_test = test; }
LeadByteTest GetLeadByteTest() { return g_lead_byte_test; }

// One byte is put in for one byte, so a position found in the masked text is valid in the
// original.
std::string WithoutTrailBytes(const std::string& text, LeadByteTest is_lead) {
  if (is_lead == nullptr) is_lead = g_lead_byte_test;
  if (is_lead == nullptr) return text;
  std::string masked = text;
  for (std::size_t i = 0; i + 1 < masked.size(); ++i)
    if (is_lead(static_cast<unsigned char>(masked[i]))) masked[++i] = '_';
  return masked;
}

bool IsRightToLeftCharset(int charset) { return charset == 177 || charset == 178; }

std::string SetTrailingSlash(const std::string& path, bool with_slash, LeadByteTest is_lead) {
  std::string out = path;
  const std::size_t n = out.size();
  if (n >= 3 && out[n - 1] == '\\' && !IsLead(is_lead, out[n - 2])) out.pop_back();
  if (with_slash) out += '\\';
  return out;
}

std::string RemoveTrailingSlash(const std::string& path, LeadByteTest is_lead) {
  // Handled apart, because the general case below needs a second byte to look at.
  if (path == "\\") return "";
  std::string out = path;
  const std::size_t n = out.size();
  if (n >= 2 && out[n - 1] == '\\' && !IsLead(is_lead, out[n - 2])) out.pop_back();
  return out;
}

std::string CollapseBackslashes(const std::string& path, bool remove_trailing,
                                LeadByteTest is_lead) {
  std::string out = path;
  // Guarantees that `w` has at least two bytes, so the loop's start value, its size minus 2,
  // cannot wrap around.
  if (path.size() > 2) {
    const char first = path.front();
    const char last = path.back();
    std::string w = path.substr(1);
    // 1-based i as in the rule: W[i] and W[i+1] are the pair, W[i-1] the byte before it. Walking
    // backwards lets a run of any length shrink to one backslash.
    for (std::size_t i = w.size() - 2; i >= 2; --i) {
      const char before = w[i - 2];
      if (w[i - 1] == '\\' && w[i] == '\\' && !IsLead(is_lead, before) &&
          !(first == last && first == before)) {
        w.erase(i - 1, 1);
      }
    }
    // The loop stops before this first pair, which has no byte before it in `w`. Three leading
    // backslashes leave two in `w`; one goes here, and with the first character put back the path
    // starts with two.
    if (w.size() >= 2 && w[0] == '\\' && w[1] == '\\') w.erase(0, 1);
    out = first + w;
  }
  return remove_trailing ? RemoveTrailingSlash(out, is_lead) : out;
}

std::string FileNamePart(const std::string& path, LeadByteTest is_lead) {
  return path.substr(NamePartStart(path, is_lead));
}

std::string FolderPart(const std::string& path, LeadByteTest is_lead) {
  return path.substr(0, NamePartStart(path, is_lead));
}

std::string ParentPath(const std::string& path, LeadByteTest is_lead) {
  std::string parent = FolderPart(path, is_lead);
  // The folder part ends at a real separator, never inside a double-byte character.
  const std::size_t n = parent.size();
  if (n >= 3 && (parent[n - 1] == '\\' || parent[n - 1] == '/')) parent.pop_back();
  return parent;
}

std::string FileTitlePart(const std::string& path, bool all_extensions) {
  std::string title = FileNamePart(path);
  // A name whose only dot comes first, such as ".cfg", gives an empty title.
  const std::size_t dot = all_extensions ? title.find('.') : title.rfind('.');
  if (dot != std::string::npos) title.erase(dot);
  return title;
}

std::string BoolToText(bool value) { return value ? "TRUE" : "FALSE"; }

std::string CleanSystemMessage(std::string text) {
  // Cuts at the end only and takes blanks, line ends and periods in any mix: "Denied. \r\n"
  // becomes "Denied", while a period inside the text stays.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
    text.pop_back();
  return text;
}

}  // namespace velkor
