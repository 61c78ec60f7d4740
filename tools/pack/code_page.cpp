/*
 * Converts package names between UTF-8 and the ANSI code page a package is made for, and settles
 * which page that is from language names or from the package's descriptor. Packing goes through
 * NameToCodePage, which refuses a character the page cannot hold exactly; listing and extracting
 * go through NameFromCodePage, which puts a replacement character where bytes do not decode. Code
 * page 1252 is handled by a table here and the other pages by the System functions. The code keeps
 * no state beyond constant tables.
 */
#include "code_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/bar_list.h"
#include "base/ini_text.h"
#include "package/signature.h"

namespace velkor::pack {

namespace {

// Bytes 0x80 to 0x9F of code page 1252; 0 where the page defines no character (the system
// reads those bytes as the control characters of the same value).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// One row of the language table. A language whose page cannot be told from its name alone has no
// row, so the lookup gives 0 for it just as for a misspelt name.
struct LanguageCodePage {
  const char* language;
  int code_page;
};
// The manifest's language names and the ANSI code page of the systems that use them.
const LanguageCodePage kLanguageCodePages[] = {{"AFRIKAANS", 1252},
                                               {"ALBANIAN", 1250},
                                               {"ARABIC", 1256},
                                               {"BASQUE", 1252},
                                               {"BELARUSIAN", 1251},
                                               {"BULGARIAN", 1251},
                                               {"CATALAN", 1252},
                                               {"CROATIAN", 1250},
                                               {"CZECH", 1250},
                                               {"DANISH", 1252},
                                               {"DUTCH", 1252},
                                               {"DUTCH(FLEMISH)", 1252},
                                               {"DUTCH(STANDARD)", 1252},
                                               {"ENGLISH", 1252},
                                               {"ESTONIAN", 1257},
                                               {"FAEROESE", 1252},
                                               {"FARSI", 1256},
                                               {"FINNISH", 1252},
                                               {"FRENCH", 1252},
                                               {"GERMAN", 1252},
                                               {"GREEK", 1253},
                                               {"HEBREW", 1255},
                                               {"HUNGARIAN", 1250},
                                               {"ICELANDIC", 1252},
                                               {"INDONESIAN", 1252},
                                               {"ITALIAN", 1252},
                                               {"JAPANESE", 932},
                                               {"LATVIAN", 1257},
                                               {"LITHUANIAN", 1257},
                                               {"NORWEGIAN", 1252},
                                               {"POLISH", 1250},
                                               {"PORTUGUESE", 1252},
                                               {"PORTUGUESE(PORTUGAL)", 1252},
                                               {"PORTUGUESE(BRAZIL)", 1252},
                                               {"ROMANIAN", 1250},
                                               {"RUSSIAN", 1251},
                                               {"SERBIAN(LATIN)", 1250},
                                               {"SERBIAN(CYRILIC)", 1251},
                                               {"SLOVAK", 1250},
                                               {"SLOVENIAN", 1250},
                                               {"SPANISH", 1252},
                                               {"SWEDISH", 1252},
                                               {"TURKISH", 1254},
                                               {"UKRAINIAN", 1251}};

// Lead bytes of a two-byte character in code page 932. The gap from 0xA0 to 0xDF matters: 0xA1 to
// 0xDF are the half-width katakana, one byte each, and taking them for leads would swallow the
// byte after them.
bool IsCp932Lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Decodes one UTF-8 character at `i` into *cp and advances `i`; false for a malformed one.
bool NextCodePoint(const std::string& text, size_t& i, char32_t* cp) {
  // The caller guarantees i < text.size(). On failure `i` and *cp stay as they were, which lets
  // Utf8Problem report where the bad character starts. The euro sign E2 82 AC decodes as 0x02,
  // then 0x82, then 0x20AC.
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  int extra = 0;
  char32_t value = 0, minimum = 0;
  if (lead < 0x80) {
    *cp = lead;
    ++i;
    // The lead ranges below leave out 0xC0 and 0xC1, which could only begin overlong forms of
    // ASCII, and 0xF5 upwards, which would lie above U+10FFFF. A continuation byte in lead
    // position falls to the last branch too.
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  // The lead and its `extra` followers must all be present: a three-byte character with only two
  // bytes left gives 2 <= 2 and is refused before anything past the end is read.
  if (text.size() - i <= size_t(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    value = (value << 6) | (c & 0x3F);
  }
  // `minimum` catches the overlong forms that the lead byte does not show: E0 80 80 has a valid
  // lead but decodes to 0, below 0x800. F4 90 80 80 gives 0x110000 and is too large.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  i += size_t(extra) + 1;
  return true;
}

// Does not check `cp`; the callers here pass a byte's value, an entry of the 1252 table or U+FFFD,
// which are all encodable. U+2122 becomes E2 84 A2.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// ASCII and 0xA0 to 0xFF have the same value in Unicode and in 1252; the rest is searched in the
// table, where the index gives the byte. U+2122 sits at index 25, so its byte is 0x80 + 25 = 0x99.
// U+0081 is refused, although NameFromCodePage reads byte 0x81 as that character.
bool Cp1252Byte(char32_t cp, char* byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return (*byte = char(cp)), true;
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] != 0 && kCp1252High[k] == cp) return (*byte = char(0x80 + k)), true;
  return false;
}

// One character, converted as the code page holds it; false when it cannot hold it exactly.
bool CharToCodePage(const std::string& utf8_char, int code_page, std::string* out) {
  if (code_page == kDefaultCodePage) {
    size_t i = 0;
    char32_t cp = 0;
    char byte = 0;
    if (!NextCodePoint(utf8_char, i, &cp) || !Cp1252Byte(cp, &byte)) return false;
    *out = std::string(1, byte);
    return true;
  }
  // Converting back and comparing catches a converter that replaced the character with a similar
  // one. *out may already be filled when this returns false, so callers use it only on true.
  std::string back;
  return SystemUtf8ToCodePage(utf8_char, code_page, out) &&
         SystemCodePageToUtf8(*out, code_page, &back) && back == utf8_char;
}

// Expects one well-formed character, because the decoder's result is not looked at; NameToCodePage
// has checked the whole name before it gets here.
std::string CharName(const std::string& utf8_char) {
  size_t i = 0;
  char32_t cp = 0;
  NextCodePoint(utf8_char, i, &cp);
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(cp));
  return "'" + utf8_char + "' (" + hex + ")";
}

}  // namespace

// A page added here is also accepted in manifests and descriptors through IsSupportedCodePage and
// must be known to both system converters. A further double-byte page also needs its lead-byte
// test in LeadByteTestOf, or damaged names in it are decoded one byte at a time.
const std::vector<int>& SupportedCodePages() {
  static const std::vector<int> pages = {932, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257};
  return pages;
}

bool IsSupportedCodePage(int code_page) {
  const auto& pages = SupportedCodePages();
  return std::find(pages.begin(), pages.end(), code_page) != pages.end();
}

std::string SupportedCodePagesText() {
  std::string text;
  for (int page : SupportedCodePages()) text += (text.empty() ? "" : ", ") + std::to_string(page);
  return text;
}

int CodePageOfLanguage(const std::string& name) {
  for (const LanguageCodePage& l : kLanguageCodePages)
    if (SameName(l.language, name)) return l.code_page;
  return 0;
}

// `common` is 0 until the first language sets it, which is also the answer for an empty list.
// CZECH and POLISH give 1250; CZECH and GERMAN give 0, since 1250 and 1252 differ.
int CodePageOfLanguages(const std::vector<std::string>& languages) {
  int common = 0;
  for (const std::string& name : languages) {
    const int page = CodePageOfLanguage(name);
    if (page == 0 || (common != 0 && page != common)) return 0;
    common = page;
  }
  return common;
}

LeadByteTest LeadByteTestOf(int code_page) { return code_page == 932 ? &IsCp932Lead : nullptr; }

std::string Utf8Problem(const std::string& text) {
  // NextCodePoint moves `i` forward, so the loop header has no step. The reported position counts
  // from 1: for "ab" followed by 0xFF it is byte 3.
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!NextCodePoint(text, i, &cp))
      return "invalid UTF-8 at byte " + std::to_string(i + 1) + " of '" + text + "'";
  }
  return "";
}

std::string NameToCodePage(const std::string& utf8, int code_page, std::string* out) {
  // Checking the whole text first is what allows the loop below to ignore the decoder's result; a
  // malformed byte would otherwise leave `i` in place and the loop would not end.
  if (auto problem = Utf8Problem(utf8); !problem.empty()) return problem;
  if (!IsSupportedCodePage(code_page))
    return "code page " + std::to_string(code_page) + " is not supported";
  // Character by character, so that the refusal names the character.
  std::string converted;
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    char32_t cp = 0;
    NextCodePoint(utf8, i, &cp);
    const std::string one = utf8.substr(start, i - start);
    std::string bytes;
    // ASCII keeps its bytes in the supported pages, so it needs no converter call. *out is
    // assigned only after the last character, so a refused name leaves it unchanged.
    if (cp < 0x80) {
      bytes = one;
    } else if (!CharToCodePage(one, code_page, &bytes)) {
      return "'" + utf8 + "': " + CharName(one) + " cannot be written in code page " +
             std::to_string(code_page);
    }
    converted += bytes;
  }
  *out = std::move(converted);
  return "";
}

std::string NameFromCodePage(const std::string& bytes, int code_page) {
  if (!IsSupportedCodePage(code_page)) code_page = kDefaultCodePage;
  std::string out;
  // Well-formed names in the other pages are converted in one call. The slower loop below runs for
  // 1252 and for names that the system refuses as a whole.
  if (code_page != kDefaultCodePage && SystemCodePageToUtf8(bytes, code_page, &out)) return out;
  // Character by character, so that only what does not decode is replaced.
  out.clear();
  // A failed conversion may have left something in `out`, hence the clear before this. The test is
  // null for the single-byte pages.
  const LeadByteTest is_lead = LeadByteTestOf(code_page);
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Holds only at the start of a character. In 932 a second byte can look like ASCII, as in 95
    // 5C, whose 5C is no backslash; the two-byte step below passes over it together with its lead.
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    if (code_page == kDefaultCodePage) {
      // The table index stays within 0 to 31 because bytes below 0x80 and from 0xA0 up are taken
      // before it. A 0 entry falls back to the byte's own value.
      const char32_t high = c >= 0xA0 ? c : kCp1252High[c - 0x80];
      AppendUtf8(out, high != 0 ? high : char32_t(c));
      ++i;
      continue;
    }
    // A lead byte at the very end has no partner and is tried alone. A pair that does not decode
    // is replaced as a whole by one U+FFFD.
    const size_t length = is_lead && is_lead(c) && i + 1 < bytes.size() ? 2 : 1;
    std::string decoded;
    if (SystemCodePageToUtf8(bytes.substr(i, length), code_page, &decoded))
      out += decoded;
    else
      AppendUtf8(out, 0xFFFD);
    i += length;
  }
  return out;
}

int CodePageOfSecurityInfo(const std::string& security_info) {
  // A descriptor item of "1250" gives 1250. A missing item, one that is no number and an
  // unsupported page such as 437 all give 1252, so an odd descriptor does not stop a package from
  // being listed.
  const std::string item = BarListItem(security_info, velkor::kSecurityItemCodePage, "");
  int64_t page = 0;
  if (item.empty() || !TryStrToInt64(item, &page) || page > INT32_MAX ||
      !IsSupportedCodePage(int(page)))
    return kDefaultCodePage;
  return int(page);
}

}  // namespace velkor::pack
