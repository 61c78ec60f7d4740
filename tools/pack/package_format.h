#pragma once
// The packer's file-level helpers around the package format. The format itself (trailer, end
// offset, checksum rule, descriptor strings, blocks, volume names, file dates) lives in
// src/package/ and is shared with the stub; these names bring it into the packer's namespace and
// add what only a tool on a file system needs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/file_date.h"
#include "package/little_endian.h"
#include "package/trailer.h"

namespace velkor::pack {

// The format's constants in the integer types the writer computes with.
inline constexpr uint32_t kTrailerMagic = velkor::kTrailerMagic;
inline constexpr int kTrailerSize = static_cast<int>(velkor::kTrailerSize);
inline constexpr uint32_t kSkipChecksum = velkor::kChecksumSkip;
inline constexpr uint64_t kChecksumSizeLimit = velkor::kChecksumMaxFileSize;
inline constexpr int kEndOffsetHigh = static_cast<int>(velkor::kEndOffsetHighPos);
inline constexpr int kEndOffsetLow = static_cast<int>(velkor::kEndOffsetLowPos);
inline constexpr int kPeSignatureOffset = static_cast<int>(velkor::kPEHeaderPos);
inline constexpr int kSpaceEntries = static_cast<int>(velkor::kTrailerSpaceTableEntries);
inline constexpr int kChecksumOffsetInTrailer = static_cast<int>(velkor::kTrailerChecksumPos);
using velkor::AppendLE32;
using velkor::DosDateTime;
using velkor::FormatDosDateTime;
using velkor::GetLE32;
using velkor::kFlagConfirmTempDrive;
using velkor::kFlagMultiVolume;
using velkor::kFlagShowActivityBar;
using velkor::kFlagSpanCd;
using velkor::kFlagTraceLog;
using velkor::PutLE32;

// The package checksum of the file at `path`, by the stub's own routine. nullopt when the file
// cannot be read (where the stub's routine would answer 1234).
std::optional<uint32_t> ComputePackageChecksum(const std::filesystem::path& path, int trailer_size);

// The modification time of a file as a packed date; 0 when it cannot be read. Local time, or,
// with `clamp_to` (SOURCE_DATE_EPOCH, seconds since 1970), the earlier of the file's time and
// that one, in UTC: then nothing depends on the build machine's clock or time zone.
uint32_t DosDateTimeOfFile(const std::filesystem::path& path,
                           std::optional<int64_t> clamp_to = std::nullopt);

// The processor a Windows program's image is for, from its PE header.
enum class PeMachine { kNotPe, kI386, kAmd64, kArm64, kOther };
// `head`: the first bytes of the file (4096 are plenty). "MZ", and "PE\0\0" where the header
// offset at 0x3C points or at 256 (where the stub keeps its moved header).
PeMachine PeMachineOf(std::string_view head);

}  // namespace velkor::pack
