/*
 * Gathers facts about single files: a package's checksum, a modification time as a packed date,
 * and the processor an image is for. The functions share no state, and each has its own answer for
 * failure: nullopt, 0 or kNotPe.
 */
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

uint32_t DosDateTimeOfFile(const std::filesystem::path& path, std::optional<int64_t> clamp_to) {
  std::error_code ec;
  const auto ft = std::filesystem::last_write_time(path, ec);
  if (ec) return 0;
  const auto sys = std::chrono::file_clock::to_sys(ft);
  std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  // Only a later time is lowered: with a clamp of 1000, 1500 becomes 1000 and 500 stays.
  if (clamp_to && t > *clamp_to) t = static_cast<std::time_t>(*clamp_to);
  // Called from the writer's main thread only.
  const std::tm* parts = clamp_to ? std::gmtime(&t) : std::localtime(&t);
  if (!parts) return 0;
  return PackDosDateTime({parts->tm_year + 1900, parts->tm_mon + 1, parts->tm_mday, parts->tm_hour,
                          parts->tm_min, parts->tm_sec});
}

PeMachine PeMachineOf(std::string_view head) {
  // The offset field at 0x3C is four bytes long, so 0x40 bytes are the least that hold it.
  if (head.size() < 0x40 || head.substr(0, 2) != "MZ") return PeMachine::kNotPe;
  auto at = [&](size_t pos) -> std::optional<size_t> {
    // Six bytes are needed: the signature and the two machine bytes behind it.
    if (pos + 6 > head.size() || head.substr(pos, 4) != std::string_view("PE\0\0", 4))
      return std::nullopt;
    return pos;
  };
  auto pe = at(GetLE32(head, 0x3C));
  if (!pe) pe = at(static_cast<size_t>(kPeSignatureOffset));
  if (!pe) return PeMachine::kNotPe;
  // Little-endian: the bytes 64 86 give 0x8664. Without the unsigned casts, 0x86 could be
  // sign-extended.
  const unsigned machine = static_cast<unsigned char>(head[*pe + 4]) |
                           static_cast<unsigned>(static_cast<unsigned char>(head[*pe + 5])) << 8;
  switch (machine) {
    case 0x014C:
      return PeMachine::kI386;
    case 0x8664:
      return PeMachine::kAmd64;
    case 0xAA64:
      return PeMachine::kArm64;
    default:
      return PeMachine::kOther;
  }
}

}  // namespace velkor::pack
