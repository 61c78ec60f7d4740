#include "setup/internet_setup.h"

#include "base/text.h"
#include "setup/setup_run.h"

namespace velkor {

namespace {

constexpr const char* kDownloadingDefault = "Downloading File...";
constexpr const char* kQuestionDefault =
    "<b>INTERNET DOWNLOAD</b><p><p>Velkor will download the Setup File from the Internet...<p>"
    "Please make sure your Internet connection is properly set.<p><p>Continue with Setup?<p><P>"
    "Size: <SIZE> MB<P>";
constexpr const char* kNoConnectionDefault =
    "No valid Internet Connection.<p>Can not Download File!";
constexpr const char* kBadTokenText = "Bad Secret Token!";

// The checks a setup file passes before it runs: its setup token, and its digest when the
// package pins one, or else its signature when the package carries the publisher's key (the
// signature file lies beside the file: in the same folder for a local copy, at the same address
// plus ".sig" for a download). Returns the error text, "" when the file may run.
std::string CheckSetupFile(InternetSetupHost& host, const InternetSetupOptions& options,
                           const std::string& file, const std::string& url, bool local_copy) {
  if (!host.SameSetupToken(file)) return host.DescribeHtmlErrorPage(file, url, kBadTokenText);
  if (options.pinned && !host.HoldIfPinnedDigest(file)) return kBadTokenText;
  if (!options.pinned && options.signed_only &&
      !host.HoldIfSigned(file, (local_copy ? file : url) + ".sig"))
    return kBadTokenText;
  return "";
}

}  // namespace

std::string DownloadQuestion(const std::string& question, const std::string& setup_size) {
  const double bytes = static_cast<double>(StrToInt64Def(setup_size, 0));
  return ReplaceStr(question, "<SIZE>", FormatMegabytes(bytes));
}

std::string NoConnectionText(const std::string& text, const std::string& reason) {
  return reason.empty() ? text : text + "<P><P>" + reason;
}

std::string SetupDownloadUrl(const std::string& base, const std::string& file_name) {
  return base + "/" + file_name;
}

InternetSetupOutcome RunInternetSetup(InternetSetupHost& host,
                                      const InternetSetupOptions& options) {
  InternetSetupOutcome out;
  const std::string url = SetupDownloadUrl(options.base, options.file_name);
  const std::string local = SetTrailingSlash(options.base, true) + options.file_name;
  bool resumed = false;

  if (host.FileExists(local)) {
    out.setup_file = local;
  } else {
    host.ShowStatus(host.LangText("s10", kDownloadingDefault));
    if (options.ask && !options.hidden) {
      const std::string question =
          DownloadQuestion(host.LangText("s11", kQuestionDefault), options.setup_size);
      // Assigned from a temporary: gcc 12 warns wrongly about the plain char* assignment here.
      if (!host.Confirm(question)) out.error = std::string(kDeclinedError);
    }
    // Tested even after a No: an offline machine is worth telling about either way.
    std::string reason;
    if (!host.IsConnected(reason))
      out.error = NoConnectionText(host.LangText("s12", kNoConnectionDefault), reason);
    host.ClearDownloadAbort();
    out.setup_file = host.TempFolder() + options.file_name;
    if (out.error.empty()) {
      // The client reports an error for anything short of the whole file (aborted, cut off,
      // unwritable), so an unfinished download never reaches the token check or the run, and
      // its partial file stays for the next run to resume.
      out.error = host.Download(url, out.setup_file, resumed);
      out.downloaded = out.error.empty();
    }
    host.SettleProgress();
  }

  if (out.error.empty())
    out.error = CheckSetupFile(host, options, out.setup_file, url, out.setup_file == local);
  if (!out.error.empty() && out.downloaded && resumed && (options.pinned || options.signed_only)) {
    // The beginning came from a partial file that lay in the temporary folder, where anybody
    // could have written it. The complete file replaced that partial file, so once it is gone
    // the next transfer starts from the first byte; it is the last one, whatever it brings.
    host.RemoveFile(out.setup_file);
    out.error = host.Download(url, out.setup_file, resumed);
    out.downloaded = out.error.empty();
    host.SettleProgress();
    if (out.error.empty()) out.error = CheckSetupFile(host, options, out.setup_file, url, false);
  }
  if (out.error.empty()) {
    host.RunSetup(out.setup_file);
    out.ran = true;
  }
  if (out.downloaded) host.RemoveFile(out.setup_file);
  if (!out.error.empty() && out.error != kDeclinedError) host.ShowError(out.error);
  return out;
}

}  // namespace velkor
