#include "package/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velkor {
namespace {

// Both forms must give zlib's own result for every length, start value and alignment: around
// the 32-byte blocks, around the runs after which the sums are reduced (5552 bytes), on bytes
// that make the sums as large as they get, and continued from a check with large halves.
TEST(Adler32, GivesZlibsResult) {
  std::vector<unsigned char> noise(70000 + 64);
  std::uint32_t x = 99;
  for (auto& c : noise) c = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
  std::vector<unsigned char> ones(noise.size(), 0xFF);

  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 100; ++n) sizes.push_back(n);
  for (std::size_t n : {5520u, 5535u, 5536u, 5537u, 5551u, 5552u, 5553u, 11072u, 11104u, 16705u,
                        65536u, 70000u})
    sizes.push_back(n);
  const std::uint32_t starts[] = {1u, 0u, 0xFFF0FFF0u, 0x1234ABCDu, (65520u << 16) | 65520u};

  for (const auto* data : {&noise, &ones}) {
    for (std::size_t size : sizes) {
      for (std::size_t offset : {0u, 1u, 7u, 16u, 31u}) {
        for (std::uint32_t start : starts) {
          const unsigned char* p = data->data() + offset;
          const auto want = std::uint32_t(adler32(start, p, uInt(size)));
          ASSERT_EQ(Adler32(start, p, size), want)
              << "size " << size << " offset " << offset << " start " << start;
          ASSERT_EQ(Adler32Plain(start, p, size), want)
              << "size " << size << " offset " << offset << " start " << start;
        }
      }
    }
  }
}

// Checking a stream in pieces gives the check of the whole, as inflate feeds it.
TEST(Adler32, PiecesContinueTheCheck) {
  std::vector<unsigned char> data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + i / 97);
  const auto whole = std::uint32_t(adler32(1, data.data(), uInt(data.size())));
  for (std::size_t piece : {1u, 33u, 4096u, 65537u}) {
    std::uint32_t check = 1;
    for (std::size_t at = 0; at < data.size(); at += piece)
      check = Adler32(check, data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(check, whole) << piece;
  }
}

}  // namespace
}  // namespace velkor
