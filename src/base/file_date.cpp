#include "base/file_date.h"

#include <cstddef>

namespace velkor {

std::uint32_t PackDosDateTime(const DosDateParts& p) {
  if (p.year < 1980 || p.year > 2107) return 0;
  const std::uint32_t date = (static_cast<std::uint32_t>(p.year - 1980) << 9) |
                             (static_cast<std::uint32_t>(p.month) << 5) |
                             static_cast<std::uint32_t>(p.day);
  const std::uint32_t time = (static_cast<std::uint32_t>(p.hour) << 11) |
                             (static_cast<std::uint32_t>(p.minute) << 5) |
                             static_cast<std::uint32_t>(p.second / 2);
  // Fields out of their ranges stay within their own half.
  return ((date & 0xFFFF) << 16) | (time & 0xFFFF);
}

DosDateParts UnpackDosDateTime(std::uint32_t packed) {
  const std::uint32_t date = packed >> 16, time = packed & 0xFFFF;
  DosDateParts p;
  p.year = 1980 + static_cast<int>(date >> 9);
  p.month = static_cast<int>((date >> 5) & 15);
  p.day = static_cast<int>(date & 31);
  p.hour = static_cast<int>(time >> 11);
  p.minute = static_cast<int>((time >> 5) & 63);
  p.second = static_cast<int>(time & 31) * 2;
  return p;
}

namespace {

// `value` (never negative here) with leading zeros up to `width` digits.
void AppendPadded(std::string& out, int value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

// Formatted by hand: the C library's formatting would bring its whole printf engine, with its
// floating-point conversions, into the stub, whose other files link this one.
std::string FormatDosDateTime(std::uint32_t packed) {
  if (packed == 0) return "-";
  const DosDateParts p = UnpackDosDateTime(packed);
  std::string text;
  AppendPadded(text, p.year, 4);
  text += '-';
  AppendPadded(text, p.month, 2);
  text += '-';
  AppendPadded(text, p.day, 2);
  text += ' ';
  AppendPadded(text, p.hour, 2);
  text += ':';
  AppendPadded(text, p.minute, 2);
  text += ':';
  AppendPadded(text, p.second, 2);
  return text;
}

}  // namespace velkor
