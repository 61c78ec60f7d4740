#pragma once
// Making the folders a setup run unpacks into: new, unpredictable, protected when elevated.
#include <string>

namespace velkor {

// The folder setup folders are made in, with its trailing backslash; "" when there is none. A run
// without administrator rights takes the user's temporary folder. An elevated run does not: the
// user's programs may rename what lies there and put their own in its place. It takes the folder
// an administrator chose in the machine's settings (value "TempRoot" of
// HKEY_LOCAL_MACHINE\Software\Mirelund\Velkor\Setup, a plain folder), else the system's own
// temporary folder (the Windows folder's "Temp"), where users may make entries of their own but
// may not rename or delete anyone else's.
std::string SetupFolderRoot();

// A new setup folder in SetupFolderRoot ("SETUP_" + random number, never an existing name; see
// CreatePrivateFolder). At span level 2 in the copy a first level made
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
