#pragma once
// The decisions of the update cycle apart from the boxes, downloads and processes it drives:
// the texts it shows, the engine switch it passes, and which program it may shut down and start
// again.
#include <cstdint>
#include <string>
#include <vector>

namespace velkor {

// The values of NewSetup ShutDownMethod, compared with exact case. Any other value (the empty
// default included) only waits for the product's end.
inline constexpr char kShutDownMessageBox[] = "Issue a Message Box";
inline constexpr char kShutDownClose[] = "Using WM_CLOSE";
inline constexpr char kShutDownQuit[] = "Using WM_QUIT";
inline constexpr char kShutDownTerminate[] = "Using Terminate Process";
inline constexpr char kShutDownNone[] = "Don't Shut Down";

// The placeholder the texts carry for the product's name (replaced with case).
inline constexpr char kProgNamePlaceholder[] = "PROG_NAME";

// The agent texts of the question before the download, from section "AutoUpdate".
struct DownloadQuestionTexts {
  std::string s11;  // first part, always
  std::string s12;  // second part: the installation follows without a question
  std::string s13;  // second part: a question before installing follows
  std::string s18;  // notice variants of s12 and s13 when the user cannot decline
  std::string s19;
};

// s11 followed by s12 or s13 (s18 or s19 with the force flag), "PROG_NAME" replaced.
std::string DownloadQuestion(const DownloadQuestionTexts& texts, bool confirm_install,
                             bool download_force, const std::string& program_name);

// s14, or s20 with the force flag, "PROG_NAME" replaced.
std::string InstallQuestion(const std::string& s14, const std::string& s20, bool install_force,
                            const std::string& program_name);

// s16 with "PROG_NAME" replaced, followed by s17 unreplaced when the product is restarted.
std::string FinalMessage(const std::string& s16, const std::string& s17, bool restart,
                         const std::string& program_name);

// The engine switch that tells the engine where the update-information file lies:
// /OriginalInfoFile="<path>".
std::string OriginalInfoFileSwitch(const std::string& info_file_path);

// The path of a program as the system is to be given it: the text trimmed, with the double
// quotes around it removed. The command line the program sees stays the text as written.
std::string ProgramPathOf(const std::string& running_process);

// `path` made comparable: "/" read as "\", empty and "." segments dropped, ".." resolved, ASCII
// letters upper-cased. Only absolute paths (a drive letter, or "\\server\share") are accepted;
// "" for anything else, for a ".." above the root and for a segment that holds ":" (a stream),
// a wildcard or a control byte. `is_lead` keeps the second byte of a double-byte character from
// counting as a separator (nullptr: the process-wide test).
std::string ComparablePath(const std::string& path, bool (*is_lead)(unsigned char) = nullptr);

// True when `program` lies inside one of `folders` (below it, not the folder itself), both
// compared as ComparablePath. Empty or unusable folders count for nothing. Only such a program
// is shut down or started by the update cycle: the update-information file names it, and a
// forged one must not make the agent end or run anything else.
bool IsInsideFolders(const std::string& program, const std::vector<std::string>& folders);

}  // namespace velkor
