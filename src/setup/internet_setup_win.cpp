/*
 * Carries out on Windows what RunInternetSetup decides: that function sets the order of steps, and
 * the host class here does the downloading, the dialogs, the file checks and the setup run. The
 * entry function at the end turns the package's data into options, runs the whole course before it
 * returns, and hands back the outcome the host kept. The steps share one file handle: a digest or
 * signature check opens it, the setup runs while it is open, and removing the file closes it
 * first.
 */
#include "setup/internet_setup_win.h"

#include <windows.h>

#include <utility>

#include "base/trace.h"
#include "net/http_win.h"
#include "package/file_info.h"
#include "package/signature_win.h"
#include "setup/internet_setup.h"
#include "setup/setup_run.h"
#include "ui/msg_box_win.h"
#include "ui/msg_layout.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

// Also receives the download progress: Download passes this object to the HTTP client, whose
// reports then drive the display.
class WinInternetSetupHost final : public InternetSetupHost, public DownloadProgress {
 public:
  // The display and the package information are kept by reference and must outlive the host; the
  // run request is the host's own.
  WinInternetSetupHost(SetupDisplay& display, const TGFileInfo& own, SetupRunRequest run)
      : display_(display), own_(own), run_(std::move(run)) {}

  std::string LangText(const std::string& key, const std::string& def) override {
    return own_.GetLangText(key, def);
  }
  // Without the qualifier the call would find this member again and recurse without end;
  // TempFolder needs it for the same reason.
  bool FileExists(const std::string& path) override { return velkor::FileExists(path); }
  void ShowStatus(const std::string& text) override {
    display_.SetStatusText(text, own_.LangFontName(), own_.LangFontSize(), own_.LangCharset());
  }
  bool Confirm(const std::string& text) override {
    return ConfirmBox(0, text, LangText("Confirm", "Confirm"), 0, own_.LangCharset(), Buttons());
  }
  bool IsConnected(std::string& reason) override { return IsInternetConnected(reason); }
  void ClearDownloadAbort() override { SetDownloadAbort(false); }
  std::string TempFolder() override { return velkor::TempFolder(); }
  std::string Download(const std::string& url, const std::string& target, bool& resumed) override {
    std::string error;
    std::string content;
    int32_t resumed_from = 0;
    // A hidden run shows nothing: the client shows the window it is given.
    HTTP_DownloadFile_Incremental(run_.foreground ? display_.OwnerWindow() : nullptr, url, target,
                                  error, this, content, &resumed_from);
    // An offset of 4096 gives true, 0 gives false. Only after true does RunInternetSetup fetch a
    // file that failed its checks a second time.
    resumed = resumed_from > 0;
    if (resumed) DebugTrace("setup file download resumed at " + std::to_string(resumed_from));
    return error;
  }
  void DownloadProgressProc(int kind, int, int range, const std::string&, int step,
                            int position) override {
    // Kind 0 sets up the bar and kind 1 advances it by a step; other kinds change nothing.
    // Position and step arrive in the opposite order to the one SetProgressRange takes.
    if (kind == 0)
      display_.SetProgressRange(range, position, step);
    else if (kind == 1)
      display_.StepProgress();
  }
  // Pauses for about a second in all, with the reset after the first 300 ms. It also runs when the
  // download was skipped after a No or a missing connection.
  void SettleProgress() override {
    WaitPumping(300);
    display_.SetProgressRange(10, 0, 1);
    WaitPumping(700);
  }
  bool SameSetupToken(const std::string& file) override {
    const TGFileInfo downloaded(file);
    return own_.SameSetupToken(downloaded);
  }
  bool HoldIfPinnedDigest(const std::string& file) override {
    // Read sharing only: the setup run reads the file by name, nobody writes or deletes it
    // between this check and the end of the run.
    held_.reset(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    // This text stands when the open fails, because the && below then skips the digest test that
    // could replace it.
    const char* why = "the file cannot be opened";
    if (held_.valid() && FileMatchesDigest(held_.get(), own_.SetupHashText(), &why)) return true;
    held_.Close();
    DebugTrace(std::string("ERROR: setup file refused, ") + why + ": " + file);
    return false;
  }
  bool HoldIfSigned(const std::string& file, const std::string& signature_source) override {
    // Opened before the signature is fetched, so the file cannot change during that transfer and
    // the bytes verified are the bytes run.
    held_.reset(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string signature = ReadSignatureFile(signature_source);
    const char* why = "the file cannot be opened";
    if (held_.valid() && VerifySignedFile(own_.PublisherKeyText(), held_.get(), signature, &why)) {
      DebugTrace("Setup file signature verified: " + file);
      return true;
    }
    held_.Close();
    DebugTrace(std::string("ERROR: setup file refused, ") + why + ": " + file);
    return false;
  }
  // The signature file from a folder or from the web; "" when there is none.
  static std::string ReadSignatureFile(const std::string& source) {
    // One byte beyond the limit is asked for, so an oversized file does not look like one of
    // exactly the permitted size.
    if (velkor::FileExists(source)) return ReadFileToString(source, kMaxSignatureFileSize + 1);
    std::string error, data;
    HTTP_DownloadFile_Incremental(nullptr, source, "", error, nullptr, data);
    // After an error the received part is dropped, and the check gets an empty signature.
    return error.empty() ? data : std::string();
  }
  std::string DescribeHtmlErrorPage(const std::string& file, const std::string& url,
                                    const std::string& def) override {
    return velkor::DescribeHtmlErrorPage(file, "", url, def);
  }
  void RunSetup(const std::string& file) override {
    SetupRunRequest request = run_;
    request.package_file = file;
    request.agent_name = "";
    outcome_ = velkor::RunSetup(display_, request);
  }
  void RemoveFile(const std::string& file) override {
    // The handle does not share deletion, so DeleteFileA would fail while it is open.
    held_.Close();
    DeleteFileA(file.c_str());
  }
  void ShowError(const std::string& text) override {
    ErrorBox(0, text, LangText("Error", "Error"), own_.LangCharset(), Buttons());
  }

  // The outcome of the setup run of the downloaded file; the default one until it ran.
  const SetupOutcome& outcome() const { return outcome_; }

 private:
  std::string Buttons() { return LangText("BtnText", kMsgDefaultButtons); }

  SetupDisplay& display_;
  const TGFileInfo& own_;
  const SetupRunRequest run_;
  SetupOutcome outcome_;
  ScopedHandle held_;  // the checked setup file, while it must not change
};

}  // namespace

SetupOutcome DownloadInternetSetup(SetupDisplay& display, const TGFileInfo& own,
                                   const SetupRunRequest& run, const std::string& url,
                                   const std::string& file_name) {
  InternetSetupOptions options;
  options.base = url;
  options.file_name = file_name;
  options.setup_size = own.SetupSize();
  options.ask = own.AskBeforeDownload();
  options.hidden = !run.foreground;
  options.pinned = !own.SetupHashText().empty();
  // May be true together with pinned; CheckSetupFile then tests the digest alone.
  options.signed_only = own.HasPublisherKey();
  WinInternetSetupHost host(display, own, run);
  // The result can be dropped: errors were already shown through the host, and a declined or
  // refused setup leaves the default outcome to return.
  RunInternetSetup(host, options);
  return host.outcome();
}

}  // namespace velkor
