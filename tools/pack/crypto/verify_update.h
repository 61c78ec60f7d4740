#pragma once
// `velkor-pack verify-update`: an update-information file, its signature and the update or inform
// file it names, read as an installed agent of a given package reads them at a probe, before the
// publisher uploads them. Says what the agent would do, step by step.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkor::pack {

struct VerifyRequest {
  std::filesystem::path info;     // the update-information file; INFO.sig beside it
  std::filesystem::path package;  // the installed setup file (the agent's package)
  std::filesystem::path files;    // where the update or inform file lies (default: INFO's folder)
  std::optional<std::int32_t> installed_version;  // the agent's VersionOriginal
  std::int64_t highest_serial = 0;                // the Serial the agent accepted last
};

struct VerifyReport {
  std::vector<std::string> lines;  // what was checked, one line each
  int reason = 0;                  // the probe's reason code, 6 when the offer stands
  bool acts = false;               // the agent would install the update or show the announcement
  std::string error;               // a file that could not be read at all: one line
};

VerifyReport VerifyUpdate(const VerifyRequest& request);

}  // namespace velkor::pack
