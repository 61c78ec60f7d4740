/*
 * Wraps two decompression libraries for zlib streams: one call on whole buffers whose failures all
 * collapse to false, and a loop that pulls input through one callback and pushes output through
 * another. The loop reuses a single output buffer, so a sink must be done with a piece when it
 * returns. The two paths share no state, so a block refused by the first can be started over with
 * the second.
 */
#include "package/block_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

namespace velkor {

WholeBlockInflater::WholeBlockInflater() : d_(libdeflate_alloc_decompressor()) {}

WholeBlockInflater::~WholeBlockInflater() {
  if (d_) libdeflate_free_decompressor(d_);
}

bool WholeBlockInflater::Inflate(const unsigned char* in, std::size_t in_size, unsigned char* out,
                                 std::size_t out_room, std::size_t* out_size,
                                 std::size_t* in_used) {
  *out_size = 0;
  if (!d_ || in_size > kWholeBlockBound || out_room > kWholeBlockBound) return false;
  std::size_t used = 0;
  std::size_t produced = 0;
  // Passing &produced lets output shorter than out_room count as success; with null there
  // libdeflate demands that the room be filled exactly.
  if (libdeflate_zlib_decompress_ex(d_, in, in_size, out, out_room, &used, &produced) !=
      LIBDEFLATE_SUCCESS)
    return false;
  *out_size = produced;
  if (in_used) *in_used = used;
  return true;
}

StreamInflateResult InflateStream(std::int64_t length, char* out, std::size_t out_size,
                                  const StreamInflateIo& io) {
  StreamInflateResult result;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) {
    result.end = StreamInflateEnd::kDamaged;
    result.code = Z_MEM_ERROR;
    return result;
  }
  // Set up only after inflateInit succeeded, so each return below frees zlib's state and a failed
  // init never reaches inflateEnd.
  struct EndInflate {
    z_stream* zs;
    ~EndInflate() { inflateEnd(zs); }
  } end_inflate{&zs};

  std::int64_t remaining = length;
  int ret = Z_OK;
  for (;;) {
    // A new piece is fetched only when zlib has used up the last one, so a piece must stay valid
    // over several passes, until the next next_piece call.
    if (zs.avail_in == 0 && remaining > 0) {
      std::size_t got = 0;
      const char* piece = io.next_piece(remaining, got);
      if (!piece || got == 0) {
        result.end = StreamInflateEnd::kUnreadable;
        return result;
      }
      remaining -= std::int64_t(got);
      // inflate only reads its input, whatever the type says.
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece));
      zs.avail_in = uInt(got);
    }
    // Recorded before inflate runs, because that call may itself take the last input and still
    // hold output for later passes.
    const bool input_exhausted = zs.avail_in == 0 && remaining == 0;
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = uInt(out_size);
    ret = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = out_size - zs.avail_out;
    // Output is handed over before ret is examined, so the bytes that arrive together with
    // Z_STREAM_END are not lost. A sink may therefore have taken data from a block that later ends
    // as kDamaged.
    if (produced > 0 && !io.sink(out, produced)) {
      result.end = StreamInflateEnd::kStopped;
      return result;
    }
    if (ret == Z_STREAM_END) return result;
    // No progress with all input consumed: the stream was cut short.
    if (ret == Z_BUF_ERROR && input_exhausted && produced == 0) break;
    if (ret != Z_OK && ret != Z_BUF_ERROR) break;
  }
  result.end = StreamInflateEnd::kDamaged;
  // Z_NEED_DICT is a positive status, not an error code, and no dictionary is supplied here, so it
  // is reported as bad data.
  result.code = ret == Z_NEED_DICT ? Z_DATA_ERROR : ret;
  return result;
}

}  // namespace velkor
