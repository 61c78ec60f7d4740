#pragma once
// Decisions about the setup folder that need no system: which folder a span copy may take as its
// own. The folders themselves are made by setup_folder_win.
#include <string>

namespace velkor {

// Prefix of every setup folder; the rest of the name is a number from the system's random source.
inline constexpr const char* kSetupFolderPrefix = "SETUP_";

// True when `name` has the setup folder form: the prefix followed by one or more decimal digits.
bool IsSetupFolderName(const std::string& name);

// True when a process running from `exe_path` at span level 2 is the copy a first level made:
// its file name starts with "Y_" and its folder is named like a setup folder. Only then may it
// take its own folder as the setup folder (and delete it when done); anything else started with
// "/SpanCdLvl=2" gets a new setup folder like any setup run.
bool IsSpanCopyPath(const std::string& exe_path);

}  // namespace velkor
