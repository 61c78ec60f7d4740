/*
 * Runs the sequence that fetches a setup file and starts it, against a fake host that logs its
 * main calls, and compares whole logs, so the order of the steps is tested as much as the outcome.
 * A file already at the base path is checked and run where it is; otherwise the user may be asked,
 * and the file is downloaded, checked, run and deleted. The token check comes first, then a pinned
 * digest or a signature if the options ask for one. Each test sets the host's answers before the
 * run, and queued answers let a repeated check turn out differently.
 */
#include "setup/internet_setup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velkor {
namespace {

TEST(DownloadQuestionTest, SizeIsShownInMegabytes) {
  struct Case {
    const char* question;
    const char* size;
    const char* want;
  } cases[] = {
      {"Size: <SIZE> MB", "5242880", "Size: 5.00 MB"},
      {"Size: <SIZE> MB", "17997344", "Size: 17.2 MB"},
      {"Size: <SIZE> MB", "500000", "Size: 0.477 MB"},
      // Not a number, or negative: 0.
      {"Size: <SIZE> MB", "", "Size: 0.000 MB"},
      {"Size: <SIZE> MB", "12abc", "Size: 0.000 MB"},
      {"Size: <SIZE> MB", "-5", "Size: 0.000 MB"},
      // Every occurrence, with case: a translator's lower-case placeholder is left as written.
      {"<SIZE>/<SIZE> <size>", "1048576", "1.00/1.00 <size>"},
  };
  // The number of decimals shrinks as the size grows: 500000 / 1048576 = 0.4768 is shown as 0.477,
  // 5242880 gives 5.00, and 17997344 gives 17.16, shown as 17.2.
  for (const Case& c : cases) EXPECT_EQ(DownloadQuestion(c.question, c.size), c.want) << c.size;
}

TEST(NoConnectionTextTest, ReasonFollowsAfterTwoBreaksWhenThereIsOne) {
  EXPECT_EQ(NoConnectionText("Offline", "The network is down."),
            "Offline<P><P>The network is down.");
  // The breaks belong to the reason; without one the message must not end in empty paragraphs.
  EXPECT_EQ(NoConnectionText("Offline", ""), "Offline");
}

// Records every call as one line, answers as configured.
class FakeHost : public InternetSetupHost {
 public:
  std::set<std::string> existing;
  bool answer_yes = true;
  bool connected = true;
  std::string reason;
  std::string download_error;
  bool same_token = true;
  std::string html_text;                // what DescribeHtmlErrorPage finds; "" gives the default
  std::vector<bool> digest_matches;     // answers of the digest checks in turn; then true
  std::vector<bool> token_matches;      // answers of the token checks in turn; then same_token
  bool first_download_resumes = false;  // the first download continues an earlier partial file
  // LangText, FileExists, IsConnected and TempFolder add no line, so an expected list cannot show
  // when they are asked.
  std::vector<std::string> calls;

  std::vector<bool> signature_matches;  // answers of the signature checks in turn; then true
  // Each call uses up one queued answer, so the check after a second download can differ from the
  // first. The signature's location is logged too, which lets a test tell an address on the server
  // from a path beside a local copy.
  bool HoldIfSigned(const std::string& file, const std::string& signature) override {
    calls.push_back("signed " + file + " by " + signature);
    if (signature_matches.empty()) return true;
    const bool match = signature_matches.front();
    signature_matches.erase(signature_matches.begin());
    return match;
  }
  bool HoldIfPinnedDigest(const std::string& file) override {
    calls.push_back("digest " + file);
    if (digest_matches.empty()) return true;
    const bool match = digest_matches.front();
    digest_matches.erase(digest_matches.begin());
    return match;
  }

  // Only s12 has a translation here. For other keys the caller's default comes back, so texts such
  // as "Bad Secret Token!" in the expected lists come from the code under test.
  std::string LangText(const std::string& key, const std::string& def) override {
    return key == "s12" ? "S12" : def;
  }
  // Paths are compared exactly, case included, so a base and file name joined with a doubled
  // backslash would not be found.
  bool FileExists(const std::string& path) override { return existing.count(path) != 0; }
  void ShowStatus(const std::string& text) override { calls.push_back("status " + text); }
  bool Confirm(const std::string& text) override {
    // Logged from "Size:" on, which leaves the wording before it free to change. The question must
    // contain that word: without it `find` returns npos and `substr` throws.
    calls.push_back("ask " + text.substr(text.find("Size:")));
    return answer_yes;
  }
  bool IsConnected(std::string& why) override {
    why = reason;
    return connected;
  }
  void ClearDownloadAbort() override { calls.push_back("clear abort"); }
  std::string TempFolder() override { return "T:\\tmp\\"; }
  // The returned text is the error, and an empty one means success. The resume flag is cleared
  // after its first use, so a second download in the same run reports a fresh file.
  std::string Download(const std::string& url, const std::string& target, bool& resumed) override {
    calls.push_back("download " + url + " > " + target);
    resumed = first_download_resumes;
    first_download_resumes = false;
    return download_error;
  }
  void SettleProgress() override { calls.push_back("settle"); }
  // Once the queue is empty the answer is `same_token`, not true, so a test can fail every token
  // check with that one field.
  bool SameSetupToken(const std::string& file) override {
    calls.push_back("token " + file);
    if (token_matches.empty()) return same_token;
    const bool match = token_matches.front();
    token_matches.erase(token_matches.begin());
    return match;
  }
  // Handing back `def` stands for a file that is no error page; the caller's own message is then
  // the one shown.
  std::string DescribeHtmlErrorPage(const std::string& file, const std::string& url,
                                    const std::string& def) override {
    calls.push_back("html " + file + " " + url);
    return html_text.empty() ? def : html_text;
  }
  void RunSetup(const std::string& file) override { calls.push_back("run " + file); }
  void RemoveFile(const std::string& file) override { calls.push_back("delete " + file); }
  void ShowError(const std::string& text) override { calls.push_back("error " + text); }
};

// The base has no trailing slash, so the slash in the expected address is added by the code under
// test. `pinned` and `signed_only` keep their defaults; tests that need them set them afterwards.
InternetSetupOptions Options(bool ask = true, bool hidden = false) {
  InternetSetupOptions o;
  o.base = "http://h/d";
  o.file_name = "real.exe";
  o.setup_size = "5242880";
  o.ask = ask;
  o.hidden = hidden;
  return o;
}

using Calls = std::vector<std::string>;

TEST(RunInternetSetupTest, AnsweredYesDownloadsChecksRunsAndDeletes) {
  FakeHost host;
  const InternetSetupOutcome out = RunInternetSetup(host, Options());
  // The question comes before the abort state is cleared, and the delete after the run, since the
  // file must still exist when it is started. With neither a pinned digest nor a signature asked
  // for, the token is the only check.
  EXPECT_EQ(host.calls, (Calls{"status Downloading File...", "ask Size: 5.00 MB<P>", "clear abort",
                               "download http://h/d/real.exe > T:\\tmp\\real.exe", "settle",
                               "token T:\\tmp\\real.exe", "run T:\\tmp\\real.exe",
                               "delete T:\\tmp\\real.exe"}));
  EXPECT_TRUE(out.ran);
  EXPECT_EQ(out.error, "");
}

TEST(RunInternetSetupTest, QuestionOnlyWhenAskedForAndNotHidden) {
  struct Case {
    bool ask, hidden, asked;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    FakeHost host;
    RunInternetSetup(host, Options(c.ask, c.hidden));
    // Index 1 is the place right after the status line; when nothing is asked, "clear abort"
    // stands there instead. `hidden` wins over `ask`.
    EXPECT_EQ(host.calls[1] == "ask Size: 5.00 MB<P>", c.asked) << c.ask << c.hidden;
    // Skipping the question changes nothing later: the file is still fetched, run and deleted.
    EXPECT_EQ(host.calls.back(), "delete T:\\tmp\\real.exe");
  }
}

TEST(RunInternetSetupTest, DeclinedOrOfflineNeverDownloads) {
  struct Case {
    const char* name;
    bool yes, connected;
    const char* reason;
    const char* shown;  // "" when no box is shown
  } cases[] = {
      {"declined", false, true, "", ""},
      {"offline", true, false, "No route.", "error S12<P><P>No route."},
      // The offline message wins over the user's No.
      {"declined offline", false, false, "No route.", "error S12<P><P>No route."},
      {"offline without reason", true, false, "", "error S12"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.answer_yes = c.yes;
    host.connected = c.connected;
    host.reason = c.reason;
    const InternetSetupOutcome out = RunInternetSetup(host, Options());
    // Progress is settled even though nothing was downloaded. The lists differ only in what
    // follows: a plain No ends without a box, while a missing connection is reported whatever the
    // user answered.
    Calls want{"status Downloading File...", "ask Size: 5.00 MB<P>", "clear abort", "settle"};
    if (*c.shown) want.push_back(c.shown);
    EXPECT_EQ(host.calls, want) << c.name;
    EXPECT_FALSE(out.ran) << c.name;
    EXPECT_FALSE(out.downloaded) << c.name;
  }
}

TEST(RunInternetSetupTest, FailedDownloadStopsBeforeTheTokenAndKeepsThePartialFile) {
  for (const char* failure : {"Download Aborted", "Download Incomplete (10/20 Bytes) <P>URL: u",
                              "http://h/d/real.exe<P><P>File Not Found !"}) {
    FakeHost host;
    host.download_error = failure;
    const InternetSetupOutcome out = RunInternetSetup(host, Options(false));
    // The error text is shown as it came from the download. There is no token line, since an
    // incomplete file is not worth checking, and no delete line, so the partial file remains for a
    // later download to continue.
    EXPECT_EQ(host.calls, (Calls{"status Downloading File...", "clear abort",
                                 "download http://h/d/real.exe > T:\\tmp\\real.exe", "settle",
                                 std::string("error ") + failure}));
    EXPECT_FALSE(out.ran);
  }
}

TEST(RunInternetSetupTest, ForeignOrHtmlFileIsReportedAndDeleted) {
  struct Case {
    const char* html_text;
    const char* shown;
  } cases[] = {{"", "error Bad Secret Token!"}, {"<B>404</B>", "error <B>404</B>"}};
  for (const Case& c : cases) {
    FakeHost host;
    host.same_token = false;
    host.html_text = c.html_text;
    RunInternetSetup(host, Options(false));
    // The file is examined for an error page only after the token has failed, and before the
    // delete, because the page's text is read from it. By the time the message appears the file is
    // gone.
    EXPECT_EQ(host.calls,
              (Calls{"status Downloading File...", "clear abort",
                     "download http://h/d/real.exe > T:\\tmp\\real.exe", "settle",
                     "token T:\\tmp\\real.exe", "html T:\\tmp\\real.exe http://h/d/real.exe",
                     "delete T:\\tmp\\real.exe", c.shown}));
  }
}

TEST(RunInternetSetupTest, LocalCopyIsCheckedAndRunButNeverDeleted) {
  struct Case {
    const char* base;
    const char* local;
  } cases[] = {{"C:\\dist", "C:\\dist\\real.exe"}, {"C:\\dist\\", "C:\\dist\\real.exe"}};
  // Both spellings of the base must lead to the same path, so a backslash already at the end is
  // not doubled.
  for (const Case& c : cases) {
    FakeHost host;
    host.existing.insert(c.local);
    InternetSetupOptions o = Options();
    o.base = c.base;
    const InternetSetupOutcome out = RunInternetSetup(host, o);
    // The whole log of a local run: no status, question, connection error, settling or delete,
    // because nothing was fetched.
    EXPECT_EQ(host.calls, (Calls{std::string("token ") + c.local, std::string("run ") + c.local}));
    EXPECT_FALSE(out.downloaded);

    FakeHost foreign;
    foreign.existing.insert(c.local);
    foreign.same_token = false;
    RunInternetSetup(foreign, o);
    EXPECT_EQ(foreign.calls.back(), "error Bad Secret Token!");
    // `rfind` with position 0 matches only at the start, so this fails on any logged line that
    // begins with "delete".
    for (const std::string& call : foreign.calls) EXPECT_NE(call.rfind("delete", 0), 0u) << call;
  }
}

TEST(RunInternetSetupTest, PinnedPackageFetchesAfreshOnlyWhatAResumedDownloadSpoilt) {
  const std::string get = "download http://h/d/real.exe > T:\\tmp\\real.exe";
  const std::string token = "token T:\\tmp\\real.exe";
  const std::string html = "html T:\\tmp\\real.exe http://h/d/real.exe";
  const std::string digest = "digest T:\\tmp\\real.exe";
  const std::string run = "run T:\\tmp\\real.exe";
  const std::string del = "delete T:\\tmp\\real.exe";
  const std::string bad = "error Bad Secret Token!";
  // The part shared by all rows; `tail` holds what follows, starting with the first token check.
  const std::string head[] = {"status Downloading File...", "clear abort", get, "settle"};
  struct Case {
    const char* name;
    bool resumed;
    // Answers for the token and digest checks in turn. An empty list lets them all pass.
    std::vector<bool> tokens;
    std::vector<bool> digests;
    Calls tail;
    bool ran;
  } cases[] = {
      {"fresh, matches", false, {}, {true}, {token, digest, run, del}, true},
      // A fresh download is all the server has: another digest is final, nothing is fetched again.
      {"fresh, foreign file", false, {}, {false}, {token, digest, del, bad}, false},
      {"fresh, foreign token", false, {false}, {}, {token, html, del, bad}, false},
      // A partial file of foreign bytes resumed into a whole file: deleted, fetched once anew.
      {"resumed, digest spoilt",
       true,
       {},
       {false, true},
       {token, digest, del, get, "settle", token, digest, run, del},
       true},
      // The planted bytes reach over the descriptor: the token fails before the digest is seen.
      {"resumed, token spoilt",
       true,
       {false, true},
       {true},
       {token, html, del, get, "settle", token, digest, run, del},
       true},
      // The second, fresh download is the last one, whatever it brings.
      {"resumed, then a foreign file",
       true,
       {},
       {false, false},
       {token, digest, del, get, "settle", token, digest, del, bad},
       false},
  };
  // In "resumed, digest spoilt" the answers {false, true} fail the first digest and pass the
  // second: delete, download, settle, token, digest, run. The delete has to come before the second
  // download, which would otherwise find the old bytes to continue from. The repeat brings no new
  // status line and no second "clear abort". A failed digest, unlike a failed token, does not lead
  // to a look for an error page.
  for (const Case& c : cases) {
    FakeHost host;
    host.first_download_resumes = c.resumed;
    host.token_matches = c.tokens;
    host.digest_matches = c.digests;
    InternetSetupOptions o = Options(false);
    o.pinned = true;
    const InternetSetupOutcome out = RunInternetSetup(host, o);
    Calls want(std::begin(head), std::end(head));
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(host.calls, want) << c.name;
    EXPECT_EQ(out.ran, c.ran) << c.name;
  }

  // Without a pinned digest a resumed download that fails the token check is refused at once.
  FakeHost unpinned;
  unpinned.first_download_resumes = true;
  unpinned.same_token = false;
  EXPECT_FALSE(RunInternetSetup(unpinned, Options(false)).ran);
  // One download line only: the resumed file is not fetched again here, although the same token
  // failure is retried in the pinned rows above.
  EXPECT_EQ(unpinned.calls, (Calls{"status Downloading File...", "clear abort", get, "settle",
                                   token, html, del, bad}));

  // A local copy with another digest is refused like a foreign token, and kept.
  FakeHost local;
  local.existing.insert("C:\\dist\\real.exe");
  local.digest_matches = {false};
  InternetSetupOptions o = Options();
  o.base = "C:\\dist";
  o.pinned = true;
  EXPECT_FALSE(RunInternetSetup(local, o).ran);
  EXPECT_EQ(local.calls, (Calls{"token C:\\dist\\real.exe", "digest C:\\dist\\real.exe",
                                "error Bad Secret Token!"}));

  // Without a pinned digest nothing is hashed.
  FakeHost plain;
  RunInternetSetup(plain, Options(false));
  for (const std::string& call : plain.calls) EXPECT_NE(call.rfind("digest", 0), 0u) << call;
}

// A package with the publisher's key and no pinned digest runs only a setup file whose signature
// file, beside it, holds; a resumed download that fails is fetched once anew like a pinned one.
TEST(RunInternetSetupTest, UnpinnedKeyedPackageRunsOnlyASignedFile) {
  const std::string get = "download http://h/d/real.exe > T:\\tmp\\real.exe";
  const std::string token = "token T:\\tmp\\real.exe";
  // The signature's address is the full address of the setup file with .sig appended, so the .exe
  // stays in it.
  const std::string check = "signed T:\\tmp\\real.exe by http://h/d/real.exe.sig";
  const std::string run = "run T:\\tmp\\real.exe";
  const std::string del = "delete T:\\tmp\\real.exe";
  const std::string bad = "error Bad Secret Token!";
  const std::string head[] = {"status Downloading File...", "clear abort", get, "settle"};
  struct Case {
    const char* name;
    bool resumed;
    std::vector<bool> signatures;
    Calls tail;
    bool ran;
  } cases[] = {
      {"signed", false, {true}, {token, check, run, del}, true},
      {"not signed", false, {false}, {token, check, del, bad}, false},
      {"resumed, signature spoilt",
       true,
       {false, true},
       {token, check, del, get, "settle", token, check, run, del},
       true},
  };
  // The signature takes the place the digest has in the pinned rows: after the token, and answered
  // with the same message when it fails. The resumed row repeats the token check as well, since
  // the second download is a new file.
  for (const Case& c : cases) {
    FakeHost host;
    host.first_download_resumes = c.resumed;
    host.signature_matches = c.signatures;
    InternetSetupOptions o = Options(false);
    o.signed_only = true;
    const InternetSetupOutcome out = RunInternetSetup(host, o);
    Calls want(std::begin(head), std::end(head));
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(host.calls, want) << c.name;
    EXPECT_EQ(out.ran, c.ran) << c.name;
  }

  // A local copy's signature file lies beside it.
  FakeHost local;
  local.existing.insert("C:\\dist\\real.exe");
  InternetSetupOptions o = Options();
  o.base = "C:\\dist";
  o.signed_only = true;
  EXPECT_TRUE(RunInternetSetup(local, o).ran);
  // The .sig path is formed from the local path here, not from an address, and the copy is run
  // without being deleted.
  EXPECT_EQ(local.calls, (Calls{"token C:\\dist\\real.exe",
                                "signed C:\\dist\\real.exe by C:\\dist\\real.exe.sig",
                                "run C:\\dist\\real.exe"}));

  // A pinned digest decides alone; nothing is fetched for a signature.
  FakeHost pinned;
  // Starting again from Options drops the local base set above, so this run goes through the
  // download.
  o = Options(false);
  o.pinned = true;
  // Both flags are set so that the two checks compete: the digest has to win, and a signature line
  // in the log would mean a needless second fetch.
  o.signed_only = true;
  RunInternetSetup(pinned, o);
  for (const std::string& call : pinned.calls) EXPECT_NE(call.rfind("signed", 0), 0u) << call;
}

}  // namespace
}  // namespace velkor
