#pragma once
// Making the folders a setup run unpacks into: new, unpredictable, protected when elevated.
#include <string>

namespace velkor {

// A new setup folder in the system's temporary folder ("SETUP_" + random number, never an
// existing name; see CreatePrivateFolder). At span level 2 in the copy a first level made
// (IsSpanCopyPath) of a package that spans (`own_package_spans`) it is the folder the copy runs
// from. "" when no folder could be made.
std::string NewSetupFolder(bool own_package_spans);

// A new folder for the drive-root fallback: beside `base` ("X:\TEMP" or "X:\TEMP\TEMP"), named
// base + "_" + random number, with the same rules. "" when `base` or its parent is a link, or
// when no folder could be made.
std::string NewAltTempFolder(const std::string& base);

// A probe folder to measure drive `letter`: "X:\TEMP" made new when it does not exist (the
// caller removes it), else a new "X:\TEMP\TEMP<random>"; "" when "X:\TEMP" is a link or nothing
// could be made.
std::string NewTempProbeFolder(char letter);

}  // namespace velkor
