/*
 * Finds the optional header through the offset stored at 0x3C, picks the data directory's place by
 * the PE32 or PE32+ magic, then zeroes two fields in place. Nothing is written until every test
 * has passed, so a false result leaves the image untouched.
 */
#include "package/pe_image.h"

#include <cstdint>
#include <cstring>

#include "package/little_endian.h"

namespace velkor {

namespace {

constexpr std::size_t kLfanewPos = 0x3C;
constexpr std::size_t kOptionalHeaderOffset = 24;  // "PE\0\0" and the file header
constexpr std::size_t kChecksumInOptional = 64;
constexpr std::uint32_t kCertificateEntry = 4;

}  // namespace

bool ClearCertificateTable(std::string& image) {
  if (image.size() < kLfanewPos + 4 || image[0] != 'M' || image[1] != 'Z') return false;
  const std::uint64_t pe = GetLE32(image, kLfanewPos);
  // Summed in 64 bits, so an offset near 4 GiB cannot wrap round and slip past the size test.
  const std::uint64_t opt = pe + kOptionalHeaderOffset;
  if (opt + 2 > image.size() || std::memcmp(image.data() + pe, "PE\0\0", 4) != 0) return false;
  const unsigned magic = std::uint8_t(image[opt]) | unsigned(std::uint8_t(image[opt + 1])) << 8;
  std::uint64_t count_pos = 0;
  if (magic == 0x10B)
    count_pos = opt + 92;  // PE32
  else if (magic == 0x20B)
    count_pos = opt + 108;  // PE32+
  else
    return false;
  // Entries of 8 bytes follow the 4-byte count: for PE32, entry 4 lies at opt + 92 + 4 + 32 = opt
  // + 128.
  const std::uint64_t entry = count_pos + 4 + 8 * kCertificateEntry;
  if (entry + 8 > image.size() || GetLE32(image, std::size_t(count_pos)) <= kCertificateEntry)
    return false;
  // An unsigned image keeps its header as it is, checksum and all.
  if (GetLE32(image, std::size_t(entry)) == 0 && GetLE32(image, std::size_t(entry + 4)) == 0)
    return false;
  std::memset(image.data() + entry, 0, 8);
  std::memset(image.data() + opt + kChecksumInOptional, 0, 4);
  return true;
}

}  // namespace velkor
