#pragma once
// The code page of a package's names. The stub writes the names it finds in a package (file
// names, the agent's and the update information's file names, an internet package's download
// name) through the system's ANSI functions, so a package stores them in the ANSI code page of
// the systems it is made for. The manifest is UTF-8: velkor-pack converts every name when it
// packs, and back when it lists or extracts.
//
// The code page a package was written for is item 3 of descriptor string 4 (the stub reads only
// items 0 and 1 there). Only a package for another code page than 1252 carries it; a package
// without it, which includes every package of older tools, is read as 1252.
//
// 1252 is converted here, byte for byte; the others through the system's converter (iconv on
// the build machine, the code page functions on Windows), whose answer is checked by converting
// it back, so a character that would only be approximated ("best fit") is refused.

#include <string>
#include <vector>

#include "base/text.h"

namespace velkor::pack {

inline constexpr int kDefaultCodePage = 1252;

// The code pages velkor-pack converts names to: the Western, Central European, Cyrillic, Greek,
// Turkish, Hebrew, Arabic and Baltic single-byte pages and the Japanese double-byte page.
const std::vector<int>& SupportedCodePages();
bool IsSupportedCodePage(int code_page);
// "1250, 1251, ..." for messages.
std::string SupportedCodePagesText();

// The code page of the systems a language (a manifest's [Language NAME]) runs on; 0 when the name
// does not settle it (CHINESE, SERBIAN) or its page is not supported.
int CodePageOfLanguage(const std::string& name);
// The code page every one of `languages` runs on; 0 when they differ, when one of them does not
// settle it, or when there are none.
int CodePageOfLanguages(const std::vector<std::string>& languages);

// The lead-byte test of a double-byte code page; null for a single-byte one.
LeadByteTest LeadByteTestOf(int code_page);

// "" when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF), else the reason.
std::string Utf8Problem(const std::string& text);

// Converts a UTF-8 name to `code_page` into *out; "" on success, else the reason (invalid
// UTF-8, or the first character the code page cannot hold).
std::string NameToCodePage(const std::string& utf8, int code_page, std::string* out);

// A name stored in `code_page`, as UTF-8. Never fails: a byte that does not decode becomes
// U+FFFD. An unsupported code page is read as 1252.
std::string NameFromCodePage(const std::string& bytes, int code_page);

// The code page recorded in descriptor string 4 (`security_info`, "" when the package has none);
// 1252 when none is recorded or the recorded one is not supported.
int CodePageOfSecurityInfo(const std::string& security_info);

// The system's conversion, for the code pages other than 1252 (code_page_posix.cpp,
// code_page_win.cpp). False when the text does not convert exactly.
bool SystemUtf8ToCodePage(const std::string& utf8, int code_page, std::string* out);
bool SystemCodePageToUtf8(const std::string& bytes, int code_page, std::string* out);

}  // namespace velkor::pack
