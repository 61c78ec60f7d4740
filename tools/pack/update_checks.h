#pragma once
// The cross-checks of a publication before anything reaches an agent: the information names the
// setup file it is signed with, a replaced file's Serial and version only grow, an update is not
// signed without the digest of its setup file, and a package that carries its product version
// (Version= in the manifest) is published only as that version.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velkor::pack {

// What the checks compare, read from an update-information file's text as the agent reads it.
struct InfoFacts {
  std::string name;                     // NewSetup NameOfUpdateFile
  std::optional<std::uint64_t> size;    // NewSetup SizeOfUpdateFile
  std::optional<std::int32_t> version;  // NewSetup VersionNew
  std::optional<std::int64_t> serial;   // NewSetup Serial
  std::string update_digest;            // NewSetup SHA256OfUpdateFile
  bool announcement = false;            // General AutoInform=1
};
InfoFacts ReadInfoFacts(const std::string& text);

// The file being replaced (`previous`, shown as `previous_name`) against its successor `next`:
// the Serial must grow, and the version too, unless it names the very same setup file (a
// publication of the same update with other options). "" or one line.
std::string CheckAgainstPrevious(const InfoFacts& next, const InfoFacts& previous,
                                 const std::string& previous_name);

// The update information against the setup file it is about to carry the digest of: the same
// size, and the same version when the package carries its product version. "" or one line.
std::string CheckInfoNamesSetup(const InfoFacts& info, const std::filesystem::path& setup);

// A signed update names the digest of its setup file; "" or one line.
std::string CheckUpdateDigest(const InfoFacts& info);

// The product version a package carries (descriptor string 4, item 2), if any.
std::optional<std::int32_t> ProductVersionOf(const std::string& security_info);

}  // namespace velkor::pack
