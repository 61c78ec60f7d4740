/*
 * Puts questions to the live system and compares the answers with what the tests work out on their
 * own. Machine-dependent names are only required to be non-empty. The owner test rewrites a
 * machine-wide registry value, so it needs write access there, and the error tests plant a
 * last-error code. That code belongs to the thread, so no other system call may come between
 * SetLastError and LastErrorText.
 */
#include "win/system_info_win.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "win/ini_registry_win.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

TEST(SystemInfo, PlatformAndNames) {
  EXPECT_TRUE(IsWinNT());
  EXPECT_EQ(WindowsCurrentVersionKey(),
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_NE(CurrentUserName(), "");
  EXPECT_NE(ComputerName(), "");
  EXPECT_EQ(AccountDomainName("no such account 4711"), "");
  CurrentDomainName();  // must come back, whatever the system says
}

TEST(SystemInfo, OwnerFallsBackToTheUserName) {
  // Remove the owner value for the test and put it back after.
  const std::string subkey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  ScopedRegKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_ALL_ACCESS, key.receive()),
            ERROR_SUCCESS);
  char saved[1024];
  DWORD saved_size = sizeof saved, saved_type = 0;
  const bool had_owner = RegQueryValueExA(key.get(), "RegisteredOwner", nullptr, &saved_type,
                                          reinterpret_cast<BYTE*>(saved), &saved_size) ==
                         ERROR_SUCCESS;

  // The 12 bytes are the 11 characters of the padded name and the NUL written out in the literal.
  // The padding must be gone from the answer.
  RegSetValueExA(key.get(), "RegisteredOwner", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>("  Jo Owner \0"), 12);
  EXPECT_EQ(GetRegisteredOwner(), "Jo Owner");
  RegDeleteValueA(key.get(), "RegisteredOwner");
  EXPECT_EQ(GetRegisteredOwner(), CurrentUserName());

  if (had_owner)
    RegSetValueExA(key.get(), "RegisteredOwner", 0, saved_type,
                   reinterpret_cast<const BYTE*>(saved), saved_size);
}

TEST(SystemInfo, CurrentSecondsFollowsTheLocalClock) {
  // Independently: local file time (100 ns since 1601) shifted to 30 December 1899, which is
  // 109205 days later.
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  FileTimeToLocalFileTime(&utc, &local);
  // The two halves form a 64-bit count of 100 ns ticks; 10,000,000 of them make one second.
  const std::int64_t since1601 =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(local.dwHighDateTime) << 32) |
                                local.dwLowDateTime) / 10000000;
  const std::int64_t expected = since1601 - 109205LL * 86400;
  // The clock is read twice, so a second may turn over between the readings.
  EXPECT_LE(std::llabs(CurrentSeconds() - expected), 2);

  const std::string stamp = StampText(NowDateTime());
  // Six two-digit fields and one space make 13; the separators come from the system's settings, so
  // their lengths are added.
  EXPECT_EQ(stamp.size(), 13 + 2 * DateSeparator().size() + 2 * TimeSeparator().size())
      << stamp;
  EXPECT_EQ(DateTimeText(EncodeDateTime({2005, 3, 7, 14, 3, 9, 0})),
            "07-MAR-2005  14" + TimeSeparator() + "03" + TimeSeparator() + "09");
}

TEST(SystemInfo, LastErrorText) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string text = LastErrorText();
  ASSERT_NE(text, "");
  const char last = text.back();
  // A system message usually ends with a full stop and a line break; the last character may be
  // neither, nor a space.
  EXPECT_TRUE(last != '.' && static_cast<unsigned char>(last) > 32) << text;

  SetLastError(0x80004005);  // negative as a signed number
  EXPECT_EQ(LastErrorText(), "Error Reading \"SysUtils.SysErrorMessage(GetLastError)\"");

  SetLastError(0x1FFFFFF0);  // no message for it
  EXPECT_EQ(LastErrorText(), "");
}

}  // namespace
}  // namespace velkor
