/*
 * Asks Windows about the user, the machine, the clock and error codes, and gives back plain text
 * or numbers; a failed text query yields "" or a fallback. The registered owner and organization
 * are read under a key chosen by IsWinNT. NowDateTime and CurrentSeconds follow local time while
 * UnixTimeNow follows UTC, so their results must not be compared with each other.
 */
#include "win/system_info_win.h"

#include <windows.h>

#include <vector>

#include "base/ini_registry.h"
#include "base/text.h"
#include "win/ini_registry_win.h"

namespace velkor {

namespace {

std::string LocaleText(LCTYPE type, const char* fallback) {
  char buf[16];
  int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
  // 0 is a failure and 1 an empty setting, and both give the fallback. For "/" n is 2 and one
  // character is kept.
  if (n <= 1) return fallback;  // n counts the terminating NUL
  return std::string(buf, static_cast<std::size_t>(n - 1));
}

}  // namespace

bool IsWinNT() {
  OSVERSIONINFOA info{};
  // GetVersionExA refuses the structure unless its size is filled in beforehand.
  info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

std::string WindowsCurrentVersionKey() { return WindowsCurrentVersionKeyFor(IsWinNT()); }

std::string CurrentUserName() {
  char buf[256];
  DWORD size = sizeof buf;
  if (!GetUserNameA(buf, &size)) return "";
  // The length is taken from the NUL, not from `size`: GetUserNameA counts the NUL in it,
  // GetComputerNameA does not.
  return Trim(std::string(buf, strnlen(buf, sizeof buf)));
}

std::string ComputerName() {
  char buf[256];
  DWORD size = sizeof buf;
  if (!GetComputerNameA(buf, &size)) return "";
  return Trim(std::string(buf, strnlen(buf, sizeof buf)));
}

std::string GetRegisteredOwner() {
  // The login name stands in only when the value cannot be read; a value that is present but blank
  // gives "".
  return Trim(
      ReadRegString(WindowsCurrentVersionKey(), "RegisteredOwner", CurrentUserName(), false));
}

std::string GetRegisteredOrganization() {
  return Trim(ReadRegString(WindowsCurrentVersionKey(), "RegisteredOrganization", "", false));
}

std::string AccountDomainName(const std::string& account) {
  DWORD sid_size = 0, domain_size = 0;
  SID_NAME_USE use;
  // The first call only learns the sizes the identifier and the domain name need.
  LookupAccountNameA(nullptr, account.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use);
  // An account that is not found leaves the identifier's size at 0. The upper limits bound the two
  // allocations below.
  if (sid_size == 0 || sid_size > 65536 || domain_size > 65536) return "";
  std::vector<BYTE> sid(sid_size);
  std::vector<char> domain(domain_size + 1, '\0');
  DWORD domain_len = static_cast<DWORD>(domain.size());
  if (!LookupAccountNameA(nullptr, account.c_str(), sid.data(), &sid_size, domain.data(),
                          &domain_len, &use))
    return "";
  return std::string(domain.data(), strnlen(domain.data(), domain.size()));
}

std::string CurrentDomainName() { return AccountDomainName(CurrentUserName()); }

double NowDateTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  DateTimeParts p;
  p.year = t.wYear;
  p.month = t.wMonth;
  p.day = t.wDay;
  p.hour = t.wHour;
  p.minute = t.wMinute;
  p.second = t.wSecond;
  p.millisecond = t.wMilliseconds;
  return EncodeDateTime(p);
}

std::string DateSeparator() { return LocaleText(LOCALE_SDATE, "/"); }
std::string TimeSeparator() { return LocaleText(LOCALE_STIME, ":"); }

std::string DateTimeText(double value) { return DateTimeText(value, TimeSeparator()); }
std::string StampText(double value) { return StampText(value, DateSeparator(), TimeSeparator()); }

// Being based on local time, this count jumps when the clocks change for daylight saving.
std::int64_t CurrentSeconds() { return SecondsFromDateTime(NowDateTime()); }

// Call this directly after the failed call, since another system call may replace the thread's
// error code.
std::string LastErrorText() { return SystemErrorText(GetLastError()); }

std::string SystemErrorText(std::uint32_t code) {
  static const char kFallback[] = "Error Reading \"SysUtils.SysErrorMessage(GetLastError)\"";
  // Codes with the top bit set, such as 0x80070005, are negative as a LONG and get the fixed text
  // without a lookup.
  if (static_cast<LONG>(code) < 0) return kFallback;
  char buf[256];
  // Some system messages hold placeholders such as %1. No arguments are passed here, so they must
  // be left as they are.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, LANG_USER_DEFAULT, buf, sizeof buf, nullptr);
  if (n >= sizeof buf) n = 0;
  return CleanSystemMessage(std::string(buf, n));
}

std::int64_t UnixTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100-nanosecond ticks since 1601; 11644473600 seconds lie between 1601 and 1970.
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

}  // namespace velkor
