#pragma once
// The decisions of the agent's file downloads, apart from the transfer itself: which file names
// from a downloaded update-information file may be touched at all, which update addresses may be
// opened, when the progress window shows, and what a failed transfer tells the user.
//
// The update-information and inform files come over plain HTTP to a program with administrator
// rights, so every name and address in them is hostile input until these rules let it pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velkor {

// Whole-file reads of an update-information or inform file, and the update-information download
// into memory, stop here: far more than any real one needs, far less than a hostile server
// could make us allocate.
inline constexpr std::size_t kMaxAgentInfoFileSize = 1u << 20;

// File kinds of DownloadFileAU.
inline constexpr int kInfoFileKind = 1;
inline constexpr int kUpdateFileKind = 2;
inline constexpr int kInformFileKind = 3;

// The names the transient copy of `agent_exe_name` may run under, in the order they are tried:
// "X_" + the name, then spares with ".1" and ".2" put before the last extension (X_agent.1.exe).
// Another program that holds "X_agent.exe" open keeps it from being rewritten; a spare then
// lets the agent go on. Every name has the same title (cut at the first dot), so the copy's
// window class stays the same whichever name it runs under.
std::vector<std::string> TransientCopyNames(const std::string& agent_exe_name);

// The file names of the agent's own files, which no download may replace or delete: the plain
// and the "X_" programs (spares included), the setup-state and update-information files and the
// trace log.
std::vector<std::string> AgentOwnFileNames(const std::string& agent_exe_name,
                                           const std::string& state_file_name,
                                           const std::string& info_file_name);

// Why `name` (already cut to its file-name part) must not be used as a download target beside
// the agent; "" when it may. Refused: empty names, "." and "..", names ending in a dot or blank
// (the system drops those and would reach another file), wildcards of any kind, ":" (streams and
// drives), separators, control bytes, "~" (a short-name alias could reach one of our own files),
// device names with or without extension, over-long names and `own_names` (compared without
// regard to case).
std::string DownloadFileNameProblem(const std::string& name,
                                    const std::vector<std::string>& own_names);

// A path that opens a network share ("\\server\share" and the forward-slash forms).
bool IsNetworkPath(const std::string& path);
// A path the agent reads as a folder source: a drive path ("C:...") or a network path.
bool IsFolderAddress(const std::string& path);

// Why an update address named by the update-information file must not be opened; "" when it
// may. A network path is refused when that file came from a web address: opening it would hand
// the user's network credentials to whatever host the file names.
std::string UpdateAddressProblem(const std::string& base, bool info_came_from_web);

// The progress window shows for update downloads with the confirmation before download on,
// except in the interactive cycle (where the client shows the main window itself).
bool ShowAgentDownloadProgress(int kind, bool confirm_before_download, bool interactive);

// The message after a failed update or inform transfer with confirmations on: s3 when the user
// aborted, else the address followed by s4 for a drive or network path, s5 for anything else.
std::string DownloadFailureMessage(const std::string& address, bool aborted,
                                   const std::string& s3, const std::string& s4,
                                   const std::string& s5);

// The error text of a transfer where nothing was fetched (test mode with the file missing from
// the test folder, or no connection).
std::string NothingFetchedText(const std::string& address, bool test_mode);

}  // namespace velkor
