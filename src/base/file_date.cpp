#include "base/file_date.h"

#include <cstdio>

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

std::string FormatDosDateTime(std::uint32_t packed) {
  if (packed == 0) return "-";
  const DosDateParts p = UnpackDosDateTime(packed);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

}  // namespace velkor
