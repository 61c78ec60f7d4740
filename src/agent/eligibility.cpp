/*
 * Decides whether the described update or announcement is offered now, by raising a reason code
 * one test at a time. GetOkToPerformAU drives the chain and uses the other functions for the
 * waiting time, the version list and the download size. The size test comes last, so a folder or
 * server is asked only about an offer that has passed everything else.
 */
#include "agent/eligibility.h"

#include "agent/saturating.h"
#include "agent/stored_time.h"
#include "base/bar_list.h"
#include "base/text.h"
#include "base/trace.h"
#include "package/update_info.h"

namespace velkor {

bool IsReAskDue(const AgentSettings& settings, std::int64_t now) {
  const std::int64_t interval = settings.ReAskSecondsInterval();
  // Zero or a negative interval turns asking again off; the same stamp then passes only in an
  // interactive check.
  if (interval <= 0) return false;
  const std::int64_t last = settings.ReAskSecondsLast();
  if (IsWrongClockTime(last, now)) return true;
  // The end itself is not yet due: with last 1000 and interval 60, 1060 still waits and 1061
  // passes. A sum stopped at the maximum can never be exceeded.
  return now > SaturatingAdd(last, interval);
}

bool IsValidVersion(const AgentSettings& settings) {
  const std::string valid = settings.ValidVersions();
  if (valid.empty()) return true;
  // The commas on both sides force whole entries: version 12 is not found in "112,120". A blank
  // inside the list counts, so "11, 12" does not match 12 either.
  const std::string needle = "," + std::to_string(settings.VersionOriginal()) + ",";
  return ("," + valid + ",").find(needle) != std::string::npos;
}

bool CheckDownloadSize(const std::string& base, const std::string& update_file_name,
                       const std::string& inform_file_name, const AgentSettings& settings,
                       const ProbeFacts& facts, SizeLookup& sizes) {
  std::int64_t expected = settings.SizeOfUpdateFile();
  std::string name = update_file_name;
  // Name and size change together, so that the file looked up is the one the size belongs to.
  if (settings.AutoInform()) {
    name = inform_file_name;
    expected = settings.SizeOfInformFile();
  }
  name = FileNamePart(name);
  std::string address = base;
  if (facts.test_mode) {
    address = facts.test_mode_url;
  } else if (const std::string problem = UpdateAddressProblem(address, facts.info_from_web);
             !problem.empty()) {
    DebugTrace("  CheckDownloadSize refused: " + problem + ": " + address);
    return false;
  }
  if (const std::string problem = DownloadFileNameProblem(name, facts.own_names);
      !problem.empty()) {
    DebugTrace("  CheckDownloadSize refused: " + problem + ": " + name);
    return false;
  }
  std::int64_t actual = -1;
  std::string path = address + "\\" + name;
  // The address is tried as a folder first; the server is asked only when no such file exists, and
  // never in test mode.
  if (sizes.FileExists(path)) {
    actual = sizes.FileSize(path);
  } else if (!facts.test_mode && sizes.InternetConnected()) {
    path = address + "/" + name;
    actual = sizes.HttpFileSize(path);
  }
  // 64 bits, and saturated: a size near the ends of either range, read from a hostile file, must
  // not wrap into a small difference.
  const std::int64_t diff =
      actual > expected ? SaturatingSub(actual, expected) : SaturatingSub(expected, actual);
  // With 5000 announced, 4901 to 5099 pass while 4900 and 5100 fail.
  const bool ok = diff < kDownloadSizeTolerance;
  if (!ok) {
    DebugTrace("  InfoSize=" + std::to_string(expected));
    DebugTrace("  HttpSize=" + std::to_string(actual));
    DebugTrace("  URL=" + path);
  }
  return ok;
}

Eligibility GetOkToPerformAU(bool downloaded, const AgentSettings& settings,
                             const ProbeFacts& facts, SizeLookup& sizes) {
  Eligibility result;
  int& code = result.code;
  // Each test needs the exact code its predecessor left, so the first failure freezes it.
  // Installed version 5 and offered version 5 stop at 3.
  if (code == 0 && downloaded) code = 1;
  if (code == 1 && settings.VersionOriginal() > 0) code = 2;
  if (code == 2 && (settings.NewStamp() != settings.Stamp() || IsReAskDue(settings, facts.now) ||
                    facts.interactive)) {
    code = 3;
  }
  if (code == 3 && settings.VersionNew() > settings.VersionOriginal()) code = 4;
  if (code == 4 && IsValidVersion(settings)) code = 5;
  if (code == 5 && CheckDownloadSize(settings.DownloadURL_UPDATE(), settings.NameOfUpdateFile(),
                                     settings.NameOfInformFile(), settings, facts, sizes)) {
    code = 6;
  }
  result.text = BarListItem(kReasonList, code, "");
  ViewerWriteLine(facts.process_id, " GetOkToPerformAU=", code);
  DebugTrace("GetOkToPerformAU = " + std::to_string(code) + " - " + result.text);
  return result;
}

}  // namespace velkor
