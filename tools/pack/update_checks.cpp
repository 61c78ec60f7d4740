/*
 * Reduces update-information text to a few optional facts, then compares them with the file being
 * replaced, with the setup file and with the rule for signing. The checks share no state, and each
 * returns an empty string to pass or one line to refuse. A fact that is absent or unparsable stays
 * empty, and each check decides for itself whether that skips a comparison or fails it.
 */
#include "update_checks.h"

#include <system_error>

#include "base/bar_list.h"
#include "base/ini_text.h"
#include "base/text.h"
#include "package/signature.h"
#include "package/update_info_keys.h"
#include "package_inspector.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// The limit is tested before callers narrow the value: 2147483648 with a limit of INT32_MAX gives
// nullopt, not a wrapped version.
std::optional<std::int64_t> Whole(const std::string& text, std::int64_t most) {
  std::int64_t v = 0;
  if (!velkor::ParseSerial(text, &v) || v > most) return std::nullopt;
  return v;
}

}  // namespace

InfoFacts ReadInfoFacts(const std::string& text) {
  InfoFacts f;
  auto get = [&](const char* section, const char* key) {
    return Trim(IniValueInText(text, section, key));
  };
  f.name = get(kNewSetupSection, kKeyNameOfUpdateFile);
  if (auto v = Whole(get(kNewSetupSection, kKeySizeOfUpdateFile), INT64_MAX)) f.size = *v;
  if (auto v = Whole(get(kNewSetupSection, kKeyVersionNew), INT32_MAX))
    f.version = static_cast<std::int32_t>(*v);
  if (auto v = Whole(get(kSerialSection, kSerialKey), INT64_MAX)) f.serial = *v;
  f.update_digest = get(kUpdateDigestSection, kUpdateDigestKey);
  f.announcement = get(kGeneralSection, kKeyAutoInform) == "1";
  return f;
}

std::string CheckAgainstPrevious(const InfoFacts& next, const InfoFacts& previous,
                                 const std::string& previous_name) {
  // Equal serials are refused too: 7 after 7 fails, 8 after 7 passes. If either file has no
  // serial, this test is skipped.
  if (next.serial && previous.serial && *next.serial <= *previous.serial)
    return "Serial " + std::to_string(*next.serial) + " is not greater than " +
           std::to_string(*previous.serial) + " of " + previous_name +
           "; the agents that took it would refuse this file";
  if (!next.version || !previous.version || *next.version > *previous.version) return "";
  // Republishing is allowed only at an equal version: 5 after 5 passes with the same name and
  // size, but 4 after 5 fails whatever else matches. Digests count only when both files have one.
  const bool same_setup = *next.version == *previous.version && next.name == previous.name &&
                          next.size == previous.size &&
                          (next.update_digest.empty() || previous.update_digest.empty() ||
                           SameName(next.update_digest, previous.update_digest));
  if (same_setup) return "";
  return "VersionNew " + std::to_string(*next.version) + " is not greater than " +
         std::to_string(*previous.version) + " of " + previous_name +
         "; agents that installed it would never take this update";
}

std::string CheckInfoNamesSetup(const InfoFacts& info, const fs::path& setup) {
  // An announcement is passed before the setup file is touched.
  if (info.announcement) return "";
  std::error_code ec;
  const std::uint64_t size = fs::file_size(setup, ec);
  if (ec) return "cannot read setup file " + setup.string() + ": " + ec.message();
  const std::string shown = setup.filename().string();
  // A missing size fails here, unlike a missing version below. The file name is only quoted in the
  // message, not compared.
  if (!info.size || *info.size != size)
    return "the update information names " +
           (info.size ? std::to_string(*info.size) + " bytes" : std::string("no size")) + " (" +
           kKeyNameOfUpdateFile + "=" + info.name + "), but " + shown + " has " +
           std::to_string(size) + ": it is not the setup file the information describes";
  std::string error;
  const auto d = ReadDescriptor(setup, &error);
  if (!d) return "setup file: " + error;
  // Index 3 is the fourth descriptor string. Versions are compared only when both sides have one.
  const auto carried = ProductVersionOf(d->strings[3]);
  if (carried && info.version && *carried != *info.version)
    return shown + " is version " + std::to_string(*carried) + ", but the information says " +
           kKeyVersionNew + "=" + std::to_string(*info.version);
  return "";
}

// Only the presence of a digest is tested here, not its match with a file.
std::string CheckUpdateDigest(const InfoFacts& info) {
  if (info.announcement || !info.update_digest.empty()) return "";
  return std::string("refusing to sign an update without ") + kUpdateDigestKey +
         ": give the setup file with --setup, so that agents install only that very file";
}

std::optional<std::int32_t> ProductVersionOf(const std::string& security_info) {
  const std::string text = BarListItem(security_info, velkor::kSecurityItemProductVersion, "");
  // Zero counts as no product version, so a package carrying 0 skips the version comparison in
  // CheckInfoNamesSetup.
  if (auto v = Whole(text, INT32_MAX); v && *v > 0) return static_cast<std::int32_t>(*v);
  return std::nullopt;
}

}  // namespace velkor::pack
