// velkor-pack: writes setup packages from a manifest, internet packages from a real setup file,
// lists, checks and extracts packages, and scrambles tokens and texts for hand-written files.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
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

#include "base/bar_list.h"
#include "base/text.h"
#include "base/version.h"
#include "code_page.h"
#include "command_line.h"
#include "extractor.h"
#include "interrupts.h"
#include "manifest.h"
#include "output_check.h"
#include "package/signature.h"
#include "package/update_info_keys.h"
#include "package_inspector.h"
#include "package_writer.h"
#include "pending_files.h"
#include "publish.h"
#include "scramble.h"
#include "update_checks.h"
#ifdef VELKOR_HAVE_OPENSSL
#include "publisher_crypto.h"
#include "verify_update.h"
#endif

namespace fs = std::filesystem;
using namespace velkor::pack;
using velkor::UpperAscii;

namespace {

// Printed on stdout for --help, -h and help. RunCommand matches the same command names by hand, so
// a new command needs an entry in both places.
constexpr char kUsage[] =
    "usage: velkor-pack [-q|-v] COMMAND [ARGUMENTS]\n"
    "  pack MANIFEST        write a setup file (or a set of volumes) from a manifest\n"
    "  internet REAL_SETUP  write an internet package that downloads a real setup file\n"
    "  publish NEW_SETUP    write the update-information file for a finished setup file\n"
    "  inform TEXT_FILE     write an announcement's inform file\n"
    "  keygen               write a key pair for signed updates\n"
    "  sign-info FILE       sign an update-information file\n"
    "  sign FILE            sign a real setup file for an internet package made with --no-pin\n"
    "  verify-update INFO   check a publication as an installed agent would read it\n"
    "  list FILE            show what a package holds and check it\n"
    "  extract FILE DIR     unpack a package into a folder\n"
    "  scramble-token TEXT  scramble a token for a hand-written file\n"
    "  scramble-text TEXT   scramble a text for a hand-written file\n"
    "  -q, --quiet          report nothing but errors and warnings\n"
    "  -v, --verbose        also report every file packed\n"
    "  --version            show velkor-pack's version\n"
    "velkor-pack COMMAND --help shows the options of a command.\n";

// -q: no report of what was written; -v: also each file as it is packed.
int g_verbosity = 1;

// A line of the report on stdout, unless -q.
void Say(const char* format, ...) {
  // The format follows printf, so callers hand over paths and names as arguments to %s and never
  // as the format, where a percent sign in a file name would be read as a conversion.
  if (g_verbosity < 1) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

// Returns 1 so that a command can end with "return Fail(...)". It writes to stderr without looking
// at g_verbosity, which is why errors still show under -q.
int Fail(const std::string& message) {
  std::fprintf(stderr, "velkor-pack: %s\n", message.c_str());
  return 1;
}

// On Linux the link names the running program even when it was found through PATH. Where the link
// cannot be read, argv0 is resolved against the current directory instead. DefaultStub looks for
// the stubs relative to the result.
fs::path ToolDir(const char* argv0) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return fs::absolute(argv0, ec).parent_path();
}

// The stub used without --stub. In a build tree the tool lives in build/host/bin and the stubs in
// build/win32/bin (shipped, i686) and build/win64/bin; installed (the Debian package), the tool
// is <prefix>/bin/velkor-pack and the stubs are <prefix>/share/velkor/win32 and win64.
fs::path DefaultStub(const fs::path& tool_dir, bool x64) {
  const char* arch = x64 ? "win64" : "win32";
  // Two steps up from the tool's folder: /src/build/host/bin gives /src/build, and so
  // /src/build/win32/bin/velkor-stub.exe.
  const fs::path in_tree = tool_dir.parent_path().parent_path() / arch / "bin" / "velkor-stub.exe";
  // One step up from the tool's folder: /usr/bin gives /usr, and so
  // /usr/share/velkor/win32/velkor-stub.exe.
  const fs::path installed = tool_dir.parent_path() / "share" / "velkor" / arch / "velkor-stub.exe";
  std::error_code ec;
  // The build tree wins when both files exist. It is also the answer when neither does, so a later
  // complaint about a missing stub names the build tree's path.
  return fs::exists(in_tree, ec) || !fs::exists(installed, ec) ? in_tree : installed;
}

// Fixes a path typed on the command line to the current directory before Pack hands it on as a
// manifest override, so its meaning does not depend on how paths in a manifest are resolved.
std::string Absolute(const std::string& p) {
  std::error_code ec;
  return fs::absolute(p, ec).string();
}

// Options that packing shares with the internet package: where the stub comes from.
struct StubChoice {
  // Empty means that none was named, and the default for the chosen architecture is used.
  std::string stub;
  bool x64 = false;
};

// The parser fills choice when Parse runs, not here, so choice has to live at least until then.
void AddStubOptions(CommandLine& cli, StubChoice& choice) {
  cli.Value("--stub", choice.stub, "FILE", "stub image (default: the stub of this build tree)");
  cli.Flag("--x64", choice.x64, "use the x86_64 stub of this build tree instead of the i686 one");
}

// A package whose agent or internet stub runs what it downloads with administrator rights carries
// the publisher's key; without one, --unsigned says that the author accepts what that means.
// nullopt to go on, else the exit code.
std::optional<int> RequireKey(const std::string& what, bool has_key, bool unsigned_ok) {
  // There are four cases: key and --unsigned together are an error, a key alone passes in silence,
  // neither is refused, and --unsigned alone passes with a warning. A contradiction is reported
  // instead of letting one side win unnoticed.
  if (has_key && unsigned_ok) return Fail("--unsigned given with a publisher key; leave out one");
  if (has_key) return std::nullopt;
  if (!unsigned_ok)
    return Fail("refusing to write " + what +
                " without a publisher key: give --public-key NAME.pub (made once by velkor-pack "
                "keygen), or --unsigned to accept the risk");
  // Written straight to stderr and not through Say, so -q does not hide it.
  std::fputs(
      "velkor-pack: warning: no publisher key: anyone who copies this package's token (velkor-pack "
      "list shows it) can have it run their own program with administrator rights\n",
      stderr);
  return std::nullopt;
}

// The first bytes of a file, enough for its headers ("" when it cannot be read).
std::string HeadOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The buffer starts at full size because read needs room to write into; it is cut to the bytes
  // that really arrived afterwards.
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer makes read fail but still leaves its count in gcount: a file of
  // 100 bytes gives a string of 100. A file that did not open counts 0 and gives "".
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// The stub, and the engine it starts, must be Windows programs: an empty file or a text in
// their place would make a package that fails on every user's machine. An engine that needs a
// 64-bit system behind the i686 stub is worth a warning. 0 to go on, else the exit code.
int CheckPrograms(const fs::path& stub, const fs::path& engine, const std::string& engine_name) {
  std::error_code ec;
  if (!fs::is_regular_file(stub, ec)) return 0;  // the writer says so
  const PeMachine stub_machine = PeMachineOf(HeadOf(stub));
  if (stub_machine == PeMachine::kNotPe)
    return Fail("stub image " + stub.string() + " is not a Windows program (no PE header)");
  // An internet package has no engine of its own and passes an empty path. An engine file that
  // does not exist is passed over as well, since only a file that is there can be judged by its
  // header.
  if (engine.empty() || !fs::is_regular_file(engine, ec)) return 0;
  const PeMachine engine_machine = PeMachineOf(HeadOf(engine));
  if (engine_machine == PeMachine::kNotPe)
    return Fail("engine " + engine.string() + " is not a Windows program (no PE header)");
  // Only the i686 stub is compared, because it can start on a 32-bit system where such an engine
  // cannot. This stays a warning and the function still returns 0, as the package works on 64-bit
  // systems.
  if (stub_machine == PeMachine::kI386 &&
      (engine_machine == PeMachine::kAmd64 || engine_machine == PeMachine::kArm64))
    std::fprintf(stderr,
                 "velkor-pack: warning: engine %s needs a 64-bit system, but the stub is the "
                 "i686 one: on a 32-bit system the setup unpacks and then cannot start it\n",
                 engine_name.c_str());
  return 0;
}

// The source of the file the package starts.
fs::path EngineSource(const PackagePlan& plan) {
  // Names are compared without regard to ASCII case and the first match counts. With no match the
  // empty path tells CheckPrograms that there is no engine file to look at.
  for (const PackFile& f : plan.files)
    if (UpperAscii(f.name) == UpperAscii(plan.engine)) return f.source;
  return {};
}

// SOURCE_DATE_EPOCH from the environment into the plan; "" or the problem.
std::string ReadSourceDateEpoch(PackagePlan& plan) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  // An empty variable is treated like an unset one, and the plan keeps the value it had.
  if (!text || !*text) return "";
  std::int64_t seconds = 0;
  // ParseSerial serves here as the parser for whole numbers; the text has nothing to do with a
  // Serial.
  if (!velkor::ParseSerial(text, &seconds))
    return std::string("SOURCE_DATE_EPOCH must be whole seconds since 1970, found '") + text + "'";
  plan.source_date_epoch = seconds;
  return "";
}

// Msi=: velkor-msi becomes the engine and the MSI one of the files, with the MSI's digest among
// velkor-msi's arguments, so that the package installs no other MSI.
std::string UseMsiEngine(PackagePlan& plan) {
#ifdef VELKOR_HAVE_OPENSSL
  // The two steps that can fail, the digest and the name conversion, come before the first change
  // to the plan, so an error leaves the plan as the manifest made it.
  velkor::Sha256Digest digest;
  if (auto e = Sha256OfFile(plan.msi, &digest); !e.empty()) return e;
  // The stub writes the MSI under this name and velkor-msi is told it: both in the package's
  // code page.
  std::string name;
  if (auto e = NameToCodePage(plan.msi.filename().string(), plan.code_page, &name); !e.empty())
    return "Msi: " + e;
  const std::string text = velkor::Sha256Text(digest);  // "sha256:" and the digits
  // A name with a space is quoted so that it stays one argument: My App.msi becomes /msi="My
  // App.msi", while App.msi stays bare.
  const std::string quoted = name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
  // The text after the colon is the bare digits, which is the form /msisha256= is given here.
  std::string args = "/msi=" + quoted + " /msisha256=" + text.substr(text.find(':') + 1);
  // The manifest's own engine arguments follow the two made here.
  if (!plan.engine_args.empty()) args += " " + plan.engine_args;
  plan.engine = "velkor-msi.exe";
  plan.engine_args = args;
  // The entry carries the same name as plan.engine, because EngineSource finds the engine's file
  // by that name. The MSI itself goes in under the converted name that the /msi= argument uses; if
  // the two differed, velkor-msi would look for a file the package does not unpack.
  plan.files.insert(plan.files.begin(), {plan.engine, plan.msi_engine, std::nullopt});
  plan.files.push_back({name, plan.msi, std::nullopt});
  return "";
#else
  (void)plan;
  return "an MSI's digest needs a build of velkor-pack with OpenSSL";
#endif
}

// Callers ask this about stderr before they set up a bar: the bar redraws itself with carriage
// returns, which would only clutter a log file.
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
    // Progress in thousandths, so 1 of 3 is 333 and shows as 33.3%. A total of 0 counts as
    // finished, which also avoids a division by zero.
    const int per_mille = total ? int(done * 1000 / total) : 1000;
    if (per_mille == shown_) return;
    shown_ = per_mille;
    constexpr int kWidth = 40;
    const int filled = per_mille * kWidth / 1000;
    // The first %.*s prints the filled part of the string of equal signs and %*s pads the rest
    // with spaces: at 333 thousandths 13 signs and 27 spaces. The string must hold at least kWidth
    // signs, so change both together.
    std::fprintf(stderr, "\r[%.*s%*s] %3d.%d%%", filled,
                 "========================================", kWidth - filled, "", per_mille / 10,
                 per_mille % 10);
    std::fflush(stderr);
  }
  void Clear() {
    // Nothing is erased when no bar was drawn. The 60 blanks must cover the widest bar, which
    // takes 49 columns: 42 for the frame and its content, 7 for a space and 100.0%.
    if (shown_ >= 0) std::fprintf(stderr, "\r%*s\r", 60, "");
  }

 private:
  // The thousandths drawn last. The start value of -1 lies outside 0 to 1000, so the first Show
  // draws whatever its value, and Clear can tell whether there is a bar to remove.
  int shown_ = -1;
};

// Rewrites the options as Section/Key=Value overrides, so LoadManifest builds the whole plan from
// one kind of setting. The checks then run on the finished plan, and WritePackage comes after all
// of them, so a refused run does not get as far as writing the package.
int Pack(const std::vector<std::string>& args, const fs::path& tool_dir) {
  std::string manifest, output, level, volume_size, public_key;
  StubChoice stub;
  bool span = false, unsigned_ok = false;
  std::vector<std::string> sets;
  CommandLine cli("pack", "Writes a setup file, or a set of volumes, from a manifest.");
  cli.Positional("MANIFEST", manifest, "manifest", "the package's manifest (docs/manifest.md)");
  cli.Value("-o,--output", output, "FILE", "output file (manifest: Package/Output)");
  AddStubOptions(cli, stub);
  cli.Value("--level", level, "N", "compression level 0 to 12 (Package/CompressionLevel)");
  cli.Value("--volume-size", volume_size, "SIZE", "bytes a volume (Package/VolumeSize)");
  cli.Flag("--span", span, "a launcher and numbered volumes (Package/Span)");
  cli.Value("--public-key", public_key, "NAME.pub", "publisher's key (Package/PublicKey)");
  cli.Values("--set", sets, "Section/Key=Value", "set any manifest key");
  cli.Flag("--unsigned", unsigned_ok, "allow an agent without a publisher key (unsafe)");
  std::vector<std::string> define_list;
  cli.Values("--define", define_list, "NAME=VALUE", "a value for ${NAME} in the manifest");
  // A value from Parse is the exit code to end with at once; without one the command goes on. The
  // other commands use it in the same way.
  if (auto code = cli.Parse(args)) return *code;
  if (manifest.empty()) return cli.Usage("pack needs a manifest");
  Defines defines;
  for (const std::string& d : define_list)
    if (auto e = AddDefine(d, defines); !e.empty()) return cli.Usage(e);
  // File paths are made absolute on the way in. The --set entries are appended last, in the order
  // given, behind those made from the named options.
  std::vector<std::string> overrides;
  if (!output.empty()) overrides.push_back("Package/Output=" + Absolute(output));
  if (!stub.stub.empty()) overrides.push_back("Package/Stub=" + Absolute(stub.stub));
  if (stub.x64) overrides.push_back("Package/Arch=x64");
  // Tested with Given and not for emptiness, so an empty --level value still reaches the
  // manifest's reader to be judged there, while an empty --output counts as not given.
  if (cli.Given("--level")) overrides.push_back("Package/CompressionLevel=" + level);
  if (cli.Given("--volume-size")) overrides.push_back("Package/VolumeSize=" + volume_size);
  if (span) overrides.push_back("Package/Span=1");
  if (!public_key.empty()) overrides.push_back("Package/PublicKey=" + Absolute(public_key));
  overrides.insert(overrides.end(), sets.begin(), sets.end());
  PackagePlan plan;
  // Both default stubs are handed over because the architecture may be set in the manifest, and so
  // is not known before it is read.
  if (auto e = LoadManifest(manifest, overrides, DefaultStub(tool_dir, false),
                            DefaultStub(tool_dir, true), plan, defines);
      !e.empty())
    return Fail(e);
  // Only an agent makes the key a condition here. For a package without one, neither the key nor
  // --unsigned is looked at.
  if (plan.has_agent)
    if (auto code = RequireKey("a package with an agent (HasAgent=1)", !plan.public_key.empty(),
                               unsigned_ok))
      return *code;
  // This has to come before the checks below: it changes the engine and the file list, and they
  // must see velkor-msi and the MSI as part of the package.
  if (!plan.msi.empty())
    if (auto e = UseMsiEngine(plan); !e.empty()) return Fail(e);
  // The labels are for the message when the output clashes with an input. Entries that do not
  // apply, such as the MSI of a package without one, are simply empty paths.
  std::vector<NamedInput> inputs = {{"the manifest", manifest},
                                    {"the stub", plan.stub},
                                    {"the public key file", plan.public_key},
                                    {"the MSI", plan.msi}};
  for (const PackFile& f : plan.files) inputs.push_back({"a packed file", f.source});
  // The last argument is true when the package is written as volumes, by size or by span, so that
  // more than the one output name is at stake.
  if (auto e = OutputProblem(plan.output, inputs, plan.volume_size > 0 || plan.span); !e.empty())
    return Fail(e);
  // Uses the plan as UseMsiEngine left it, so for an MSI package it is velkor-msi that must be a
  // Windows program.
  if (int code = CheckPrograms(plan.stub, EngineSource(plan), plan.engine)) return code;
  if (auto e = ReadSourceDateEpoch(plan); !e.empty()) return Fail(e);
  // Listed before the writing starts, so the lines do not run into the progress bar.
  if (g_verbosity >= 2)
    for (const PackFile& f : plan.files)
      Say("packing %s from %s\n", f.name.c_str(), f.source.string().c_str());
  // A bar on a terminal for a pack that takes more than a moment.
  ProgressBar bar;
  const auto start = std::chrono::steady_clock::now();
  // Without a terminal, or with -q, plan.progress stays unset. The callback holds bar by
  // reference, so bar must outlive WritePackage, and a copy of the start time.
  if (IsTerminal(stderr) && g_verbosity > 0)
    plan.progress = [&bar, start](uint64_t done, uint64_t total) {
      // A pack that ends within two seconds never draws a bar, and Clear then prints nothing.
      if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(2))
        bar.Show(done, total);
    };
  const PackResult r = WritePackage(plan);
  // Comes before the error and the report alike, so that either starts on an empty line and not
  // behind the bar.
  bar.Clear();
  if (!r.ok()) return Fail(r.error);
  for (const auto& p : r.written) Say("wrote %s\n", p.string().c_str());
  Say("%d file blocks\n", r.file_blocks);
  return 0;
}

// The key and the digest of an internet package: a publisher key (given, or the real file's)
// unless --unsigned, and the real file's digest pinned unless --no-pin (with a key only, for a
// stub that takes whatever setup file the publisher signs). 0 to go on, else the exit code.
int InternetSecurity(InternetPackagePlan& plan, bool no_pin, bool unsigned_ok) {
  std::string error;
  // The descriptor is read even when --public-key is given, so a file without a readable one is
  // refused here in every case.
  const auto real = ReadDescriptor(plan.real_setup, &error);
  if (!real) return Fail("real setup file: " + error);
  // Either source of a key is enough. A key found in the real file is only noted here;
  // plan.public_key stays empty, as --public-key was not given.
  const bool has_key =
      !plan.public_key.empty() ||
      !velkor::BarListItem(real->strings[3], velkor::kSecurityItemPublisherKey, "").empty();
  // Asked before RequireKey so that this more exact message appears. It holds even with
  // --unsigned, since that option accepts a missing key but does not replace the digest.
  if (no_pin && !has_key)
    return Fail(
        "--no-pin needs a publisher key: without the pinned digest nothing but the token "
        "would tell the real setup file from another");
  if (auto code = RequireKey("an internet package", has_key, unsigned_ok)) return *code;
  // The plan's digest text is left as it was, so no digest is pinned.
  if (no_pin) return 0;
#ifdef VELKOR_HAVE_OPENSSL
  velkor::Sha256Digest digest;
  if (auto e = Sha256OfFile(plan.real_setup, &digest); !e.empty()) return Fail(e);
  // WriteInternetPackage takes the digest from the plan, which is why this function must run
  // before it.
  plan.setup_hash_text = velkor::Sha256Text(digest);
  return 0;
#else
  return Fail("the setup file's digest needs a build of velkor-pack with OpenSSL");
#endif
}

// Works without a manifest: some options are parsed straight into the plan, the rest are copied
// into it after the checks for missing values. The plan then goes through the output, program and
// key checks before the package is written.
int Internet(const std::vector<std::string>& args, const fs::path& tool_dir) {
  InternetPackagePlan plan;
  std::string real_setup, output, public_key;
  StubChoice stub;
  bool pin_hash = false, no_pin = false, unsigned_ok = false;
  CommandLine cli("internet",
                  "Writes an internet package: a stub that downloads the real setup file.");
  cli.Positional("REAL_SETUP", real_setup, "real setup file", "the setup file that is downloaded");
  cli.Value("--url", plan.setup_url, "URL", "folder address the real setup file is fetched from");
  cli.Value("-o,--output", output, "FILE", "output file");
  cli.Value("--name", plan.setup_file_name, "FILE", "name of the real setup file on the server");
  cli.Flag("--always-download", plan.always_download, "download even when the file is there");
  cli.Flag("--ask", plan.ask_before_download, "ask the user before downloading");
  AddStubOptions(cli, stub);
  cli.Value("--public-key", public_key, "NAME.pub", "publisher's key (default: the real file's)");
  cli.Flag("--pin-hash", pin_hash, "run only the very setup file given, by its SHA-256 (default)");
  cli.Flag("--no-pin", no_pin, "with a key: run any setup file the publisher signed");
  cli.Flag("--unsigned", unsigned_ok, "allow a package without a publisher key (unsafe)");
  if (auto code = cli.Parse(args)) return *code;
  if (real_setup.empty()) return cli.Usage("internet needs the real setup file");
  if (plan.setup_url.empty()) return cli.Usage("internet needs --url");
  if (output.empty()) return cli.Usage("internet needs -o OUTPUT");
  // Pinning is the default, so --pin-hash changes nothing by itself and is read only to catch this
  // contradiction. From here on no_pin alone decides.
  if (pin_hash && no_pin) return cli.Usage("--pin-hash and --no-pin exclude each other");
  plan.real_setup = real_setup;
  plan.output = output;
  plan.public_key = public_key;
  // A stub named with --stub is taken as typed, and --x64 then has no effect; it only chooses
  // between the default stubs.
  plan.stub = stub.stub.empty() ? DefaultStub(tool_dir, stub.x64) : fs::path(stub.stub);
  if (auto e = OutputProblem(plan.output, {{"the real setup file", plan.real_setup},
                                           {"the stub", plan.stub},
                                           {"the public key file", plan.public_key}});
      !e.empty())
    return Fail(e);
  // There is no engine to check, only the stub, so the engine's path and name are empty.
  if (int code = CheckPrograms(plan.stub, {}, "")) return code;
  if (int code = InternetSecurity(plan, no_pin, unsigned_ok)) return code;
  const PackResult r = WriteInternetPackage(plan);
  if (!r.ok()) return Fail(r.error);
  Say("wrote %s\n", plan.output.string().c_str());
  return 0;
}

// The publish options that each set one [Update] key.
struct UpdateOption {
  const char* name;
  const char* key;
  // Decides how the row is treated throughout: a row with a name here takes a value, a row without
  // one is a switch that writes "1".
  const char* value_name;  // null for a flag
  const char* help;
};
// Each row is registered, read back and turned into an override by the loops in ParsePublishArgs,
// so an option that sets one key needs nothing but a row here. The row's index also addresses its
// slot in the values and flags arrays.
constexpr UpdateOption kUpdateOptions[] = {
    {"--url", velkor::kKeyDownloadUrlUpdate, "URL", "address or folder of the setup file"},
    {"--name", velkor::kKeyNameOfUpdateFile, "FILE", "name of the setup file there"},
    {"--version", velkor::kKeyVersionNew, "N", "the version the update installs"},
    {"--stamp", velkor::kKeyStamp, "N", "stamp of this update (default: a new one)"},
    {"--valid-versions", velkor::kKeyValidVersions, "LIST", "versions it updates, such as 3,4,7"},
    {"--confirm-download", velkor::kKeyConfirmDownload, nullptr, "ask before downloading"},
    {"--confirm-download-force", velkor::kKeyConfirmDownloadForce, nullptr,
     "ask before downloading, whatever the user chose"},
    {"--confirm-install", velkor::kKeyConfirmInstall, nullptr, "ask before installing"},
    {"--confirm-install-force", velkor::kKeyConfirmInstallForce, nullptr,
     "ask before installing, whatever the user chose"},
    {"--background", velkor::kKeyBackgroundUpdate, nullptr, "install in the background"},
    {"--shutdown", velkor::kKeyShutDownMethod, "METHOD",
     "message-box, close, quit, terminate, none or wait"},
    {"--restart", velkor::kKeyRestartProcess, nullptr, "start the product again afterwards"},
    {"--inform-finish", velkor::kKeyInformFinish, nullptr, "tell the user when it is done"},
    {"--running-process", velkor::kKeyRunningProcess, "PATH", "the product's program"},
    {"--program-name", velkor::kKeyProgramName, "NAME", "the product's name in messages"},
    {"--remove-startup-shortcut", velkor::kKeyRemoveStartUpShortcut, nullptr,
     "remove the agent's start-up shortcut"},
    {"--remove-update-shortcut", velkor::kKeyRemoveCheckShortcut, nullptr,
     "remove the check-for-updates shortcut"},
    {"--expect-token", "ExpectToken", "TOKEN", "publish only a setup file with this token"},
};

// What `publish` was told: the setup file, where to write, and the [Update] overrides.
struct PublishArgs {
  // An empty string in these fields means that the option was not given. The overrides have the
  // form Update/Key=Value and are applied in the order they stand in.
  std::string setup, output, manifest;
  std::string sign_key, inform_file, serial_text, expires_text, new_key, previous;
  std::string inform_url, inform_size;
  std::vector<std::string> overrides;
  Defines defines;
};

// Parses the publish command line; nullopt to go on, else the exit code.
std::optional<int> ParsePublishArgs(const std::vector<std::string>& args, PublishArgs& a) {
  constexpr size_t kCount = std::size(kUpdateOptions);
  // One slot for each row of kUpdateOptions, used as a string or as a flag by the row's kind.
  // Arrays of fixed size keep the slots in place while the parser refers to them; a vector that
  // grew would move them.
  std::string values[kCount];
  bool flags[kCount] = {};
  std::vector<std::string> sets;
  CommandLine cli("publish",
                  "Writes the update-information file for a finished setup file: the [Update] "
                  "section of a manifest, overridden by the options.");
  cli.Positional("NEW_SETUP", a.setup, "setup file", "the new setup file");
  cli.Value("-o,--output", a.output, "UPDATE_INFO", "the update-information file to write");
  cli.Value("--manifest", a.manifest, "MANIFEST", "read its [Update] section");
  for (size_t i = 0; i < kCount; ++i) {
    const UpdateOption& o = kUpdateOptions[i];
    // The key's name is added to the help text in brackets, so the user can find the same setting
    // in the manifest.
    if (o.value_name)
      cli.Value(o.name, values[i], o.value_name, o.help + std::string(" (") + o.key + ")");
    else
      cli.Flag(o.name, flags[i], o.help + std::string(" (") + o.key + ")");
  }
  cli.Values("--set", sets, "Update/Key=Value", "set any [Update] key");
  std::vector<std::string> define_list;
  cli.Values("--define", define_list, "NAME=VALUE", "a value for ${NAME} in the manifest");
  cli.Value("--sign-key", a.sign_key, "NAME.key", "sign the file, writing UPDATE_INFO.sig");
  cli.Value("--inform", a.inform_file, "FILE", "announce this inform file instead of updating");
  cli.Value("--inform-url", a.inform_url, "URL", "with --inform: the page its button opens");
  cli.Value("--inform-size", a.inform_size, "WxH", "with --inform: the window size (360x360)");
  cli.Value("--previous", a.previous, "UPDATE_INFO",
            "the file this one replaces (default: the one at -o, if any)");
  cli.Value("--serial", a.serial_text, "N", "with --sign-key: the serial (default: the time)");
  cli.Value("--expires", a.expires_text, "DAYS",
            "with --sign-key: agents take the file for DAYS days (default 30)");
  cli.Value("--new-key", a.new_key, "NEW.pub",
            "with --sign-key: a key rotation, the new key the setup file carries");
  // Signing mistakes are one-line failures, as every error of the signing side.
  for (const char* option : {"--sign-key", "--inform", "--serial", "--expires", "--new-key"})
    cli.ExitCodeFor(option, 1);
  if (auto code = cli.Parse(args)) return code;
  for (size_t i = 0; i < kCount; ++i) {
    const UpdateOption& o = kUpdateOptions[i];
    // An option with a value counts as soon as it is given, even with an empty value, which can
    // then blank a key of the manifest. A flag counts only when it is set.
    if (o.value_name ? !cli.Given(o.name) : !flags[i]) continue;
    // With --url X the override is Update/, the row's key, and =X; with --background it is that
    // row's key and =1.
    a.overrides.push_back(std::string("Update/") + o.key + "=" + (o.value_name ? values[i] : "1"));
  }
  // A forced confirmation is a confirmation too.
  if (cli.Given("--confirm-download-force"))
    a.overrides.push_back(std::string("Update/") + velkor::kKeyConfirmDownload + "=1");
  if (cli.Given("--confirm-install-force"))
    a.overrides.push_back(std::string("Update/") + velkor::kKeyConfirmInstall + "=1");
  // These come after the overrides made from the named options, so ReadPublishChoices applies them
  // later.
  for (const std::string& v : sets) {
    // The first seven characters are exactly "Update/" in any case of letters, so update/Key=1
    // passes and Package/Key=1 is refused. A shorter text cannot match.
    if (UpperAscii(v.substr(0, 7)) != "UPDATE/")
      return cli.Usage("publish reads only [Update]: --set Update/Key=Value");
    a.overrides.push_back(v);
  }
  for (const std::string& d : define_list)
    if (auto e = AddDefine(d, a.defines); !e.empty()) return cli.Usage(e);
  if (a.setup.empty()) return cli.Usage("publish needs the new setup file");
  if (a.output.empty()) return cli.Usage("publish needs -o UPDATE_INFO");
  // Ends through Fail for exit code 1, in line with the code set above for mistakes in the signing
  // options.
  if (a.sign_key.empty() && (!a.serial_text.empty() || !a.new_key.empty()))
    return Fail("--serial and --new-key belong to --sign-key");
  if (a.inform_file.empty() && (!a.inform_url.empty() || !a.inform_size.empty()))
    return cli.Usage("--inform-url and --inform-size belong to --inform");
  return std::nullopt;
}

// The manifest's [Update] section (if any) with the overrides, read into choices.
std::string ReadPublishChoices(const PublishArgs& a, UpdateChoices& choices) {
  // Starts as an empty document, so without a manifest it holds the overrides alone and the steps
  // below need no second path.
  IniDocument doc;
  // Names where the settings came from for the functions below; a manifest's path takes its place
  // once one has been read.
  std::string source = "command line";
  if (!a.manifest.empty()) {
    std::string text;
    if (auto e = ReadInputFile(a.manifest, "manifest", &text); !e.empty()) return e;
    source = a.manifest;
    if (auto e = ParseIni(text, source, doc); !e.empty()) return e;
  }
  // Applied on top of the parsed manifest and before the expansion below, so the options can
  // replace what the file says.
  for (const auto& o : a.overrides)
    if (auto e = ApplyOverride(o, doc); !e.empty()) return e;
  // Runs once the overrides are in the document, so a ${NAME} in one of them goes through the same
  // expansion as one in the manifest. Reading the choices has to wait for it, or they would hold
  // unexpanded text.
  if (auto e = ExpandValues(doc, a.defines, source); !e.empty()) return e;
  if (auto e = ReadUpdateChoices(doc, source, choices); !e.empty()) return e;
  // A manifest that names its package token publishes only a setup file that carries it.
  if (!choices.expect_token)
    if (const std::string* token = velkor::FindIniValue(doc, "Package", "PackageToken");
        token && !token->empty())
      choices.expect_token = *token;
  return "";
}

#ifdef VELKOR_HAVE_OPENSSL
// The signing settings of `sign-info` and `publish --sign-key`; "" or the problem.
std::string SigningFor(const std::string& key, const std::string& setup, const std::string& inform,
                       const std::string& serial_text, const std::string& expires_text,
                       const std::string& new_key, InfoSigning& signing) {
  // Copies the paths as they are and turns the two numeric texts into numbers. An empty number
  // text leaves the field of signing at its default, so pass in a fresh InfoSigning.
  signing.key_file = key;
  signing.setup_file = setup;
  signing.inform_file = inform;
  if (!expires_text.empty()) {
    std::int64_t days = 0;
    // Zero and values above 3650 are refused along with text that is no number, so the
    // multiplication below stays small.
    if (!velkor::ParseSerial(expires_text, &days) || days < 1 || days > 3650)
      return "--expires needs a number of days from 1 to 3650, found '" + expires_text + "'";
    // Days become seconds: 30 gives 2592000.
    signing.expires_after = static_cast<long long>(days) * 24 * 60 * 60;
  }
  signing.new_key_file = new_key;
  if (!serial_text.empty()) {
    std::int64_t serial = 0;
    if (!velkor::ParseSerial(serial_text, &serial))
      return "--serial needs a whole number, found '" + serial_text + "'";
    signing.serial = serial;
  }
  return "";
}
#endif

// The announcement options of publish; the size "WxH" read leniently (AddAnnouncement checks it).
Announcement AnnouncementFor(const PublishArgs& a) {
  Announcement an;
  an.inform_file = a.inform_file;
  an.page_url = a.inform_url;
  if (!a.inform_size.empty()) {
    const size_t x = a.inform_size.find_first_of("xX");
    // Both sizes are zeroed first, so a malformed text leaves 0 by 0 for AddAnnouncement to judge
    // and not the default size, which would hide the mistake.
    an.width = an.height = 0;
    // Wants one to five characters before the x and at most five after it, with nothing but digits
    // and x in the text. For 360x400 the x is at 3 and 7 - 3 - 1 = 3 characters follow, giving 360
    // and 400. The limit of five digits keeps atoi within the range of int.
    if (x != std::string::npos && x > 0 && x < 6 && a.inform_size.size() - x - 1 < 6 &&
        a.inform_size.find_first_not_of("0123456789xX") == std::string::npos) {
      an.width = std::atoi(a.inform_size.substr(0, x).c_str());
      an.height = std::atoi(a.inform_size.substr(x + 1).c_str());
    }
  }
  return an;
}

// The file a publication replaces: `previous` when given, else what is at `output` now. Its
// Serial and version must not be passed by `text`'s; "" or one line.
std::string CheckPrevious(const std::string& text, const std::string& previous,
                          const std::string& output) {
  const std::string path = previous.empty() ? output : previous;
  std::error_code ec;
  // No file at the output means a first publication, with nothing to compare. A file named with
  // --previous gets no such pass: if it cannot be read, that is an error.
  if (previous.empty() && !fs::exists(path, ec)) return "";
  std::string before;
  if (auto e = ReadInputFile(path, "previous update information", &before); !e.empty()) return e;
  // The new facts go first and the old ones second; the path is there for the message.
  return CheckAgainstPrevious(ReadInfoFacts(text), ReadInfoFacts(before), path);
}

// The update-information file (and with --sign-key its signature) as it will be written; "" or
// the problem. Nothing is written here.
std::string ComposePublication(const PublishArgs& a, UpdateChoices& choices,
                               PublishedUpdate& update, PendingFiles& files) {
  if (auto e = ReadPublishChoices(a, choices); !e.empty()) return e;
  // The seconds since 1970 feed NewStamp, whose result is offered to ComposeUpdateInfo as the
  // stamp for a publication that names none.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  if (auto e = ComposeUpdateInfo(a.setup, choices, NewStamp(now.count()), update); !e.empty())
    return e;
  // Works on the update that ComposeUpdateInfo has just filled, so it cannot come earlier, and it
  // must be done before the text is signed.
  if (!a.inform_file.empty())
    if (auto e = AddAnnouncement(AnnouncementFor(a), a.setup, update); !e.empty()) return e;
  // The unsigned path ends in this block. A setup file that carries a key is turned away here, and
  // otherwise the information file is the only one added to files.
  if (a.sign_key.empty()) {
    if (!update.key_text.empty())
      return a.setup +
             " carries a publisher key: its agents take only signed update information; give "
             "--sign-key";
    if (auto e = CheckPrevious(update.text, a.previous, a.output); !e.empty()) return e;
    return files.Add(a.output, update.text);
  }
#ifdef VELKOR_HAVE_OPENSSL
  InfoSigning signing;
  if (auto e = SigningFor(a.sign_key, a.setup, a.inform_file, a.serial_text, a.expires_text,
                          a.new_key, signing);
      !e.empty())
    return e;
  std::string text;
  velkor::P256Signature signature;
  // Signing gives back a new text, and the signature belongs to that text and not to update.text.
  // From here on only the new one may be compared or written.
  if (auto e = SignUpdateInfoText(update.text, signing, &text, &signature); !e.empty()) return e;
  // Compares the signed text, because the Serial is put in by signing and update.text may not have
  // one yet.
  if (auto e = CheckPrevious(text, a.previous, a.output); !e.empty()) return e;
  // Both files go into the same PendingFiles, so that the one Commit in Publish puts them in
  // place. An agent that found a new information file beside an old signature would have a pair
  // that does not match.
  if (auto e = files.Add(a.output, text); !e.empty()) return e;
  return files.Add(a.output + std::string(velkor::kSignatureFileSuffix),
                   velkor::SignatureFileText(signature));
#else
  return "--sign-key needs a build of velkor-pack with OpenSSL";
#endif
}

// The update-information file for a finished setup file.
int Publish(const std::vector<std::string>& args) {
  // Checks the command line and the output names, composes everything in memory, and commits as
  // the last step that can fail. An error on the way therefore leaves a published file as it was.
  PublishArgs a;
  if (auto code = ParsePublishArgs(args, a)) return *code;
  const std::vector<NamedInput> inputs = {{"the setup file", a.setup},
                                          {"the manifest", a.manifest},
                                          {"the inform file", a.inform_file},
                                          {"the new key", a.new_key},
                                          {"the previous update information", a.previous}};
  // The signature's name is checked against the same inputs just below, whether or not this run
  // signs.
  if (auto e = OutputProblem(a.output, inputs); !e.empty()) return Fail(e);
  if (auto e = OutputProblem(a.output + ".sig", inputs); !e.empty()) return Fail(e);
  UpdateChoices choices;
  PublishedUpdate update;
  PendingFiles files;
  if (auto e = ComposePublication(a, choices, update, files); !e.empty()) return Fail(e);
  // Both files appear together, or neither changes.
  if (auto e = files.Commit(); !e.empty()) return Fail(e);
  // Reports come after Commit, so nothing is announced as written before it is in place.
  if (!a.sign_key.empty()) Say("signed %s, wrote %s.sig\n", a.output.c_str(), a.output.c_str());
  Say("wrote %s: %s, %llu bytes, version %d, stamp %d, package token '%s'%s\n", a.output.c_str(),
      update.name.c_str(), static_cast<unsigned long long>(update.size), update.version,
      update.stamp, update.token.c_str(), a.inform_file.empty() ? "" : ", an announcement");
  return 0;
}

// An announcement's inform file from a text file and the package token.
int Inform(const std::vector<std::string>& args) {
  // All three values are required, and the token and the output name are checked before the text
  // is read.
  std::string text_file, token, output;
  bool scramble = false;
  CommandLine cli("inform", "Writes an announcement's inform file from a text file.");
  cli.Positional("TEXT_FILE", text_file, "text file", "the announcement's text (markup)");
  cli.Value("--token", token, "TOKEN", "the package token of the product");
  cli.Value("-o,--output", output, "FILE", "the inform file to write");
  cli.Flag("--scramble", scramble, "scramble the text");
  if (auto code = cli.Parse(args)) return *code;
  if (text_file.empty()) return cli.Usage("inform needs the text file");
  if (token.empty()) return cli.Usage("inform needs --token");
  if (output.empty()) return cli.Usage("inform needs -o OUTPUT");
  if (token.find('|') != std::string::npos) return Fail("the token must not contain '|'");
  if (auto e = OutputProblem(output, {{"the text file", text_file}}); !e.empty()) return Fail(e);
  std::string text;
  if (auto e = ReadInputFile(text_file, "text file", &text); !e.empty()) return Fail(e);
  // Seeds a generator for InformRecord, which takes one with or without --scramble.
  std::random_device rd;
  std::mt19937 rng(rd());
  // The record is complete in memory before the output is touched.
  const std::string record = InformRecord(token, text, scramble, rng);
  // Written whole or not at all: an agent may be reading the published file.
  if (auto e = WriteFileAtomically(output, record); !e.empty()) return Fail(e);
  Say("wrote %s\n", output.c_str());
  return 0;
}

// A key pair for signed updates.
int Keygen(const std::vector<std::string>& args) {
  std::string base;
  CommandLine cli("keygen",
                  "Writes a key pair for signed updates: NAME.key (private) and NAME.pub.", 1);
  cli.Value("-o,--output", base, "NAME", "the key files' name without extension");
  // Parsing comes before the test for OpenSSL, so a build without it can still show the options
  // and name a missing one. The other signing commands keep the same order.
  if (auto code = cli.Parse(args)) return *code;
  if (base.empty()) return cli.Usage("keygen needs -o NAME");
#ifdef VELKOR_HAVE_OPENSSL
  std::string key_text;
  // One base name makes both files: -o acme gives acme.key and acme.pub. The text handed back is
  // printed below, on a line of its own.
  if (auto e = GenerateKeyPair(base, &key_text); !e.empty()) return Fail(e);
  Say("wrote %s.key (private: keep it secret) and %s.pub\n%s\n", base.c_str(), base.c_str(),
      key_text.c_str());
  return 0;
#else
  return Fail("keygen needs a build of velkor-pack with OpenSSL");
#endif
}

#ifdef VELKOR_HAVE_OPENSSL
// The signed update-information file at `info` and its signature, added to `files`, once the
// file names the very setup file signed for, carries its digest, and its Serial grows (over the
// one it carries and over `previous`'s). "" or one line.
std::string SignInfoFile(const std::string& info, const InfoSigning& signing,
                         const std::string& previous, PendingFiles& files) {
  std::string before;
  if (auto e = ReadInputFile(info, "", &before); !e.empty()) return e;
  // Taken before signing, as the signed text has a Serial of its own and the old one is needed for
  // the comparison further down.
  const InfoFacts old = ReadInfoFacts(before);
  // Runs before signing, so an information file written for a different setup file is refused
  // without the key being used. Without --setup there is nothing to hold it against.
  if (!signing.setup_file.empty())
    if (auto e = CheckInfoNamesSetup(old, signing.setup_file); !e.empty()) return e;
  std::string text;
  velkor::P256Signature signature;
  if (auto e = SignUpdateInfoText(before, signing, &text, &signature); !e.empty()) return e;
  const InfoFacts signed_facts = ReadInfoFacts(text);
  // Looks at the signed text, because signing is the step that adds digests; the text as read may
  // still lack them.
  if (auto e = CheckUpdateDigest(signed_facts); !e.empty()) return e;
  // Compared only when both texts have a Serial. Equal values pass: over an old 5 a new 5 is
  // accepted and a new 4 refused.
  if (old.serial && signed_facts.serial && *signed_facts.serial < *old.serial)
    return "Serial " + std::to_string(*signed_facts.serial) + " is lower than the " +
           std::to_string(*old.serial) + " that " + info + " carries already";
  // Unlike publish, which falls back to the file at its output, this compares with another
  // publication only when one is named. The file's own Serial was handled just above.
  if (!previous.empty()) {
    std::string prior;
    if (auto e = ReadInputFile(previous, "previous update information", &prior); !e.empty())
      return e;
    if (auto e = CheckAgainstPrevious(signed_facts, ReadInfoFacts(prior), previous); !e.empty())
      return e;
  }
  // The file that was read is also the one replaced. Both entries are only pending here, so the
  // text on disk stays unsigned until the caller commits.
  if (auto e = files.Add(info, text); !e.empty()) return e;
  return files.Add(info + std::string(velkor::kSignatureFileSuffix),
                   velkor::SignatureFileText(signature));
}
#endif

// Signs a written update-information file (what `publish --sign-key` does after writing it).
int SignInfo(const std::vector<std::string>& args) {
  std::string info, key, setup, inform, serial_text, expires_text, package, new_key, previous;
  CommandLine cli("sign-info",
                  "Adds Serial and digests to an update-information file and signs it, writing "
                  "UPDATE_INFO.sig.",
                  1);
  cli.Positional("UPDATE_INFO", info, "update-information file", "the file to sign");
  cli.Value("--sign-key", key, "NAME.key", "the publisher's private key");
  cli.Value("--setup", setup, "FILE", "the setup file whose digest the file carries");
  cli.Value("--inform", inform, "FILE", "the inform file whose digest the file carries");
  cli.Value("--serial", serial_text, "N", "the serial (default: the time)");
  cli.Value("--package", package, "FILE",
            "without --setup: a package of the product the file is for");
  cli.Value("--expires", expires_text, "DAYS", "agents take the file for DAYS days (default 30)");
  cli.Value("--new-key", new_key, "NEW.pub",
            "a key rotation: the new key the setup file carries (needs --setup)");
  cli.Value("--previous", previous, "UPDATE_INFO", "the published file this one replaces");
  if (auto code = cli.Parse(args)) return *code;
  if (info.empty()) return cli.Usage("sign-info needs the update-information file");
  if (key.empty()) return cli.Usage("sign-info needs --sign-key NAME.key");
  std::error_code ec;
  // On some systems a folder opens like a file and fails only when read, so it is caught here with
  // a message that says what is wrong.
  if (fs::is_directory(info, ec)) return Fail("cannot read " + info + ": it is a folder");
  // The information file is left out on purpose: it is input and output at once, and listing it
  // would set it against itself.
  const std::vector<NamedInput> inputs = {{"the setup file", setup},
                                          {"the inform file", inform},
                                          {"the new key", new_key},
                                          {"the previous update information", previous}};
  if (auto e = OutputProblem(info, inputs); !e.empty()) return Fail(e);
  if (auto e = OutputProblem(info + ".sig", inputs); !e.empty()) return Fail(e);
#ifdef VELKOR_HAVE_OPENSSL
  // Shares SigningFor with publish, so --expires and --serial have the same ranges and messages in
  // both commands.
  InfoSigning signing;
  if (auto e = SigningFor(key, setup, inform, serial_text, expires_text, new_key, signing);
      !e.empty())
    return Fail(e);
  // Set only by this command; publish always has the setup file and so needs no other package of
  // the product.
  signing.product_package = package;
  PendingFiles files;
  if (auto e = SignInfoFile(info, signing, previous, files); !e.empty()) return Fail(e);
  if (auto e = files.Commit(); !e.empty()) return Fail(e);
  Say("signed %s, wrote %s.sig\n", info.c_str(), info.c_str());
  return 0;
#else
  return Fail("sign-info needs a build of velkor-pack with OpenSSL");
#endif
}

// The signature file of a real setup file, for an internet stub that runs whatever its publisher
// signs (made with --no-pin): FILE.sig beside it.
int SignFile(const std::vector<std::string>& args) {
  // Signs the file's bytes as they are and leaves the file itself unchanged; the signature is the
  // only thing written.
  std::string file, key;
  CommandLine cli("sign", "Signs a real setup file, writing FILE.sig beside it.", 1);
  cli.Positional("FILE", file, "file", "the real setup file");
  cli.Value("--sign-key", key, "NAME.key", "the publisher's private key");
  if (auto code = cli.Parse(args)) return *code;
  if (file.empty()) return cli.Usage("sign needs the file");
  if (key.empty()) return cli.Usage("sign needs --sign-key NAME.key");
  std::error_code ec;
  if (fs::is_directory(file, ec)) return Fail("cannot read " + file + ": it is a folder");
  // The key file is listed too, so the signature's name is checked against it as well as against
  // the file being signed.
  if (auto e = OutputProblem(file + ".sig", {{"the file", file}, {"the key", key}}); !e.empty())
    return Fail(e);
#ifdef VELKOR_HAVE_OPENSSL
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("cannot read " + file + ": " + std::strerror(errno));
  // The whole file is held in memory, since SignData takes it as one string. The extra brackets
  // around the first iterator are needed: without them the line would declare a function.
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("cannot read " + file);
  velkor::P256Signature signature;
  if (auto e = SignData(key, data, &signature); !e.empty()) return Fail(e);
  // A single file needs no PendingFiles; writing it atomically is enough to keep a half-written
  // signature from view.
  if (auto e = WriteFileAtomically(file + ".sig", velkor::SignatureFileText(signature)); !e.empty())
    return Fail(e);
  Say("signed %s, wrote %s.sig\n", file.c_str(), file.c_str());
  return 0;
#else
  return Fail("sign needs a build of velkor-pack with OpenSSL");
#endif
}

// What an installed agent would make of a publication, before it is uploaded.
int VerifyUpdateCommand(const std::vector<std::string>& args) {
  std::string info, package, files, version, highest;
  CommandLine cli("verify-update",
                  "Reads an update-information file, its signature and the update or inform file "
                  "as an installed agent of a package would; exit code 0 only when the agent "
                  "would install the update (or show the announcement).",
                  1);
  cli.Positional("INFO", info, "update-information file", "the file to check; INFO.sig beside it");
  cli.Value("--package", package, "INSTALLED_SETUP", "the setup file the agent was installed from");
  cli.Value("--version", version, "N", "the installed version (the agent's VersionOriginal)");
  cli.Value("--files", files, "DIR",
            "where the update or inform file lies (default: INFO's folder)");
  cli.Value("--highest-serial", highest, "N", "the Serial the agent accepted last (default 0)");
  if (auto code = cli.Parse(args)) return *code;
  if (info.empty()) return cli.Usage("verify-update needs the update-information file");
  if (package.empty()) return cli.Usage("verify-update needs --package INSTALLED_SETUP");
#ifdef VELKOR_HAVE_OPENSSL
  VerifyRequest request;
  request.info = info;
  request.package = package;
  request.files = files;
  // Used for both options in turn. That works because each parse is checked and its result copied
  // into the request before the next one.
  std::int64_t number = 0;
  if (!version.empty()) {
    // The range is tested on the 64-bit number, before the cast to 32 bits could turn a larger one
    // into some other version. Without the option the request keeps its default.
    if (!velkor::ParseSerial(version, &number) || number < 1 || number > INT32_MAX)
      return cli.Usage("--version needs a version from 1 to 2147483647, found '" + version + "'");
    request.installed_version = static_cast<std::int32_t>(number);
  }
  if (!highest.empty()) {
    if (!velkor::ParseSerial(highest, &number))
      return cli.Usage("--highest-serial needs a whole number, found '" + highest + "'");
    request.highest_serial = number;
  }
  const VerifyReport report = VerifyUpdate(request);
  // An error means that the check could not be carried out. A publication that the agent would
  // merely turn down has its reasons in the report's lines and ends with exit code 1 below.
  if (!report.error.empty()) return Fail(report.error);
  // Printed directly and not through Say, because these lines are the command's result and should
  // appear with -q too.
  for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
  return report.acts ? 0 : 1;
#else
  return Fail("verify-update needs a build of velkor-pack with OpenSSL");
#endif
}

int Extract(const std::vector<std::string>& args) {
  std::string package, folder;
  CommandLine cli("extract", "Unpacks a package into a folder, as the stub would.");
  cli.Positional("FILE", package, "", "the package, its first volume or a span launcher");
  cli.Positional("DIR", folder, "", "the folder to unpack into (created when missing)");
  if (auto code = cli.Parse(args)) return *code;
  if (package.empty() || folder.empty()) return cli.Usage("extract needs a package and a folder");
  ProgressBar bar;
  ExtractProgress progress;
  // Off a terminal the callback stays empty. On one it refers to bar, which therefore has to
  // outlive ExtractPackage.
  if (IsTerminal(stderr))
    progress = [&bar](uint64_t done, uint64_t total) { bar.Show(done, total); };
  const ExtractReport r = ExtractPackage(package, folder, progress);
  // Removes the bar before either an error or the summary is printed.
  bar.Clear();
  if (!r.ok()) return Fail(r.error);
  const double mb = double(r.bytes) / 1e6;
  // Megabytes are millions of bytes, so 50000000 bytes in 2 seconds show as 25.0 MB/s. An
  // extraction too short to measure shows 0.0 and avoids a division by zero.
  Say("extracted %d files, %llu bytes in %.2f s (%.1f MB/s)\n", r.files,
      static_cast<unsigned long long>(r.bytes), r.seconds, r.seconds > 0 ? mb / r.seconds : 0.0);
  return 0;
}

int List(const std::vector<std::string>& args) {
  std::string file;
  bool json = false;
  CommandLine cli("list",
                  "Shows what a package holds and checks it; exit code 1 when it is not valid.");
  cli.Positional("FILE", file, "file", "the package, its first volume or a span launcher");
  cli.Flag("--json", json, "one JSON object instead of the text (docs/manifest.md)");
  if (auto code = cli.Parse(args)) return *code;
  if (file.empty()) return cli.Usage("list needs one file");
  const PackageReport report = InspectPackage(file);
  // With --json stdout gets the JSON object and nothing else, so a program can parse it. The
  // problems are not repeated on stderr, and the exit code follows the same rule as for the text.
  if (json) {
    std::fputs(FormatReportJson(report, velkor::VelkorVersion()).c_str(), stdout);
    return report.valid() ? 0 : 1;
  }
  // What the package holds on stdout, what is wrong with it on stderr.
  std::printf("velkor-pack %s\n", velkor::VelkorVersion());
  std::fputs(FormatReport(report, false).c_str(), stdout);
  // stdout may be buffered when stderr is not, so without the flush the problems could appear
  // ahead of the report they belong to.
  std::fflush(stdout);
  for (const std::string& p : report.problems) std::fprintf(stderr, "velkor-pack: %s\n", p.c_str());
  // A file with neither volumes nor problems would otherwise end without a word on what was
  // expected of it.
  if (report.volumes.empty() && report.problems.empty())
    std::fprintf(stderr, "velkor-pack: %s holds no package\n", file.c_str());
  return report.valid() ? 0 : 1;
}

// Serves both commands; the command's name picks the help texts and the function used.
int Scramble(const std::string& command, const std::vector<std::string>& args) {
  std::string text;
  const bool token = command == "scramble-token";
  CommandLine cli(command, token ? "Scrambles a token for a hand-written file."
                                 : "Scrambles a text for a hand-written file.");
  cli.Positional("TEXT", text, "text", token ? "the token" : "the text");
  if (auto code = cli.Parse(args)) return *code;
  // An empty text is accepted when it was really given, as in scramble-text "", and only a missing
  // argument is an error.
  if (text.empty() && !cli.Given("TEXT")) return cli.Usage(command + " needs one text");
  std::random_device rd;
  std::mt19937 rng(rd());
  const std::string out = token ? ScrambleToken(text, rng) : ScrambleText(text, rng);
  // fwrite goes by the string's length, so a zero byte in the output would not cut it short as it
  // would with %s.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace

namespace {

// Only pack and internet are given the tool's folder, as they are the ones that may need a default
// stub.
int RunCommand(const std::string& command, const std::vector<std::string>& args,
               const fs::path& tool_dir) {
  if (command == "pack") return Pack(args, tool_dir);
  if (command == "internet") return Internet(args, tool_dir);
  if (command == "extract") return Extract(args);
  if (command == "inform") return Inform(args);
  if (command == "keygen") return Keygen(args);
  if (command == "sign-info") return SignInfo(args);
  if (command == "sign") return SignFile(args);
  if (command == "verify-update") return VerifyUpdateCommand(args);
  if (command == "publish") return Publish(args);
  if (command == "list") return List(args);
  if (command == "scramble-token" || command == "scramble-text") return Scramble(command, args);
  // Exit code 2 sets a mistyped command apart from a command that ran and failed with 1.
  std::fprintf(stderr, "velkor-pack: unknown command %s (see velkor-pack --help)\n",
               command.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first so that the clean-up is in place before a command can create a temporary file.
  RemoveTemporaryFilesOnInterrupt();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs("velkor-pack: no command given (see velkor-pack --help)\n", stderr);
    return 2;
  }
  // These switches count only before the command; later ones are left to the command's own parser.
  // With several the last one wins, so -q -v ends at 2.
  while (!args.empty() &&
         (args[0] == "-q" || args[0] == "--quiet" || args[0] == "-v" || args[0] == "--verbose")) {
    g_verbosity = args[0] == "-q" || args[0] == "--quiet" ? 0 : 2;
    args.erase(args.begin());
  }
  // Asked again because the loop may have used up everything, as in velkor-pack -q.
  if (args.empty()) {
    std::fputs("velkor-pack: no command given (see velkor-pack --help)\n", stderr);
    return 2;
  }
  if (args[0] == "--version") {
    std::printf("velkor-pack %s\n", velkor::VelkorVersion());
    return 0;
  }
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Copied and not referenced, because the erase that follows moves the next argument into its
  // place.
  const std::string command = args[0];
  args.erase(args.begin());
  // Whatever a library throws is still one line and exit code 1.
  try {
    // args now holds only what followed the command's name. argv[0] matters to ToolDir only when
    // the link to the running program cannot be read.
    return RunCommand(command, args, ToolDir(argv[0]));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
