#include "package/signed_info.h"

#include <string_view>

#include "package/signature.h"

namespace velkor {

namespace {

std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 32) : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string IniValueInText(std::string_view text, std::string_view section, std::string_view key) {
  bool in_section = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      in_section = SameName(TrimBlanks(line.substr(1, close == std::string_view::npos ? close : close - 1)), section);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!in_section || eq == std::string_view::npos || !SameName(TrimBlanks(line.substr(0, eq)), key)) continue;
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return "";
}

SignedInfoVerdict CheckSignedInfo(bool signature_ok, const char* signature_why,
                                  const std::string& data, std::int64_t highest_serial) {
  SignedInfoVerdict verdict;
  if (!signature_ok) {
    verdict.why = signature_why;
    return verdict;
  }
  // Only now, with the signature checked, is any key of the file read.
  const std::string text = IniValueInText(data, kSerialSection, kSerialKey);
  std::int64_t serial = 0;
  if (!ParseSerial(text, &serial)) {
    verdict.why = "the signed file carries no Serial";
    return verdict;
  }
  if (serial < highest_serial) {
    verdict.why = "its Serial is lower than one accepted before (rollback)";
    return verdict;
  }
  verdict.accepted = true;
  verdict.serial = serial;
  return verdict;
}

}  // namespace velkor
