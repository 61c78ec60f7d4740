#pragma once
// Reading a package file's trailer, end offset and checksum. Every length and offset taken from
// the file is checked against the file's size before it is used. The stub, the unpacker and the
// packer's inspector all read packages through these.
#include <cstdint>
#include <string>

#include "package/positioned_reader.h"
#include "package/read_only_file.h"
#include "package/trailer.h"

namespace velkor {

// Image test: "MZ" at offset 0 and "PE" at offset 256.
bool IsPEImage(PositionedReader& file);

// The 64-bit end offset stored at 248 (high half) and 252 (low half); 0 when the file is too
// short to hold it.
std::uint64_t ReadEndOffset(PositionedReader& file);

// Why no trailer could be located.
enum class TrailerProblem {
  kNone,
  kTooShort,           // fewer than 4 bytes
  kEndOffsetOutside,   // a stub image's end offset lies outside the file
  kBadSizeField,       // the trailer's size field is below 4 or reaches before the file's start
  kUnreadable,         // a read failed
};

// Where a package's trailer lies. The trailer's own size S sits in its last 4 bytes, found at
// the end of the file or, in a stub image with an end offset, just before that offset. Only
// min(S, 74) - 4 bytes are read, so a shorter stored trailer fills only its leading fields.
struct TrailerLocation {
  TrailerProblem problem = TrailerProblem::kNone;
  std::int64_t end = 0;         // the package's end: the file's size, or the image's end offset
  bool has_end_offset = false;  // the end came from the image's end offset
  std::uint64_t end_offset = 0; // the image's end offset as stored (0 for none)
  std::int32_t stored_size = 0; // the trailer's size field as stored
  std::int64_t position = 0;    // the trailer's first byte
  // The fields as stored (a DescriptorCount of 0 stays 0); TrailerSize says how many bytes were
  // taken into account. Zeroed unless `problem` is kNone.
  Trailer record;
};
TrailerLocation LocateTrailer(PositionedReader& file);

// Locates and reads the trailer into *record (see LocateTrailer); a DescriptorCount of 0 reads
// as 2. Returns false, leaving the record zeroed, when the layout cannot be a trailer. A true
// result says nothing about the magic; callers test that.
bool ReadTrailer(PositionedReader& file, Trailer* record);
bool ReadTrailer(const std::string& path, Trailer* record);

// Package checksum: 1234 (never checked) for files above 50 MiB or files that cannot be opened.
// `trailer_size` is the record's TrailerSize as ReadTrailer left it.
std::uint32_t PackageChecksum(PositionedReader& file, std::int64_t trailer_size);
std::uint32_t PackageChecksum(const std::string& path, std::int64_t trailer_size);

// Whether a stored checksum accepts a computed one (1234 on either side skips the check).
bool ChecksumPasses(std::uint32_t stored, std::uint32_t computed);

}  // namespace velkor
