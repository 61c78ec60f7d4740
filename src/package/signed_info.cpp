/*
 * Decides whether an update-information file may be used by this agent. CheckSignedInfo takes the
 * signature's outcome from its caller, then tests the serial's form, the file's binding to
 * channel, product and time, and last the serial against the highest one accepted; the first
 * failure gives the reason. It stores nothing: the accepted serial is handed back in the verdict.
 * The two Expires functions convert between Unix seconds and the fixed UTC text.
 */
#include "package/signed_info.h"

#include "base/dates.h"
#include "base/text.h"
#include "package/signature.h"

namespace velkor {
namespace {

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, or the table is read out of bounds; ParseExpiresText checks that
  // before it calls.
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// The decimal number in text[from, from + count), or -1 when a character is not a digit.
int Digits(std::string_view text, size_t from, size_t count) {
  // The caller guarantees the range. Signs and blanks are not digits, so they give -1 too.
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool SameDigestText(const std::string& a, const std::string& b) {
  Sha256Digest x, y;
  // Both texts must parse, so two empty or malformed ones do not match even when they are equal.
  return ParseSha256Text(a, &x) && ParseSha256Text(b, &y) && SameDigest(x, y);
}

// Why the file is not for this agent, or nullptr when it is.
const char* BindingProblem(const std::string& data, const SignedInfoContext& agent) {
  const std::string name = IniValueInText(data, kBindingSection, kKeyForInfoFile);
  // A missing name is refused on its own, so it cannot match an empty name on the agent's side.
  if (name.empty() || !SameName(name, agent.info_file_name))
    return "it is for another channel (InfoFileName)";
  const std::string token = IniValueInText(data, kBindingSection, kKeyForPackageToken);
  if (!SameDigestText(token, agent.token_digest))
    return "it is for another product (PackageTokenSHA256)";
  std::int64_t expires = 0;
  if (!ParseExpiresText(IniValueInText(data, kBindingSection, kKeyExpires), &expires))
    return "it carries no valid Expires time";
  // The second of expiry itself already counts as expired.
  if (agent.now >= expires) return "it has expired";
  return nullptr;
}

}  // namespace

SignedInfoVerdict CheckSignedInfo(bool signature_ok, const char* signature_why,
                                  const std::string& data, const SignedInfoContext& agent) {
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
  if (const char* problem = BindingProblem(data, agent)) {
    verdict.why = problem;
    return verdict;
  }
  // With 7 as the highest serial, 6 is refused, 8 passes, and 7 passes only with the very content
  // accepted before, so fetching the same file again does no harm. At 0 the contents are not
  // compared.
  if (serial < agent.highest_serial) {
    verdict.why = "its Serial is lower than one accepted before (rollback)";
    return verdict;
  }
  if (serial == agent.highest_serial && agent.highest_serial > 0 && data != agent.last_accepted) {
    verdict.why = "its Serial equals one accepted before, with other content";
    return verdict;
  }
  verdict.accepted = true;
  verdict.serial = serial;
  return verdict;
}

std::string ExpiresText(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / 86400;
  std::int64_t rest = unix_seconds % 86400;
  // Division truncates towards zero, so times before 1970 need a correction: -1 gives day 0 and
  // rest -1, which becomes day -1 and 86399, or 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  // A rest of 3725 gives 1 hour, 62 % 60 = 2 minutes and 5 seconds: 01:02:05.
  return ZeroPad(y, 4) + "-" + ZeroPad(m, 2) + "-" + ZeroPad(d, 2) + "T" + ZeroPad(rest / 3600, 2) +
         ":" + ZeroPad(rest / 60 % 60, 2) + ":" + ZeroPad(rest % 60, 2) + "Z";
}

bool ParseExpiresText(std::string_view text, std::int64_t* unix_seconds) {
  // 2027-01-13T08:00:00Z
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return false;
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  // The lower bounds also catch the -1 that Digits returns. The day's upper bound has to wait
  // until the month is known to be valid.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return false;
  // 2028-02-29 passes; 2100-02-29 does not, as 2100 is no leap year.
  if (day > DaysInMonth(year, month)) return false;
  *unix_seconds =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second;
  return true;
}

}  // namespace velkor
