#pragma once
// The blocks of a volume and the header of a file block. From a volume's data offset to its
// trailer the volume is a row of blocks, each a signed 32-bit length L and |L| bytes: deflated
// when L > 0, stored when L <= 0. In the first volume the first blocks are the descriptor strings
// (their count is the trailer's DescriptorCount); every later block is a file block, whose bytes
// (inflated when deflated) are a header up to the first NUL, then content for the named file.
#include <cstdint>
#include <functional>
#include <string>

namespace velkor {

// One block as the walk finds it.
struct BlockSpan {
  std::int64_t offset = 0;  // of its length field
  std::int32_t stored_length = 0;
  std::int64_t data = 0;    // its first data byte
  std::int64_t length = 0;  // data bytes
  bool compressed = false;
};

enum class BlockWalkEnd {
  kDone,     // the blocks reach the trailer
  kCorrupt,  // a length cannot be read, is -2^31, or points past the trailer
  kStopped,  // the visitor stopped the walk
};

struct BlockWalkResult {
  BlockWalkEnd end = BlockWalkEnd::kDone;
  std::int64_t position =
      0;  // the first byte after the last whole block (the failing one's offset)
};

// Reads the stored length at `offset`; false when the bytes cannot be read.
using BlockLengthReader = std::function<bool(std::int64_t offset, std::int32_t* stored_length)>;
// Takes one block; false stops the walk.
using BlockVisitor = std::function<bool(const BlockSpan& block)>;

// Walks the blocks of a volume whose blocks start at `data_offset` and whose package ends at
// `package_end` with a trailer of `trailer_size` bytes. The walk ends as the stub's does: when
// no more than a trailer's 74 bytes remain after a block, or at once when the data offset is at
// the trailer.
BlockWalkResult WalkBlocks(std::int64_t data_offset, std::int64_t package_end,
                           std::int64_t trailer_size, const BlockLengthReader& read_length,
                           const BlockVisitor& visit);

// The header of a file block: "|name|date|", where the date is the packed file date in decimal.
// The file that is started after unpacking carries "*" and its arguments after its name in the
// first of its blocks: "|name* args|date|". The header is a bar list: a name that holds "|" (the
// second byte of a double-byte character can be one) gets another separator, "^name^date^".
std::string ComposeBlockHeader(const std::string& name, std::uint32_t date);
std::string ComposeStartBlockHeader(const std::string& name, const std::string& args,
                                    std::uint32_t date);

struct BlockHeaderItems {
  std::string name;        // item 0 up to "*"
  std::string main_entry;  // item 0 when it carries "*" (the whole header when only a later
                           // item does), else ""
  std::uint32_t date = 0;  // 0 when item 1 is not a 32-bit number, signed or unsigned
};
BlockHeaderItems ParseBlockHeader(const std::string& header);

}  // namespace velkor
