#pragma once
// The packed date and time a file block carries for its file: the file system's old form, date
// in the high 16 bits (years since 1980, month, day), time in the low 16 bits (hours, minutes,
// seconds / 2), local time. 0 stands for "no date".
#include <cstdint>
#include <string>

namespace velkor {

struct DosDateParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The packed form; 0 when the year lies outside 1980..2107. Seconds are kept in steps of two.
std::uint32_t PackDosDateTime(const DosDateParts& parts);
inline std::uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  return PackDosDateTime({year, month, day, hour, minute, second});
}
// The fields as stored, unchecked (a damaged date may hold month 0 or hour 31).
DosDateParts UnpackDosDateTime(std::uint32_t packed);
// "yyyy-mm-dd hh:mm:ss", or "-" for 0.
std::string FormatDosDateTime(std::uint32_t packed);

}  // namespace velkor
