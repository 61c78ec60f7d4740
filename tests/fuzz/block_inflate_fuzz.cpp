// The two inflaters of compressed blocks against each other. Each input is taken as a block as it
// stands and, so that the fuzzer gets past the Adler-32 check, as raw deflate data wrapped into a
// zlib stream whose check matches what each inflater makes of it. Whenever zlib's streaming
// inflate (the one that names the damage) takes a block that fits the bound, libdeflate must take
// it too, and whenever both take a block they must make the same bytes of it, never more than the
// bound. One kind of difference is known and allowed:
// libdeflate also takes the distance and length codes the format reserves and the few incomplete
// codes zlib refuses, which only a block made that way on purpose, with a matching check, holds.
#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "package/adler32.h"
#include "package/block_inflate.h"

using namespace velkor;

namespace {

struct Outcome {
  bool ok = false;
  std::string bytes;
};

unsigned char* Room() {
  static std::unique_ptr<unsigned char[]> room(new unsigned char[kWholeBlockBound]);
  return room.get();
}

Outcome Whole(const std::string& block) {
  static WholeBlockInflater inflater;
  std::size_t size = 0;
  Outcome o;
  o.ok = inflater.Inflate(reinterpret_cast<const unsigned char*>(block.data()), block.size(),
                          Room(), kWholeBlockBound, &size);
  if (o.ok) o.bytes.assign(reinterpret_cast<const char*>(Room()), size);
  return o;
}

// Streams in pieces of 1000 bytes; gives up (as refused) past twice the bound, which is all the
// comparison needs.
Outcome Stream(const std::string& block) {
  std::size_t at = 0;
  Outcome o;
  StreamInflateIo io;
  io.next_piece = [&](std::int64_t remaining, std::size_t& got) {
    got = std::min<std::size_t>(std::size_t(remaining), 1000);
    const char* piece = block.data() + at;
    at += got;
    return piece;
  };
  io.sink = [&](const char* data, std::size_t size) {
    o.bytes.append(data, size);
    return o.bytes.size() <= 2 * kWholeBlockBound;
  };
  char out[4096];
  o.ok =
      InflateStream(std::int64_t(block.size()), out, sizeof out, io).end == StreamInflateEnd::kDone;
  if (!o.ok) o.bytes.clear();
  return o;
}

void Compare(const std::string& block) {
  const Outcome stream = Stream(block);
  const Outcome whole = Whole(block);
  const bool fits = block.size() <= kWholeBlockBound && stream.bytes.size() <= kWholeBlockBound;
  if (stream.ok && fits) VELKOR_FUZZ_CHECK(whole.ok);
  if (whole.ok) VELKOR_FUZZ_CHECK(whole.bytes.size() <= kWholeBlockBound);
  if (whole.ok && stream.ok) VELKOR_FUZZ_CHECK(whole.bytes == stream.bytes);
}

// `raw` as a zlib stream whose check is that of `content`.
std::string Wrapped(const std::uint8_t* raw, std::size_t size, const std::string& content) {
  const std::uint32_t check =
      Adler32(1, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  std::string z = "\x78\x9c";
  z.append(reinterpret_cast<const char*>(raw), size);
  for (int shift = 24; shift >= 0; shift -= 8) z += char(check >> shift);
  return z;
}

// What zlib makes of raw deflate data; empty when it refuses it.
std::string ZlibRaw(const std::uint8_t* raw, std::size_t size, bool& ok) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  ok = false;
  if (inflateInit2(&zs, -15) != Z_OK) return "";
  zs.next_in = const_cast<Bytef*>(raw);
  zs.avail_in = uInt(size);
  std::string out;
  char piece[4096];
  int ret = Z_OK;
  while (ret == Z_OK && out.size() <= kWholeBlockBound) {
    zs.next_out = reinterpret_cast<Bytef*>(piece);
    zs.avail_out = sizeof piece;
    ret = inflate(&zs, Z_NO_FLUSH);
    out.append(piece, sizeof piece - zs.avail_out);
  }
  inflateEnd(&zs);
  ok = ret == Z_STREAM_END;
  return out;
}

// What libdeflate makes of raw deflate data; empty when it refuses it.
std::string LibdeflateRaw(const std::uint8_t* raw, std::size_t size, bool& ok) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::size_t produced = 0;
  ok = libdeflate_deflate_decompress_ex(d, raw, size, Room(), kWholeBlockBound, nullptr,
                                        &produced) == LIBDEFLATE_SUCCESS;
  return ok ? std::string(reinterpret_cast<const char*>(Room()), produced) : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Compare(std::string(reinterpret_cast<const char*>(data), size));
  bool ok = false;
  const std::string by_zlib = ZlibRaw(data, size, ok);
  if (ok) Compare(Wrapped(data, size, by_zlib));
  const std::string by_libdeflate = LibdeflateRaw(data, size, ok);
  if (ok) Compare(Wrapped(data, size, by_libdeflate));
  return 0;
}
