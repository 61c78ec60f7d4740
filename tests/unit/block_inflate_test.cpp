// Every compressed block goes through one of two inflaters: libdeflate for whole blocks within
// the bound, zlib's streaming inflate for the rest and for every block the fast one refuses. Both
// must agree on every block: the same bytes when it inflates, a refusal when it does not.
#include "package/block_inflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace velkor {
namespace {

// Content that compresses like real files: runs of words with random bytes between them.
std::string Content(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"setup ", "folder ", "file ", "velkor ", "\r\n", "0000"};
  std::string out;
  out.reserve(size);
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    if ((x >> 28) < 10)
      out += kWords[(x >> 16) % 6];
    else
      out += char(x >> 8);
  }
  out.resize(size);
  return out;
}

std::string ZlibStream(const std::string& data, int level) {
  uLongf len = compressBound(uLong(data.size()));
  std::string out(len, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                      reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), level),
            Z_OK);
  out.resize(len);
  return out;
}

// The host's packer compresses with libdeflate (up to level 12); the Windows builds carry only
// its decompressor, and their packer uses zlib.
#ifndef _WIN32
std::string LibdeflateStream(const std::string& data, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::string out(libdeflate_zlib_compress_bound(c, data.size()), '\0');
  out.resize(libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}
#endif

struct Inflated {
  bool ok = false;
  std::string bytes;
  int code = 0;  // zlib's error code when the streaming inflater refused the block
};

Inflated ThroughWhole(const std::string& block) {
  WholeBlockInflater inflater;
  std::vector<unsigned char> out(kWholeBlockBound);
  std::size_t size = 0;
  Inflated r;
  r.ok = inflater.Inflate(reinterpret_cast<const unsigned char*>(block.data()), block.size(),
                          out.data(), out.size(), &size);
  if (r.ok) r.bytes.assign(reinterpret_cast<const char*>(out.data()), size);
  return r;
}

// Fed in pieces of odd sizes through a small output buffer, so that every boundary is crossed.
Inflated ThroughStream(const std::string& block) {
  std::size_t at = 0;
  Inflated r;
  StreamInflateIo io;
  io.next_piece = [&](std::int64_t remaining, std::size_t& got) {
    got = std::min<std::size_t>(std::size_t(remaining), 4093);
    const char* piece = block.data() + at;
    at += got;
    return piece;
  };
  io.sink = [&](const char* data, std::size_t size) {
    r.bytes.append(data, size);
    return true;
  };
  char out[1021];
  const StreamInflateResult result = InflateStream(std::int64_t(block.size()), out, sizeof out, io);
  r.ok = result.end == StreamInflateEnd::kDone;
  r.code = result.code;
  if (!r.ok) r.bytes.clear();
  return r;
}

TEST(BlockInflate, BothInflatersAgreeOnEveryBlock) {
  const std::string small = Content(70000, 1);
  const std::string z = ZlibStream(small, 6);
  std::string corrupt = z;
  corrupt[z.size() / 2] ^= 0x55;
  corrupt[z.size() / 2 + 1] ^= 0x55;
  std::string bad_check = z;
  bad_check.back() ^= 1;
  std::string dictionary = z;  // asks for a preset dictionary, which blocks never have
  dictionary[1] = char(0x20 | (31 - ((std::uint8_t(dictionary[0]) * 256 + 0x20) % 31)));
  std::string bad_header = z;
  bad_header[0] = 0x79;  // not deflate
  const std::string bound = Content(kWholeBlockBound, 2);
  const std::string over = Content(3 * kWholeBlockBound, 3);

  struct Case {
    const char* label;
    std::string block;
    std::string content;  // when it inflates
    bool inflates;
    int code;  // zlib's verdict when it does not
  } cases[] = {
      {"compressed", z, small, true, Z_OK},
      {"stored within the stream", ZlibStream(small, 0), small, true, Z_OK},
      {"empty content", ZlibStream("", 6), "", true, Z_OK},
      {"one byte under the bound", ZlibStream(bound.substr(1), 6), bound.substr(1), true, Z_OK},
      {"at the bound", ZlibStream(bound, 6), bound, true, Z_OK},
      {"one byte over the bound", ZlibStream(bound + "x", 6), bound + "x", true, Z_OK},
      {"far over the bound", ZlibStream(over, 6), over, true, Z_OK},
      {"stored, input over the bound", ZlibStream(bound, 0), bound, true, Z_OK},
      {"another builder's fastest level", ZlibStream(small, 1), small, true, Z_OK},
      {"another builder's best level", ZlibStream(small, 9), small, true, Z_OK},
#ifndef _WIN32
      {"our packer's best level", LibdeflateStream(small, 12), small, true, Z_OK},
#endif
      {"bytes after the stream", z + "trailing", small, true, Z_OK},
      {"cut in half", z.substr(0, z.size() / 2), "", false, Z_BUF_ERROR},
      {"cut inside the check", z.substr(0, z.size() - 2), "", false, Z_BUF_ERROR},
      {"only a header", z.substr(0, 2), "", false, Z_BUF_ERROR},
      {"corrupted deflate data", corrupt, "", false, Z_DATA_ERROR},
      {"bad checksum", bad_check, "", false, Z_DATA_ERROR},
      {"preset dictionary", dictionary, "", false, Z_DATA_ERROR},
      {"not deflate", bad_header, "", false, Z_DATA_ERROR},
      {"not zlib at all", "plain text, not compressed", "", false, Z_DATA_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Inflated stream = ThroughStream(c.block);
    const Inflated whole = ThroughWhole(c.block);
    ASSERT_EQ(stream.ok, c.inflates) << stream.code;
    if (c.inflates) {
      EXPECT_TRUE(stream.bytes == c.content);
    } else {
      EXPECT_EQ(stream.code, c.code);
    }
    // The fast inflater takes every sound block that fits the bound, in and out, and nothing else.
    const bool fits = c.content.size() <= kWholeBlockBound && c.block.size() <= kWholeBlockBound;
    EXPECT_EQ(whole.ok, c.inflates && fits);
    if (whole.ok) {
      EXPECT_TRUE(whole.bytes == stream.bytes);
    }
  }
}

// A block must not inflate into more room than it is given, nor past its own room.
TEST(BlockInflate, WholeInflaterStaysInItsRoom) {
  const std::string content = Content(5000, 4);
  const std::string z = ZlibStream(content, 6);
  WholeBlockInflater inflater;
  std::vector<unsigned char> out(content.size() + 16, 0xA5);
  std::size_t size = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(z.data());
  EXPECT_FALSE(inflater.Inflate(in, z.size(), out.data(), content.size() - 1, &size));
  EXPECT_EQ(out[content.size() - 1], 0xA5);
  std::size_t used = 0;
  ASSERT_TRUE(inflater.Inflate(in, z.size(), out.data(), content.size(), &size, &used));
  EXPECT_EQ(size, content.size());
  EXPECT_EQ(used, z.size());
  EXPECT_EQ(out[content.size()], 0xA5);
}

}  // namespace
}  // namespace velkor
