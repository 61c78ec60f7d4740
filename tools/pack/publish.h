#pragma once
// `velkor-pack publish`: the update-information file that installed agents download at every
// probe, written from a finished setup file and the author's choices (an [Update] section of the
// manifest and command-line options, format: docs/manifest.md).
//
// The file is written with the keys and value forms the agent reads: flags as exactly "1" or
// "0", versions and the stamp as decimal 32-bit numbers, the shut-down method in its exact case.
// Whatever the agent would misread (a version list with blanks, a file name it refuses, a size
// beyond 32 bits, a setup file of another package) is refused here, before any agent sees it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "manifest.h"
#include "pending_files.h"

namespace velkor::pack {

// The five shut-down methods, as the agent compares them (exact case).
inline constexpr const char kShutDownMessageBox[] = "Issue a Message Box";
inline constexpr const char kShutDownClose[] = "Using WM_CLOSE";
inline constexpr const char kShutDownQuit[] = "Using WM_QUIT";
inline constexpr const char kShutDownTerminate[] = "Using Terminate Process";
inline constexpr const char kShutDownNone[] = "Don't Shut Down";

// What the author decided, after the [Update] section and the options were read and checked.
struct UpdateChoices {
  std::string download_url;                 // DownloadURL_UPDATE, without a trailing separator
  std::string file_name;                    // NameOfUpdateFile; empty: the setup file's own name
  std::int32_t version_new = 0;             // VersionNew (1 or more); 0: the package's Version=
  std::optional<std::int32_t> stamp;        // Stamp; empty: a new one
  std::string valid_versions;               // ValidVersions, "3,4,7" or empty
  bool confirm_download = false;            // RequestConfirmationBeforeDownload
  bool confirm_download_force = false;      // RequestConfirmationBeforeDownloadForce
  bool confirm_install = false;             // RequestConfirmationBeforeInstall
  bool confirm_install_force = false;       // RequestConfirmationBeforeInstallForce
  bool background = false;                  // BackgroundUpdate
  std::string shut_down_method;             // ShutDownMethod, one of the five or empty
  bool restart = false;                     // RestartProcess
  bool inform_finish = false;               // InformFinish
  std::string running_process;              // RunningProcess
  std::string program_name;                 // ProgramName
  bool remove_startup_shortcut = false;     // RemoveStartUpShortcut
  bool remove_check_shortcut = false;       // RemoveCheckForNewUpdateShortcut
  std::optional<std::string> expect_token;  // ExpectToken: the plain package token required
};

// The [Update] keys, for the manifest's own check of a package manifest.
bool IsKnownUpdateKey(const std::string& key);

// Reads the [Update] section of `doc` (no section: every key at its default) into `choices`.
// "" on success, else one line for the user, with the manifest line where there is one.
std::string ReadUpdateChoices(const IniDocument& doc, const std::string& source,
                              UpdateChoices& choices);

// The shut-down method for a text: the five methods in any letter case, or the short forms
// "message-box", "close", "quit", "terminate", "none" and "wait" (the empty method, which only
// waits for the product's end). nullopt for anything else.
std::optional<std::string> ShutDownMethodFor(const std::string& text);

// A stamp that differs from any stamp published before in an earlier second: whole seconds
// since 1 January 2024 UTC at `unix_seconds`, at least 1.
std::int32_t NewStamp(std::int64_t unix_seconds);

struct PublishedUpdate {
  std::string name;          // NameOfUpdateFile as written
  std::uint64_t size = 0;    // SizeOfUpdateFile
  std::int32_t version = 0;  // VersionNew as written
  std::int32_t stamp = 0;    // Stamp as written
  std::string token;         // the setup file's package token, plain
  std::string key_text;      // the publisher key the setup file carries, or ""
  std::string text;          // the update-information file (CR LF lines)
};

// Checks `setup` (a valid single-file package with a package token, not an agent and not an
// internet package; its token equal to ExpectToken when that is given) and composes the
// update-information file. `stamp_if_new` is used when the choices carry no stamp. "" on
// success, else one line for the user.
std::string ComposeUpdateInfo(const std::filesystem::path& setup, const UpdateChoices& choices,
                              std::int32_t stamp_if_new, PublishedUpdate& out);

// `publish --inform`: the announcement of an inform file instead of the update. The agent fetches
// the file from DownloadURL_UPDATE, so it goes beside where the setup file would.
struct Announcement {
  std::filesystem::path inform_file;       // written by `velkor-pack inform`
  std::string page_url;                    // DownloadURL_INFORM: the page the dialog's button opens
  std::int32_t width = 360, height = 360;  // AutoInformW, AutoInformH
};

// Makes the composed `update` (of `setup`) an announcement: General AutoInform=1 and the
// AutoInform section naming the inform file, its size, the page and the window size. Refuses an
// inform file of another package (its token), one the agent would refuse by name, and one that
// would show nothing (no text and no page). "" or one line.
std::string AddAnnouncement(const Announcement& a, const std::filesystem::path& setup,
                            PublishedUpdate& update);

}  // namespace velkor::pack
