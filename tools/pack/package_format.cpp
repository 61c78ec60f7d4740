#include "package_format.h"

#include <chrono>
#include <ctime>
#include <fstream>

#include "package/package_reader.h"

namespace velkor::pack {

std::optional<uint32_t> ComputePackageChecksum(const std::filesystem::path& path,
                                               int trailer_size) {
  // The stub's routine answers 1234 for a file it cannot open; the writer must notice that.
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return std::nullopt;
  probe.close();
  return velkor::PackageChecksum(path.string(), trailer_size);
}

uint32_t DosDateTimeOfFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto ft = std::filesystem::last_write_time(path, ec);
  if (ec) return 0;
  const auto sys = std::chrono::file_clock::to_sys(ft);
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  // Called from the writer's main thread only.
  const std::tm* local = std::localtime(&t);
  if (!local) return 0;
  return PackDosDateTime({local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour,
                          local->tm_min, local->tm_sec});
}

}  // namespace velkor::pack
