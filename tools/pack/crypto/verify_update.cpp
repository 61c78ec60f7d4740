/*
 * Replays an agent's probe on local files and records its steps as lines of a VerifyReport. Run
 * loads the agent's identity from the installed package and the text of the information file, then
 * checks the signature, the versions and the named file's name and size, stopping at the first
 * refusal. Once these pass, it compares that file's token, its digest and, for an update, its
 * publisher key, which decides whether the agent acts. The steps share members, with text_ filled
 * by ReadInfo and name_ and path_ by CheckFile, so their order matters.
 */
#include "verify_update.h"

#include <openssl/evp.h>

#include <ctime>
#include <system_error>

#include "base/bar_list.h"
#include "base/ini_text.h"
#include "base/text.h"
#include "package/file_info.h"
#include "package/signature.h"
#include "package/signed_info.h"
#include "package/token.h"
#include "package/update_info.h"
#include "package/update_info_keys.h"
#include "package_inspector.h"
#include "pending_files.h"
#include "publisher_crypto.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// The reasons of the agent's probe, by code.
const char* const kReasons[] = {"Error downloading .INFO file",
                                "Error reading .ORIGINAL file",
                                "Too early for retesting",
                                "New version is not higher then old version",
                                "\"Valid for version\" mismatch",
                                "Download file size error",
                                "OK"};
// A downloaded file may differ from its published size by less than this.
constexpr std::int64_t kSizeTolerance = 100;

std::string Get(const std::string& text, const char* section, const char* key) {
  return Trim(IniValueInText(text, section, key));
}

// -1 marks text that does not parse. CheckFile refuses a negative published size, and in
// CheckVersions -1 is not higher than an installed version of 0 or more, so it ends in reason 3.
std::int64_t Number(const std::string& text) {
  std::int64_t v = 0;
  return velkor::ParseSerial(text, &v) ? v : -1;
}

// What the installed agent knows of itself: its key, its token and its own file names.
struct Agent {
  // An empty key means the package carries none. It turns off the signature, digest and key
  // comparisons, leaving the version, name, size and token checks.
  std::string key, token;
  std::vector<std::string> own_names;
  velkor::SignedInfoContext context;  // its channel, product, last Serial and the time
};

// "sha256:..." of a text.
std::string Sha256TextOf(const std::string& text) {
  velkor::Sha256Digest digest{};
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &len, EVP_sha256(), nullptr);
  return velkor::Sha256Text(digest);
}

class Verifier {
 public:
  Verifier(const VerifyRequest& request, VerifyReport& report) : r_(request), out_(report) {}

  void Run() {
    // On failure the report has an error text, no verdict line, and reason still at its initial 0.
    // A caller tells this from a refused signature, also reason 0, by looking at error.
    if (!ReadAgent() || !ReadInfo()) return;
    if (!CheckSignature()) return Reason(0);
    if (!CheckVersions()) return;
    if (!CheckFile()) return;
    // Reason 6 is recorded before the file's content is examined, so a report can hold reason 6
    // and still have acts false.
    Reason(6);
    out_.acts = announcement_ ? CheckInform() : CheckUpdate();
    Line(out_.acts ? (announcement_ ? "verdict: the agent would show the announcement " + name_
                                    : "verdict: the agent would install " + name_ + " (version " +
                                          Get(text_, kNewSetupSection, kKeyVersionNew) + ")")
                   : "verdict: the agent would refuse " + name_ + " and delete it");
  }

 private:
  void Line(const std::string& text) { out_.lines.push_back(text); }
  // The code indexes kReasons directly, so it must stay within 0 to 6 and the table's order must
  // match the codes.
  void Reason(int code) {
    out_.reason = code;
    Line("GetOkToPerformAU = " + std::to_string(code) + " - " + kReasons[code]);
  }

  bool ReadAgent() {
    std::string error;
    const auto d = ReadDescriptor(r_.package, &error);
    if (!d) return Fail("installed package: " + error);
    const TGFileInfo info(r_.package.string());
    agent_.key = BarListItem(d->strings[3], velkor::kSecurityItemPublisherKey, "");
    // A token that does not unscramble counts as empty. This has to be settled before the token
    // digest is computed below.
    if (!TryUnscrambleToken(info.PackageToken(false), &agent_.token)) agent_.token.clear();
    agent_.own_names =
        AgentOwnFileNames(info.AgentExeName(), info.OriginalFileName(), info.InfoFileName());
    agent_.context.info_file_name = FileNamePart(info.InfoFileName());
    agent_.context.token_digest = Sha256TextOf(agent_.token);
    agent_.context.highest_serial = r_.highest_serial;
    agent_.context.now = static_cast<std::int64_t>(std::time(nullptr));
    return true;
  }

  bool ReadInfo() {
    if (auto e = ReadInputFile(r_.info, "update information", &text_); !e.empty()) return Fail(e);
    if (text_.size() > kMaxAgentInfoFileSize)
      return Fail(r_.info.string() + " is larger than the " +
                  std::to_string(kMaxAgentInfoFileSize) + " bytes an agent reads");
    // Just the value 1 selects an announcement; other text means an update. The flag picks the
    // sections CheckFile reads and the final check in Run.
    announcement_ = Get(text_, kGeneralSection, kKeyAutoInform) == "1";
    return true;
  }

  bool CheckSignature() {
    if (agent_.key.empty()) {
      Line("signature: not checked: the package carries no key, so its agents take any file");
      return true;
    }
    std::string sig;
    fs::path sig_file = r_.info;
    // += appends the suffix to the complete file name, keeping its extension, where /= would start
    // a new path component.
    sig_file += std::string(velkor::kSignatureFileSuffix);
    // An unreadable signature file is treated as an empty signature, so it becomes a refusal by
    // the agent and not an input error of this run.
    if (!ReadInputFile(sig_file, "", &sig).empty()) sig.clear();
    const std::string why = VerifySignedText(agent_.key, text_, sig);
    const velkor::SignedInfoVerdict verdict =
        velkor::CheckSignedInfo(why.empty(), why.c_str(), text_, agent_.context);
    if (!verdict.accepted) {
      Line(std::string("signature: REFUSED: ") + verdict.why);
      return false;
    }
    Line("signature: verified with the package's key, Serial " + std::to_string(verdict.serial));
    return true;
  }

  bool CheckVersions() {
    const std::int64_t version_new = Number(Get(text_, kNewSetupSection, kKeyVersionNew));
    if (!r_.installed_version) {
      Line("versions: not checked (give --version with the installed version)");
      return true;
    }
    // An equal version is refused too: installed 12 and published 12 gives reason 3.
    if (version_new <= *r_.installed_version) {
      Reason(3);
      return false;
    }
    const std::string valid = Get(text_, kNewSetupSection, kKeyValidVersions);
    // An empty list admits any installed version. Commas around both sides force whole-number
    // matches: in ",10,12," the installed version 12 is found, while 1, searched as ",1,", is not.
    if (!valid.empty() &&
        ("," + valid + ",").find("," + std::to_string(*r_.installed_version) + ",") ==
            std::string::npos) {
      Reason(4);
      return false;
    }
    Line("versions: " + std::to_string(*r_.installed_version) + " -> " +
         std::to_string(version_new));
    return true;
  }

  // The name, the address-independent size check of the probe.
  bool CheckFile() {
    name_ = FileNamePart(Get(text_, announcement_ ? kAutoInformSection : kNewSetupSection,
                             announcement_ ? kKeyNameOfInformFile : kKeyNameOfUpdateFile));
    // The name is judged before it is joined to a folder, so a refused name is never looked up on
    // disk.
    if (const std::string why = DownloadFileNameProblem(name_, agent_.own_names); !why.empty()) {
      Line("file name '" + name_ + "': REFUSED: " + why);
      Reason(5);
      return false;
    }
    // A bare information file name has no parent path, hence the fallback to the current folder.
    const fs::path folder = !r_.files.empty()           ? r_.files
                            : r_.info.has_parent_path() ? r_.info.parent_path()
                                                        : fs::path(".");
    path_ = folder / name_;
    std::error_code ec;
    // file_size reports failure through ec, and the value is then meaningless; ec is tested before
    // actual is used.
    const std::int64_t actual = static_cast<std::int64_t>(fs::file_size(path_, ec));
    const std::int64_t expected =
        Number(Get(text_, announcement_ ? kAutoInformSection : kNewSetupSection,
                   announcement_ ? kKeySizeOfInformFile : kKeySizeOfUpdateFile));
    if (ec) {
      Line("file: REFUSED: cannot read " + path_.string() + ": " + ec.message());
      Reason(5);
      return false;
    }
    const std::int64_t diff = actual > expected ? actual - expected : expected - actual;
    Line("file: " + path_.string() + ", " + std::to_string(actual) + " bytes, published " +
         std::to_string(expected) + " (a difference below " + std::to_string(kSizeTolerance) +
         " passes)");
    // With 5000 published, 4901 to 5099 bytes pass and 4900 or 5100 do not. The test for a
    // negative size is needed because a 50-byte file against -1 differs by just 51 and would pass.
    if (expected < 0 || diff >= kSizeTolerance) {
      Reason(5);
      return false;
    }
    return true;
  }

  // The signed digest of the downloaded file, when the agent has a key.
  bool CheckDigest(const char* section, const char* key) {
    // The published digest is worth comparing only when a signature vouches for it, and without a
    // key none was checked. With a key, the size tolerance gives no leeway here, since one changed
    // byte alters the digest.
    if (agent_.key.empty()) return true;
    const std::string published = Get(text_, section, key);
    velkor::Sha256Digest want, got;
    if (!velkor::ParseSha256Text(published, &want)) {
      Line(std::string("digest: REFUSED: no ") + key + " in the signed file");
      return false;
    }
    if (auto e = Sha256OfFile(path_, &got); !e.empty()) return Refused("digest: " + e);
    if (!velkor::SameDigest(want, got))
      return Refused("digest: REFUSED: the file's SHA-256 differs from the published one");
    Line("digest: verified");
    return true;
  }

  bool CheckUpdate() {
    std::string error;
    const auto d = ReadDescriptor(path_, &error);
    if (!d) return Refused("update file: REFUSED: " + error);
    const TGFileInfo info(path_.string());
    std::string token;
    // The update's own token must unscramble as well as match; a failure is not treated as an
    // empty token here.
    if (!TryUnscrambleToken(info.PackageToken(false), &token) || token != agent_.token)
      return Refused("token: REFUSED: the update does not carry the package token '" +
                     agent_.token + "'");
    Line("token: '" + token + "' matches");
    if (!CheckDigest(kUpdateDigestSection, kUpdateDigestKey)) return false;
    if (agent_.key.empty()) return true;
    const std::string carried = BarListItem(d->strings[3], velkor::kSecurityItemPublisherKey, "");
    if (carried == agent_.key) return true;
    // At this point text_ has passed the signature check with the agent's current key, so the old
    // key itself vouches for the new one.
    const std::string rotation = Get(text_, kGeneralSection, kKeyNewPublicKey);
    // This must come before the comparison with the rotation: an update without a key and a file
    // naming no new key would otherwise compare equal as two empty texts.
    if (carried.empty()) return Refused("key: REFUSED: the update carries no publisher key");
    if (carried != rotation)
      return Refused(
          "key: REFUSED: the update carries another key, and the signed file names no "
          "rotation to it");
    Line("key: a rotation to the key the update carries, named by the signed file");
    return true;
  }

  bool CheckInform() {
    std::string record;
    if (auto e = ReadInputFile(path_, "inform file", &record); !e.empty()) return Refused(e);
    // The token is split from the record for this comparison, while the digest check afterwards
    // covers the whole file.
    if (velkor::SplitTokenRecord(record).token != agent_.token)
      return Refused("token: REFUSED: the inform file does not carry the package token '" +
                     agent_.token + "'");
    Line("token: '" + agent_.token + "' matches");
    return CheckDigest(kInformDigestSection, kInformDigestKey);
  }

  // Used once reason 6 stands: it adds a line and leaves the reason alone, so the refusal shows in
  // acts.
  bool Refused(const std::string& line) {
    Line(line);
    return false;
  }
  // For input that cannot be used at all; the text goes to error, not among the report lines.
  bool Fail(const std::string& error) {
    out_.error = error;
    return false;
  }

  // Both are references, so the request and the report must outlive the Verifier.
  const VerifyRequest& r_;
  VerifyReport& out_;
  Agent agent_;
  // text_ is read from disk once. The signature is checked over these same bytes, and later values
  // come from them too, so a change to the file during the run cannot slip in between.
  std::string text_, name_;
  fs::path path_;
  bool announcement_ = false;
};

}  // namespace

VerifyReport VerifyUpdate(const VerifyRequest& request) {
  VerifyReport report;
  // The temporary Verifier writes straight into report and is gone before report is returned.
  Verifier(request, report).Run();
  return report;
}

}  // namespace velkor::pack
