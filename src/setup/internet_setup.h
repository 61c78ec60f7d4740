#pragma once
// The course of an internet package's run, apart from the system: where the setup file comes
// from, the question before the download, the connection test, the token check, the run and the
// clean-up. The Windows side (setup/internet_setup_win.h) supplies the outside world through
// InternetSetupHost.
#include <cstdint>
#include <string>

namespace velkor {

// Everything the course needs from outside. Paths and texts are byte strings.
class InternetSetupHost {
 public:
  virtual ~InternetSetupHost() = default;
  // A localised text of the own package, `def` when the package has none.
  virtual std::string LangText(const std::string& key, const std::string& def) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Puts the download status text on the main window's status line.
  virtual void ShowStatus(const std::string& text) = 0;
  // Asks the question with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // True when the system reports a connection; otherwise `reason` says why (may be empty).
  virtual bool IsConnected(std::string& reason) = 0;
  virtual void ClearDownloadAbort() = 0;
  // The system's temporary folder, with its trailing backslash.
  virtual std::string TempFolder() = 0;
  // Downloads `url` into `target`; the error text, "" only when the whole file arrived.
  // `resumed` tells whether the transfer continued a partial file that an earlier run left, so
  // that the file's beginning did not come from this transfer.
  virtual std::string Download(const std::string& url, const std::string& target,
                               bool& resumed) = 0;
  // The pause after a download attempt, with the progress bars set back.
  virtual void SettleProgress() = 0;
  // True when `file` is a package with the same (valid) setup token as the own package.
  virtual bool SameSetupToken(const std::string& file) = 0;
  // Opens `file` so that nobody can change or delete it while it stays held (until RemoveFile or
  // the end of the call) and tells whether its SHA-256 equals the digest the own package pins.
  virtual bool HoldIfPinnedDigest(const std::string& file) = 0;
  // Opens and holds `file` the same way and tells whether the signature file at
  // `signature_source` (a path, or an address to download) is the publisher's signature of it,
  // checked with the key the own package carries.
  virtual bool HoldIfSigned(const std::string& file, const std::string& signature_source) = 0;
  // The "404" text naming `url` when `file` is an HTML error page, else `def`.
  virtual std::string DescribeHtmlErrorPage(const std::string& file, const std::string& url,
                                            const std::string& def) = 0;
  // The ordinary setup run of `file`.
  virtual void RunSetup(const std::string& file) = 0;
  virtual void RemoveFile(const std::string& file) = 0;
  virtual void ShowError(const std::string& text) = 0;
};

struct InternetSetupOptions {
  std::string base;          // the setup address, or the folder that holds a local copy
  std::string file_name;     // the setup file's name
  std::string setup_size;    // its size in bytes, as the package states it
  bool ask = false;          // the package asks before downloading
  bool hidden = false;       // "/hide" or a package that runs hidden
  bool pinned = false;       // the package pins the setup file by its digest
  bool signed_only = false;  // unpinned, with the publisher's key: the file must come signed
};

// What one call ended with, for the caller and for tests.
struct InternetSetupOutcome {
  std::string setup_file;  // the file that was (or would have been) run
  std::string error;       // "" when the setup ran; "!" when the user declined
  bool downloaded = false;
  bool ran = false;
};

// The error value that stands for a declined download: it ends the call without a message.
inline constexpr const char* kDeclinedError = "!";

// The question before the download with every "<SIZE>" replaced by the size in megabytes;
// a size that is not a decimal number counts as 0.
std::string DownloadQuestion(const std::string& question, const std::string& setup_size);

// The no-connection message: the localised text, then the system's reason when there is one.
std::string NoConnectionText(const std::string& text, const std::string& reason);

// The download address of `file_name` under `base`.
std::string SetupDownloadUrl(const std::string& base, const std::string& file_name);

// Gets the setup file (the local copy or a download), checks that it belongs to this package,
// runs it and cleans up; failures are shown through the host. A package that pins the setup
// file's digest runs only that very file. A download that continued a partial file of an earlier
// run and then fails the checks (the kept beginning may be anybody's bytes, the token among them)
// is deleted and fetched once more from its first byte. Any other failure, a fresh download's or
// the second one's, is final: the download is deleted and refused like a foreign token, as is a
// local copy with another digest (which is kept).
InternetSetupOutcome RunInternetSetup(InternetSetupHost& host, const InternetSetupOptions& options);

}  // namespace velkor
