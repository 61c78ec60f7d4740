#pragma once
// The package writer: stub image + descriptor strings + payload blocks + trailer, as one setup
// file, a multi-volume set, a span set (launcher + ".001" volumes) or an internet package.
//
// Every output is written under a temporary name and renamed only when the whole set is
// complete, so a failed run leaves no half-written package behind.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "package_format.h"

namespace velkor::pack {

struct PackFile {
  std::string name;              // name in the setup folder; no folder part
  std::filesystem::path source;  // file to read
  std::optional<uint32_t> date;  // packed date-time; default: the source's modification time
};

struct LanguageEntry {
  std::string name;                                        // e.g. "GERMAN"
  std::vector<std::pair<std::string, std::string>> texts;  // key, value
};

// Descriptor string 3 as written into a real setup file (the internet stub copies its token).
struct InternetInfoFields {
  std::string setup_url;
  std::string setup_file_name;
  bool always_download = false;
  std::string setup_token;  // plain; scrambled by the writer
  std::string setup_size;
};

struct PackagePlan {
  std::filesystem::path stub;
  std::filesystem::path output;
  std::vector<PackFile> files;
  std::string engine;       // name of the file that is started after unpacking ("" for none)
  std::string engine_args;  // arguments that follow the "*"
  // Msi=: an MSI that velkor-msi (msi_engine) installs, in place of an engine of the package's
  // own; velkor-pack pack makes velkor-msi the engine (see UseMsiEngine in main.cpp).
  std::filesystem::path msi;
  std::filesystem::path msi_engine;
  std::vector<LanguageEntry> languages;

  std::string info_url, info_file_name, agent_exe_name;
  std::string package_token;  // plain; scrambled by the writer
  bool run_hidden = false;
  std::optional<InternetInfoFields> internet_info;
  // The publisher's public key file (written by `velkor-pack keygen`): carried in descriptor
  // string 4, after which the agent accepts only signed updates. Empty: no string 4.
  std::filesystem::path public_key;
  // Version= of the manifest: the product version, carried as item 2 of descriptor string 4 for
  // velkor-pack's own checks (the stub does not read it). Empty: none.
  std::optional<int32_t> product_version;
  // The ANSI code page the names above are in (code_page.h); another than 1252 is recorded as
  // item 3 of descriptor string 4, for velkor-pack's own reading.
  int code_page = 1252;

  bool confirm_temp_drive = false;
  bool show_activity_bar = false;
  bool trace_log = false;
  bool has_agent = false;

  int level = 6;                   // 0 stores every block
  uint64_t block_size = 1u << 20;  // content bytes per block; bounds the stub's memory
  uint64_t volume_size = 0;        // 0: one file
  bool span = false;               // launcher + "<output>.001", ...
  uint32_t seed = 1;               // scrambling filler; same seed, same bytes
  // SOURCE_DATE_EPOCH: file dates are clamped to it and taken in UTC (see DosDateTimeOfFile).
  std::optional<int64_t> source_date_epoch;
  // Told the file bytes read so far and the total, after every block; may be empty.
  std::function<void(uint64_t done, uint64_t total)> progress;
  unsigned threads = 0;  // 0: one per core
};

struct InternetPackagePlan {
  std::filesystem::path stub;
  std::filesystem::path output;
  std::filesystem::path real_setup;  // the setup file that is downloaded
  std::string setup_url;             // folder address; a trailing "/" is dropped
  std::string setup_file_name;       // default: the real file's name
  bool always_download = false;
  bool ask_before_download = false;
  // The publisher's public key file; default: the key the real setup file carries, if any.
  std::filesystem::path public_key;
  // "sha256:..." of the real setup file: the stub then runs only that very file. Written when
  // given; the stub of a package with a key but no digest checks the token only.
  std::string setup_hash_text;
};

struct PackResult {
  std::string error;                           // "" on success: one line for the user
  std::vector<std::filesystem::path> written;  // in volume order (launcher first for span)
  int file_blocks = 0;
  bool ok() const { return error.empty(); }
};

PackResult WritePackage(const PackagePlan& plan);
PackResult WriteInternetPackage(const InternetPackagePlan& plan);

// Pieces exposed for tests and for the inspector.
// "" when usable, else the reason; `is_lead`: the lead-byte test of the code page of `name`.
std::string CheckFileName(const std::string& name, LeadByteTest is_lead = nullptr);
std::string BuildLanguageTable(const std::vector<LanguageEntry>& languages, std::string* error);
std::string BuildPackageInfo(const PackagePlan& plan, std::mt19937& rng);
std::array<uint32_t, kSpaceEntries> ComputeSpaceTable(const std::vector<uint64_t>& file_sizes);
// Reads a public key file: one line "ecdsa-p256:<hex>" (blanks and line ends around it allowed).
// "" on success, else one line for the user.
std::string LoadPublicKeyText(const std::filesystem::path& file, std::string* key_text);
// "<base>.NNN" with at least three digits.
std::filesystem::path VolumeName(const std::filesystem::path& base, int number);

}  // namespace velkor::pack
