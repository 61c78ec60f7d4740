/*
 * Finds the package's trailer record from the end of the file and computes the package checksum.
 * The package ends where an executable image's end offset says, or else at the end of the file; a
 * size field in the last four bytes leads back to the start of the record. LocateTrailer reports
 * which step failed, and ReadTrailer reduces that to true or false. The overloads taking a path
 * open the file and pass it on.
 */
#include "package/package_reader.h"

#include <algorithm>
#include <vector>

namespace velkor {

namespace {

// Largest single read while summing; a whole number of checksum blocks, so the block boundaries
// stay where single block reads would put them.
constexpr std::size_t kChecksumReadPiece = 64 * kChecksumBlockSize;

// The first bytes of the file, as far as the image test and the end offset need them.
std::string ReadHead(PositionedReader& file) {
  std::string head(static_cast<std::size_t>(
                       std::min<std::int64_t>(file.Size(), std::int64_t(kPEHeaderPos + 2))),
                   '\0');
  // A short read shrinks the head, so the image test sees no bytes that were not read.
  head.resize(file.ReadAt(0, head.data(), head.size()));
  return head;
}

}  // namespace

bool IsPEImage(PositionedReader& file) { return IsPEImageHead(ReadHead(file)); }

std::uint64_t ReadEndOffset(PositionedReader& file) {
  unsigned char b[8];
  if (!ReadExactAt(file, kEndOffsetHighPos, b, sizeof b)) return 0;
  // The high half comes first, though each half is little-endian: 01 00 00 00 10 00 00 00 gives
  // 0x100000010. A failed read gives 0, like an offset that is not set.
  return (static_cast<std::uint64_t>(ReadLE32(b)) << 32) | ReadLE32(b + 4);
}

TrailerLocation LocateTrailer(PositionedReader& file) {
  TrailerLocation at;
  const std::int64_t file_size = file.Size();
  if (file_size < 4) {
    at.problem = TrailerProblem::kTooShort;
    return at;
  }
  at.end = file_size;
  const std::string head = ReadHead(file);
  if (IsPEImageHead(head)) {
    at.end_offset = ReadEndOffsetInImage(head);
    // An offset of 0 means none is recorded, and the end stays at the file size.
    if (at.end_offset > 0) {
      // An end offset that points past the file is corrupt, not "the package ends at E".
      if (at.end_offset < 4 || at.end_offset > static_cast<std::uint64_t>(file_size)) {
        at.problem = TrailerProblem::kEndOffsetOutside;
        return at;
      }
      at.end = static_cast<std::int64_t>(at.end_offset);
      at.has_end_offset = true;
    }
  }
  unsigned char size_bytes[4];
  // Both ways of setting `end` guarantee at least 4, so this position cannot be negative.
  if (!ReadExactAt(file, at.end - 4, size_bytes, 4)) {
    at.problem = TrailerProblem::kUnreadable;
    return at;
  }
  at.stored_size = static_cast<std::int32_t>(ReadLE32(size_bytes));
  // The size includes its own four bytes, hence the minimum of 4. The upper bound keeps `position`
  // from going below 0; with end 1000 and size 100 it is 900.
  if (at.stored_size < 4 || at.stored_size > at.end) {
    at.problem = TrailerProblem::kBadSizeField;
    return at;
  }
  at.position = at.end - at.stored_size;
  // A record longer than kTrailerSize is read only up to that length. A shorter one is parsed from
  // the bytes it has, without the size field already read.
  const std::int64_t taken = std::min<std::int64_t>(at.stored_size, kTrailerSize);
  char bytes[kTrailerSize] = {};
  const auto count = static_cast<std::size_t>(taken - 4);
  if (!ReadExactAt(file, at.position, bytes, count)) {
    at.problem = TrailerProblem::kUnreadable;
    return at;
  }
  at.record = ParseTrailer(std::string_view(bytes, count));
  at.record.TrailerSize = static_cast<std::int32_t>(taken);
  return at;
}

bool ReadTrailer(PositionedReader& file, Trailer* record) {
  const TrailerLocation at = LocateTrailer(file);
  *record = at.record;
  if (at.problem != TrailerProblem::kNone) return false;
  // Callers see a stored count of 0 as 2, while LocateTrailer hands out the raw value.
  if (record->DescriptorCount == 0) record->DescriptorCount = 2;
  return true;
}

bool ReadTrailer(const std::string& path, Trailer* record) {
  ReadOnlyFile file(path);
  if (!file.is_open()) {
    *record = Trailer{};
    return false;
  }
  return ReadTrailer(file, record);
}

std::uint32_t PackageChecksum(PositionedReader& file, std::int64_t trailer_size) {
  const std::int64_t size = file.Size();
  if (size > kChecksumMaxFileSize) return kChecksumSkip;
  const ChecksumRange range = PackageChecksumRange(ReadHead(file), size, trailer_size);
  ChecksumAccumulator acc(range.countable);
  std::vector<char> piece(kChecksumReadPiece);
  std::int64_t pos = range.start;
  std::size_t off = 0, have = 0;
  for (;;) {
    // Refills only when the piece is used up. Because a full piece is a whole number of blocks, a
    // short block appears only when a read comes back short.
    if (off == have) {
      off = 0;
      have = pos < size ? file.ReadAt(pos, piece.data(),
                                      static_cast<std::size_t>(std::min<std::int64_t>(
                                          std::int64_t(piece.size()), size - pos)))
                        : 0;
    }
    const std::size_t block = std::min(kChecksumBlockSize, have - off);
    acc.AddBlock(reinterpret_cast<const unsigned char*>(piece.data() + off), block);
    off += block;
    pos += static_cast<std::int64_t>(block);
    // A short block ends the sum. When the data stops exactly on a block boundary, that last block
    // has 0 bytes and is still passed to the accumulator.
    if (block < kChecksumBlockSize) break;
  }
  return acc.sum();
}

std::uint32_t PackageChecksum(const std::string& path, std::int64_t trailer_size) {
  ReadOnlyFile file(path);
  if (!file.is_open()) return kChecksumSkip;
  return PackageChecksum(file, trailer_size);
}

// The skip value on either side passes, which is how files over the size limit are let through.
bool ChecksumPasses(std::uint32_t stored, std::uint32_t computed) {
  return stored == computed || stored == kChecksumSkip || computed == kChecksumSkip;
}

}  // namespace velkor
