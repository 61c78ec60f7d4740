#pragma once
// The rules for a package that carries its publisher's key: which keys of the update-information
// file carry the digests and the serial, and whether a downloaded file whose signature was
// checked may replace the local copy. Without a key in the package none of this applies.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ini_text.h"
#include "package/update_info_keys.h"

namespace velkor {

// Kept by the agent in the setup-state file, section "OriginalSetup": the highest Serial of a
// signed update-information file it accepted. Only ever grows.
inline constexpr const char kHighestSerialKey[] = "HighestSerial";

struct SignedInfoVerdict {
  bool accepted = false;
  const char* why = "";     // for the trace when refused
  std::int64_t serial = 0;  // the file's Serial when accepted
};

// Decides on the downloaded bytes `data` of an update-information file whose signature check
// gave `signature_ok` (`signature_why` saying why not). The file must carry a Serial (a plain
// decimal in section NewSetup) not lower than `highest_serial`. Keys are read from the bytes as
// the profile functions would read them.
SignedInfoVerdict CheckSignedInfo(bool signature_ok, const char* signature_why,
                                  const std::string& data, std::int64_t highest_serial);

}  // namespace velkor
