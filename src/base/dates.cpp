/*
 * Converts between calendar dates and a floating-point value with the day in its whole part and
 * the time in its fraction, and formats that value as text. Both directions pass through a day
 * count from 1970, shifted by kDaysTo1970. The text functions take their fields from
 * DecodeDateTime and so share its clamping and rounding; SecondsFromDateTime works on the raw
 * value.
 */
#include "base/dates.h"

#include <cmath>

namespace velkor {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Day 0 of the date-time value is 30 December 1899, 25569 days before 1 January 1970.
constexpr std::int64_t kDaysTo1970 = 25569;
// 1 January 0001 and 31 December 9999 as day numbers of the date-time value.
constexpr std::int64_t kFirstDay = -693593;
constexpr std::int64_t kLastDay = 2958465;

std::string Two(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string Four(int n) {
  std::string s = std::to_string(n);
  return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

std::string TimeText(const DateTimeParts& p, const std::string& sep) {
  return Two(p.hour) + sep + Two(p.minute) + sep + Two(p.second);
}

}  // namespace

// Howard Hinnant's civil calendar algorithm.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are lowered first: -1 gives era -1 and keeps
  // yoe at 399, never negative.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Makes 1 January 1970 day 0: era 4 and doe 135080 give 584388 + 135080 - 719468.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing, or the last day of an era would spill into year 400:
  // doe 146096 becomes 145999, which gives 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

double EncodeDateTime(const DateTimeParts& p) {
  std::int64_t days =
      DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) +
      kDaysTo1970;
  // Six hours are 0.25, so 06:00 on 29 December 1899, day -1, encodes as -1.25.
  double time = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.millisecond) /
                static_cast<double>(kMsPerDay);
  // Before day 0 the fraction still counts forward from midnight of the date.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

DateTimeParts DecodeDateTime(double value) {
  // NaN fails both range checks below and would reach the integer cast, so it is replaced first.
  if (std::isnan(value)) value = 0;
  if (value < static_cast<double>(kFirstDay)) value = static_cast<double>(kFirstDay);
  if (value > static_cast<double>(kLastDay) + 0.999999) value = static_cast<double>(kLastDay);
  double whole = std::trunc(value);
  std::int64_t days = static_cast<std::int64_t>(whole);
  // Truncation and the absolute value mirror EncodeDateTime: -1.25 gives day -1 and 21600000 ms.
  std::int64_t ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
  if (ms >= kMsPerDay) {  // 23:59:59.9995 and later round up into the next day
    ms -= kMsPerDay;
    // The last day has no successor in range, so its time stops at 23:59:59.999 instead.
    if (days < kLastDay)
      ++days;
    else
      ms = kMsPerDay - 1;
  }
  DateTimeParts p;
  CivilFromDays(days - kDaysTo1970, &p.year, &p.month, &p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

std::string DateText(double value) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  DateTimeParts p = DecodeDateTime(value);
  return Two(p.day) + "-" + kMonths[p.month - 1] + "-" + Four(p.year);
}

std::string DateTimeText(double value, const std::string& time_sep) {
  return DateText(value) + "  " + TimeText(DecodeDateTime(value), time_sep);
}

std::string StampText(double value, const std::string& date_sep, const std::string& time_sep) {
  DateTimeParts p = DecodeDateTime(value);
  return Two(p.day) + date_sep + Two(p.month) + date_sep + Two(p.year % 100) + " " +
         TimeText(p, time_sep);
}

std::int64_t SecondsFromDateTime(double value) {
  double seconds = value * 24 * 60 * 60;
  // The bound lies below the 64-bit maximum of about 9.22e18, which keeps the cast defined.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e18) return 0;
  double lower = std::floor(seconds);
  double fraction = seconds - lower;
  std::int64_t result = static_cast<std::int64_t>(lower);
  // Exact halves go to the even second: 2.5 gives 2, 3.5 gives 4, and -2.5, with floor -3, gives
  // -2.
  if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) ++result;
  return result;
}

}  // namespace velkor
