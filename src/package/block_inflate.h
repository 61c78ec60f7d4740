#pragma once
// The two inflaters of compressed blocks. A block whose bytes and inflated bytes both fit
// kWholeBlockBound is inflated in one call, in memory, by libdeflate (which also checks the
// stream's Adler-32); every other block, and every block the fast one refuses, goes through
// zlib's streaming inflate, which holds no more than one piece of input and output at a time
// whatever the block's size, and whose result names what is wrong with a damaged block.

#include <cstddef>
#include <cstdint>
#include <functional>

struct libdeflate_decompressor;

namespace velkor {

// Our packer writes at most 1 MiB of content a block; its header is a name and a date. The
// bound leaves room for any header up to the unpacker's longest and for the few bytes a zlib
// stream of incompressible content adds.
constexpr std::size_t kWholeBlockBound = (1u << 20) + 64 * 1024;

// libdeflate's decompressor, one per thread that inflates.
class WholeBlockInflater {
 public:
  WholeBlockInflater();
  ~WholeBlockInflater();
  WholeBlockInflater(const WholeBlockInflater&) = delete;
  WholeBlockInflater& operator=(const WholeBlockInflater&) = delete;

  // Inflates the zlib stream `in` (its bytes after the stream are ignored, as zlib does) into
  // `out`, which has room for `out_room` bytes (at most kWholeBlockBound); `out_size` receives
  // the inflated size and `in_used`, when given, the stream's own size. False when the stream does
  // not inflate into that room or is damaged in any way (the decompressor could not be made, too):
  // the caller then takes the streaming inflater, which tells which.
  bool Inflate(const unsigned char* in, std::size_t in_size, unsigned char* out,
               std::size_t out_room, std::size_t* out_size, std::size_t* in_used = nullptr);

 private:
  libdeflate_decompressor* d_;
};

// zlib's streaming inflate of one block of `length` bytes.
struct StreamInflateIo {
  // The next bytes of the block, at most `remaining`; null when they cannot be read.
  std::function<const char*(std::int64_t remaining, std::size_t& got)> next_piece;
  // Takes a piece of inflated bytes; false stops the inflating.
  std::function<bool(const char* data, std::size_t size)> sink;
};

enum class StreamInflateEnd {
  kDone,        // the stream ended and its check matched
  kUnreadable,  // next_piece gave nothing
  kStopped,     // the sink said stop
  kDamaged,     // zlib refused the stream: `code` is its error code for zError()
};

struct StreamInflateResult {
  StreamInflateEnd end = StreamInflateEnd::kDone;
  int code = 0;
};

// `out` is a buffer of `out_size` bytes that the inflated pieces pass through.
StreamInflateResult InflateStream(std::int64_t length, char* out, std::size_t out_size,
                                  const StreamInflateIo& io);

}  // namespace velkor
