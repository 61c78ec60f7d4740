#pragma once
// Whether the update or announcement described by a freshly downloaded update-information file
// is to be offered now: a fixed chain of six tests, the number passed being the reason code.
#include <cstdint>
#include <string>
#include <vector>

#include "agent/agent_settings.h"

namespace velkor {

// The size check takes an actual size less than this many bytes away from the announced one.
inline constexpr std::int64_t kDownloadSizeTolerance = 100;

// The reason texts, item `code` of this bar list.
inline constexpr const char kReasonList[] =
    "|Error downloading .INFO file|Error reading .ORIGINAL file|Too early for retesting|New "
    "version is not higher then old version|\"Valid for version\" mismatch|Download file size "
    "error|OK|";
inline constexpr int kReasonOk = 6;

// What the size check asks of the outside world.
class SizeLookup {
 public:
  virtual ~SizeLookup() = default;
  virtual bool FileExists(const std::string& path) = 0;
  // Size of an existing file (full 64 bits).
  virtual std::int64_t FileSize(const std::string& path) = 0;
  virtual bool InternetConnected() = 0;
  // Remote size; -1 when the server does not tell.
  virtual std::int64_t HttpFileSize(const std::string& url) = 0;
};

// The facts of one probe that are not in the settings files.
struct ProbeFacts {
  std::int64_t now = 0;      // CurrentSeconds
  bool interactive = false;  // the user asked for this check
  bool test_mode = false;
  std::string test_mode_url;
  bool info_from_web = true;           // the update-information file came from a web address
  std::vector<std::string> own_names;  // AgentOwnFileNames
  std::uint32_t process_id = 0;        // for the viewer line
};

struct Eligibility {
  int code = 0;
  std::string text;
  bool ok() const { return code == kReasonOk; }
};

// ReAskSecondsInterval > 0 and now past ReAskSecondsLast + interval (saturating). A stored time
// more than a day ahead (a clock that was wrong once, IsWrongClockTime) counts as due rather than
// silencing the agent until that date; one less far ahead (a clock change) is waited for.
bool IsReAskDue(const AgentSettings& settings, std::int64_t now);

// ValidVersions empty, or ",<VersionOriginal>," found in "," + ValidVersions + ",".
bool IsValidVersion(const AgentSettings& settings);

// The published size (update or, for an announcement, inform file) against the file in the
// folder source or, failing that, on the server; up to 99 bytes of difference pass. Names that
// DownloadFileNameProblem refuses and addresses UpdateAddressProblem refuses fail with a trace
// line.
bool CheckDownloadSize(const std::string& base, const std::string& update_file_name,
                       const std::string& inform_file_name, const AgentSettings& settings,
                       const ProbeFacts& facts, SizeLookup& sizes);

// The chain: 0 download failed, 1 no installed version, 2 same offer not due again, 3 version
// not newer, 4 installed version not listed, 5 size mismatch, 6 OK. Tests after the first
// failure are not evaluated. Writes the viewer and trace lines of the result.
Eligibility GetOkToPerformAU(bool downloaded, const AgentSettings& settings,
                             const ProbeFacts& facts, SizeLookup& sizes);

}  // namespace velkor
