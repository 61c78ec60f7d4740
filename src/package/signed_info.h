#pragma once
// The rules for a package that carries its publisher's key: which keys of the update-information
// file carry the digests, the serial and what the file is for, and whether a downloaded file whose
// signature was checked may replace the local copy. Without a key in the package none of this
// applies.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ini_text.h"
#include "package/update_info_keys.h"

namespace velkor {

// Kept by the agent in the setup-state file, section "OriginalSetup": the highest Serial of a
// signed update-information file it accepted. Only ever grows.
inline constexpr const char kHighestSerialKey[] = "HighestSerial";

// How long `velkor-pack publish` lets a signed file count unless told otherwise.
inline constexpr std::int64_t kDefaultExpiresSeconds = 30 * 24 * 60 * 60;

// What the agent that downloaded the file knows of itself.
struct SignedInfoContext {
  std::string info_file_name;       // its package's InfoFileName: the channel it follows
  std::string token_digest;         // "sha256:..." of its plain package token: the product
  std::int64_t highest_serial = 0;  // the highest Serial it accepted before
  std::string last_accepted;        // the bytes of the file it accepted last ("" for none)
  std::int64_t now = 0;             // seconds since 1970 (UTC)
};

struct SignedInfoVerdict {
  bool accepted = false;
  const char* why = "";     // for the trace when refused
  std::int64_t serial = 0;  // the file's Serial when accepted
};

// Decides on the downloaded bytes `data` of an update-information file whose signature check
// gave `signature_ok` (`signature_why` saying why not). The file must carry a Serial (a plain
// decimal in section NewSetup), name the agent's channel and product, not have expired, and its
// Serial must be greater than the highest accepted before, or equal to it with the very bytes
// accepted last. Keys are read from the bytes as the profile functions would read them.
SignedInfoVerdict CheckSignedInfo(bool signature_ok, const char* signature_why,
                                  const std::string& data, const SignedInfoContext& agent);

// The Expires text of a time: "2027-01-13T08:00:00Z" (UTC, whole seconds).
std::string ExpiresText(std::int64_t unix_seconds);

// Reads an Expires text; false for anything but exactly that form with a valid date and time
// between the years 1970 and 9999.
bool ParseExpiresText(std::string_view text, std::int64_t* unix_seconds);

}  // namespace velkor
