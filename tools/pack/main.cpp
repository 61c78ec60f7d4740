// velkor-pack: writes setup packages from a manifest, internet packages from a real setup file,
// lists, checks and extracts packages, and scrambles tokens and texts for hand-written files.

#include <chrono>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "extractor.h"
#include "manifest.h"
#include "package_inspector.h"
#include "package_writer.h"
#include "package/signature.h"
#include "publish.h"
#include "scramble.h"
#include "base/bar_list.h"
#include "base/text.h"
#ifdef VELKOR_HAVE_OPENSSL
#include "publisher_crypto.h"
#endif

namespace fs = std::filesystem;
using namespace velkor::pack;
using velkor::UpperAscii;

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  velkor-pack pack MANIFEST [-o OUTPUT] [--stub FILE] [--x64] [--level N]\n"
    "                   [--volume-size SIZE] [--span] [--set Section/Key=Value]...\n"
    "                   [--public-key NAME.pub]\n"
    "  velkor-pack internet REAL_SETUP --url URL -o OUTPUT [--name FILE] [--always-download]\n"
    "                   [--ask] [--stub FILE] [--x64] [--public-key NAME.pub] [--pin-hash]\n"
    "  velkor-pack keygen -o NAME        (writes NAME.key, private, and NAME.pub)\n"
    "  velkor-pack sign-info UPDATE_INFO --sign-key NAME.key [--setup FILE] [--inform FILE]\n"
    "                   [--serial N]     (adds Serial and digests, writes UPDATE_INFO.sig)\n"
    "  velkor-pack list FILE\n"
    "  velkor-pack extract FILE DIR\n"
    "  velkor-pack publish NEW_SETUP -o UPDATE_INFO [--manifest MANIFEST] [--url BASE]\n"
    "                   [--version N] [--name FILE] [--stamp N] [--valid-versions LIST]\n"
    "                   [--confirm-download] [--confirm-download-force] [--confirm-install]\n"
    "                   [--confirm-install-force] [--background] [--shutdown METHOD]\n"
    "                   [--restart] [--inform-finish] [--running-process PATH]\n"
    "                   [--program-name NAME] [--remove-startup-shortcut]\n"
    "                   [--remove-update-shortcut] [--expect-token TOKEN]\n"
    "                   [--set Update/Key=Value]... [--sign-key NAME.key [--inform FILE]\n"
    "                   [--serial N]]\n"
    "  velkor-pack inform TEXT_FILE --token TOKEN -o OUTPUT [--scramble]\n"
    "  velkor-pack scramble-token TEXT\n"
    "  velkor-pack scramble-text TEXT\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "velkor-pack: %s\n", message.c_str());
  return 1;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "velkor-pack: %s\n%s", message.c_str(), kUsage);
  return 2;
}

fs::path ToolDir(const char* argv0) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return fs::absolute(argv0, ec).parent_path();
}

// The stubs of this build tree: the tool lives in build/host/bin, the stubs in
// build/win32/bin (shipped, i686) and build/win64/bin.
fs::path DefaultStub(const fs::path& tool_dir, bool x64) {
  return tool_dir.parent_path().parent_path() / (x64 ? "win64" : "win32") / "bin" / "velkor-stub.exe";
}

std::string Absolute(const std::string& p) {
  std::error_code ec;
  return fs::absolute(p, ec).string();
}

int Pack(const std::vector<std::string>& args, const fs::path& tool_dir) {
  std::string manifest;
  std::vector<std::string> overrides;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "-o" || a == "--output") {
      if (!value(v)) return Usage(a + " needs a file");
      overrides.push_back("Package/Output=" + Absolute(v));
    } else if (a == "--stub") {
      if (!value(v)) return Usage(a + " needs a file");
      overrides.push_back("Package/Stub=" + Absolute(v));
    } else if (a == "--x64") {
      overrides.push_back("Package/Arch=x64");
    } else if (a == "--level") {
      if (!value(v)) return Usage(a + " needs a number");
      overrides.push_back("Package/CompressionLevel=" + v);
    } else if (a == "--volume-size") {
      if (!value(v)) return Usage(a + " needs a size");
      overrides.push_back("Package/VolumeSize=" + v);
    } else if (a == "--span") {
      overrides.push_back("Package/Span=1");
    } else if (a == "--public-key") {
      if (!value(v)) return Usage(a + " needs a file");
      overrides.push_back("Package/PublicKey=" + Absolute(v));
    } else if (a == "--set") {
      if (!value(v)) return Usage(a + " needs Section/Key=Value");
      overrides.push_back(v);
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (manifest.empty()) {
      manifest = a;
    } else {
      return Usage("more than one manifest given");
    }
  }
  if (manifest.empty()) return Usage("pack needs a manifest");
  PackagePlan plan;
  if (auto e = LoadManifest(manifest, overrides, DefaultStub(tool_dir, false), DefaultStub(tool_dir, true), plan);
      !e.empty())
    return Fail(e);
  const PackResult r = WritePackage(plan);
  if (!r.ok()) return Fail(r.error);
  for (const auto& p : r.written) std::printf("wrote %s\n", p.string().c_str());
  std::printf("%d file blocks\n", r.file_blocks);
  return 0;
}

int Internet(const std::vector<std::string>& args, const fs::path& tool_dir) {
  InternetPackagePlan plan;
  bool x64 = false;
  bool pin_hash = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "-o" || a == "--output") {
      if (!value(v)) return Usage(a + " needs a file");
      plan.output = v;
    } else if (a == "--url") {
      if (!value(plan.setup_url)) return Usage(a + " needs an address");
    } else if (a == "--name") {
      if (!value(plan.setup_file_name)) return Usage(a + " needs a file name");
    } else if (a == "--stub") {
      if (!value(v)) return Usage(a + " needs a file");
      plan.stub = v;
    } else if (a == "--x64") {
      x64 = true;
    } else if (a == "--always-download") {
      plan.always_download = true;
    } else if (a == "--ask") {
      plan.ask_before_download = true;
    } else if (a == "--public-key") {
      if (!value(v)) return Usage(a + " needs a file");
      plan.public_key = v;
    } else if (a == "--pin-hash") {
      pin_hash = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (plan.real_setup.empty()) {
      plan.real_setup = a;
    } else {
      return Usage("more than one real setup file given");
    }
  }
  if (plan.real_setup.empty()) return Usage("internet needs the real setup file");
  if (plan.setup_url.empty()) return Usage("internet needs --url");
  if (plan.output.empty()) return Usage("internet needs -o OUTPUT");
  if (plan.stub.empty()) plan.stub = DefaultStub(tool_dir, x64);
  // A package with a key pins the real setup file by its digest; --pin-hash does so without one.
  std::string error;
  const auto real = ReadDescriptor(plan.real_setup, &error);
  if (!real) return Fail("real setup file: " + error);
  if (pin_hash || !plan.public_key.empty() ||
      !velkor::BarListItem(real->strings[3], velkor::kSecurityItemPublisherKey, "").empty()) {
#ifdef VELKOR_HAVE_OPENSSL
    velkor::Sha256Digest digest;
    if (auto e = Sha256OfFile(plan.real_setup, &digest); !e.empty()) return Fail(e);
    plan.setup_hash_text = velkor::Sha256Text(digest);
#else
    return Fail("the setup file's digest needs a build of velkor-pack with OpenSSL");
#endif
  }
  const PackResult r = WriteInternetPackage(plan);
  if (!r.ok()) return Fail(r.error);
  std::printf("wrote %s\n", plan.output.string().c_str());
  return 0;
}

// The update-information file for a finished setup file: the [Update] section of a manifest,
// overridden by the options (each a short form of one [Update] key).
int Publish(const std::vector<std::string>& args) {
  struct Option {
    const char* name;
    const char* key;
    bool takes_value;
  };
  static const Option kOptions[] = {
      {"--url", "DownloadURL_UPDATE", true},
      {"--name", "NameOfUpdateFile", true},
      {"--version", "VersionNew", true},
      {"--stamp", "Stamp", true},
      {"--valid-versions", "ValidVersions", true},
      {"--confirm-download", "RequestConfirmationBeforeDownload", false},
      {"--confirm-download-force", "RequestConfirmationBeforeDownloadForce", false},
      {"--confirm-install", "RequestConfirmationBeforeInstall", false},
      {"--confirm-install-force", "RequestConfirmationBeforeInstallForce", false},
      {"--background", "BackgroundUpdate", false},
      {"--shutdown", "ShutDownMethod", true},
      {"--restart", "RestartProcess", false},
      {"--inform-finish", "InformFinish", false},
      {"--running-process", "RunningProcess", true},
      {"--program-name", "ProgramName", true},
      {"--remove-startup-shortcut", "RemoveStartUpShortcut", false},
      {"--remove-update-shortcut", "RemoveCheckForNewUpdateShortcut", false},
      {"--expect-token", "ExpectToken", true},
  };
  std::string setup, output, manifest;
  std::string sign_key, inform_file, serial_text;
  std::vector<std::string> overrides;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (a == o.name) option = &o;
    std::string v;
    if (option) {
      if (option->takes_value) {
        if (!value(v)) return Usage(a + " needs a value");
      } else {
        v = "1";
      }
      overrides.push_back(std::string("Update/") + option->key + "=" + v);
      // A forced confirmation is a confirmation too.
      if (a == "--confirm-download-force") overrides.push_back("Update/RequestConfirmationBeforeDownload=1");
      if (a == "--confirm-install-force") overrides.push_back("Update/RequestConfirmationBeforeInstall=1");
    } else if (a == "-o" || a == "--output") {
      if (!value(output)) return Usage(a + " needs a file");
    } else if (a == "--manifest") {
      if (!value(manifest)) return Usage(a + " needs a file");
    } else if (a == "--sign-key" || a == "--inform" || a == "--serial") {
      // Signing errors are one line each, as every error of the signing side.
      if (!value(a == "--sign-key" ? sign_key : a == "--inform" ? inform_file : serial_text))
        return Fail(a + " needs a value");
    } else if (a == "--set") {
      if (!value(v)) return Usage(a + " needs Update/Key=Value");
      if (UpperAscii(v.substr(0, 7)) != "UPDATE/") return Usage("publish reads only [Update]: --set Update/Key=Value");
      overrides.push_back(v);
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (setup.empty()) {
      setup = a;
    } else {
      return Usage("more than one setup file given");
    }
  }
  if (setup.empty()) return Usage("publish needs the new setup file");
  if (output.empty()) return Usage("publish needs -o UPDATE_INFO");
  if (sign_key.empty() && (!inform_file.empty() || !serial_text.empty()))
    return Fail("--inform and --serial belong to --sign-key");
#ifdef VELKOR_HAVE_OPENSSL
  InfoSigning signing;
  signing.key_file = sign_key;
  signing.setup_file = setup;
  signing.inform_file = inform_file;
  if (!serial_text.empty()) {
    std::int64_t serial = 0;
    if (!velkor::ParseSerial(serial_text, &serial))
      return Fail("--serial needs a whole number, found '" + serial_text + "'");
    signing.serial = serial;
  }
  // The key is checked before anything is written.
  std::string signing_key_text;
  if (!sign_key.empty())
    if (auto e = PublicKeyTextOfPrivateKey(sign_key, &signing_key_text); !e.empty()) return Fail(e);
#else
  if (!sign_key.empty()) return Fail("--sign-key needs a build of velkor-pack with OpenSSL");
#endif

  IniDocument doc;
  std::string source = "command line";
  if (!manifest.empty()) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in) return Fail("cannot read manifest " + manifest);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    source = manifest;
    if (auto e = ParseIni(text, source, doc); !e.empty()) return Fail(e);
  }
  for (const auto& o : overrides)
    if (auto e = ApplyOverride(o, doc); !e.empty()) return Fail(e);
  UpdateChoices choices;
  if (auto e = ReadUpdateChoices(doc, source, choices); !e.empty()) return Fail(e);
  // A manifest that names its package token publishes only a setup file that carries it.
  for (const IniSection& s : doc.sections)
    if (UpperAscii(s.name) == "PACKAGE" && !choices.expect_token)
      for (const IniEntry& e : s.entries)
        if (UpperAscii(e.key) == "PACKAGETOKEN" && !e.value.empty()) choices.expect_token = e.value;
  PublishedUpdate update;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  if (auto e = ComposeUpdateInfo(setup, choices, NewStamp(now.count()), update); !e.empty()) return Fail(e);
  if (auto e = WriteFileAtomically(output, update.text); !e.empty()) return Fail(e);
#ifdef VELKOR_HAVE_OPENSSL
  if (!sign_key.empty()) {
    if (auto e = SignUpdateInfo(output, signing); !e.empty()) {
      // An unsigned file must not stay published where signed ones are expected.
      std::error_code ec;
      fs::remove(output, ec);
      return Fail(e);
    }
    std::printf("signed %s, wrote %s.sig\n", output.c_str(), output.c_str());
  }
#endif
  std::printf("wrote %s: %s, %llu bytes, version %d, stamp %d, package token '%s'\n", output.c_str(),
              update.name.c_str(), static_cast<unsigned long long>(update.size), choices.version_new,
              update.stamp, update.token.c_str());
  return 0;
}

// An announcement's inform file from a text file and the package token.
int Inform(const std::vector<std::string>& args) {
  std::string text_file, token, output;
  bool have_token = false, scramble = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--token") {
      if (i + 1 >= args.size()) return Usage(a + " needs a token");
      token = args[++i];
      have_token = true;
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) return Usage(a + " needs a file");
      output = args[++i];
    } else if (a == "--scramble") {
      scramble = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (text_file.empty()) {
      text_file = a;
    } else {
      return Usage("more than one text file given");
    }
  }
  if (text_file.empty()) return Usage("inform needs the text file");
  if (!have_token || token.empty()) return Usage("inform needs --token");
  if (output.empty()) return Usage("inform needs -o OUTPUT");
  if (token.find('|') != std::string::npos) return Fail("the token must not contain '|'");
  std::ifstream in(text_file, std::ios::binary);
  if (!in) return Fail("cannot read text file " + text_file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("cannot read text file " + text_file);
  std::random_device rd;
  std::mt19937 rng(rd());
  const std::string record = InformRecord(token, text, scramble, rng);
  // Written whole or not at all: an agent may be reading the published file.
  if (auto e = WriteFileAtomically(output, record); !e.empty()) return Fail(e);
  std::printf("wrote %s\n", output.c_str());
  return 0;
}

// A key pair for signed updates.
int Keygen(const std::vector<std::string>& args) {
  std::string base;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--output") {
      if (i + 1 >= args.size()) return Fail(args[i] + " needs a name");
      base = args[++i];
    } else {
      return Fail("keygen: unknown argument " + args[i] + " (usage: velkor-pack keygen -o NAME)");
    }
  }
  if (base.empty()) return Fail("keygen needs -o NAME (usage: velkor-pack keygen -o NAME)");
#ifdef VELKOR_HAVE_OPENSSL
  std::string key_text;
  if (auto e = GenerateKeyPair(base, &key_text); !e.empty()) return Fail(e);
  std::printf("wrote %s.key (private: keep it secret) and %s.pub\n%s\n", base.c_str(), base.c_str(),
              key_text.c_str());
  return 0;
#else
  return Fail("keygen needs a build of velkor-pack with OpenSSL");
#endif
}

// Signs a written update-information file (what `publish --sign-key` does after writing it).
int SignInfo(const std::vector<std::string>& args) {
  std::string info;
  std::string key, setup, inform, serial_text;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = a == "--sign-key" ? &key : a == "--setup" ? &setup : a == "--inform" ? &inform
                        : a == "--serial" ? &serial_text : nullptr;
    if (target) {
      if (i + 1 >= args.size()) return Fail(a + " needs a value");
      *target = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Fail("sign-info: unknown option " + a);
    } else if (info.empty()) {
      info = a;
    } else {
      return Fail("sign-info: more than one update-information file given");
    }
  }
  if (info.empty()) return Fail("sign-info needs the update-information file");
  if (key.empty()) return Fail("sign-info needs --sign-key NAME.key");
#ifdef VELKOR_HAVE_OPENSSL
  InfoSigning signing;
  signing.key_file = key;
  signing.setup_file = setup;
  signing.inform_file = inform;
  if (!serial_text.empty()) {
    std::int64_t serial = 0;
    if (!velkor::ParseSerial(serial_text, &serial)) return Fail("--serial needs a whole number, found '" + serial_text + "'");
    signing.serial = serial;
  }
  if (auto e = SignUpdateInfo(info, signing); !e.empty()) return Fail(e);
  std::printf("signed %s, wrote %s.sig\n", info.c_str(), info.c_str());
  return 0;
#else
  return Fail("sign-info needs a build of velkor-pack with OpenSSL");
#endif
}

bool IsTerminal(std::FILE* f) {
#ifdef _WIN32
  return _isatty(_fileno(f)) != 0;
#else
  return isatty(fileno(f)) != 0;
#endif
}

// A bar on stderr, redrawn only when its text changes (at most a few hundred times a run).
class ProgressBar {
 public:
  void Show(uint64_t done, uint64_t total) {
    const int per_mille = total ? int(done * 1000 / total) : 1000;
    if (per_mille == shown_) return;
    shown_ = per_mille;
    constexpr int kWidth = 40;
    const int filled = per_mille * kWidth / 1000;
    std::fprintf(stderr, "\r[%.*s%*s] %3d.%d%%", filled, "========================================",
                 kWidth - filled, "", per_mille / 10, per_mille % 10);
    std::fflush(stderr);
  }
  void Clear() {
    if (shown_ >= 0) std::fprintf(stderr, "\r%*s\r", 60, "");
  }

 private:
  int shown_ = -1;
};

int Extract(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("extract needs a package and a folder");
  ProgressBar bar;
  ExtractProgress progress;
  if (IsTerminal(stderr))
    progress = [&bar](uint64_t done, uint64_t total) { bar.Show(done, total); };
  const ExtractReport r = ExtractPackage(args[0], args[1], progress);
  bar.Clear();
  if (!r.ok()) return Fail(r.error);
  const double mb = double(r.bytes) / 1e6;
  std::printf("extracted %d files, %llu bytes in %.2f s (%.1f MB/s)\n", r.files,
              static_cast<unsigned long long>(r.bytes), r.seconds,
              r.seconds > 0 ? mb / r.seconds : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  const fs::path tool_dir = ToolDir(argv[0]);
  if (command == "pack") return Pack(args, tool_dir);
  if (command == "internet") return Internet(args, tool_dir);
  if (command == "extract") return Extract(args);
  if (command == "inform") return Inform(args);
  if (command == "keygen") return Keygen(args);
  if (command == "sign-info") return SignInfo(args);
  if (command == "publish") return Publish(args);
  if (command == "list") {
    if (args.size() != 1) return Usage("list needs one file");
    const PackageReport report = InspectPackage(args[0]);
    std::fputs(FormatReport(report).c_str(), stdout);
    return report.valid() ? 0 : 1;
  }
  if (command == "scramble-token" || command == "scramble-text") {
    if (args.size() != 1) return Usage(command + " needs one text");
    std::random_device rd;
    std::mt19937 rng(rd());
    const std::string out = command == "scramble-token" ? ScrambleToken(args[0], rng) : ScrambleText(args[0], rng);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  return Usage("unknown command " + command);
}
