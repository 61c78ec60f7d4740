#include "package/adler32.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#define VELKOR_ADLER32_SSE2 1
#endif

namespace velkor {
namespace {

constexpr std::uint32_t kBase = 65521;  // the largest prime below 2^16
// The most bytes after which the plain sums still fit 32 bits before they are reduced again.
constexpr std::size_t kMaxRun = 5552;

#if VELKOR_ADLER32_SSE2
// Every x86-64 processor has these instructions; a 32-bit x86 one may not.
bool HasSse2() {
#if defined(__x86_64__)
  return true;
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
#endif
}

// Blocks of 32 bytes: within a run of n bytes (n a multiple of 32) started with sums s1 and
// s2, the scalar steps (s1 += byte, s2 += s1) add up to
//   s1 += sum of all bytes
//   s2 += n * s1 + 32 * (sum over blocks of the bytes before that block) + sum over blocks of
//         (32 - k) * byte k of the block.
// The byte sums come from the sum-of-differences instruction against zero, the weighted sums
// from multiply-and-add of 16-bit lanes. Runs are short enough for no lane to overflow.
__attribute__((target("sse2"))) void AddBlocks(std::uint32_t& s1, std::uint32_t& s2,
                                               const unsigned char*& data, std::size_t& size) {
  constexpr std::size_t kRun = kMaxRun / 32 * 32;
  const __m128i zero = _mm_setzero_si128();
  const __m128i w1 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i w2 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i w3 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i w4 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (size >= 32) {
    const std::size_t n = size < kRun ? size / 32 * 32 : kRun;
    size -= n;
    __m128i sums = zero;    // byte sums so far in this run
    __m128i before = zero;  // sum over blocks of `sums` before each block
    __m128i weighted = zero;
    for (std::size_t blocks = n / 32; blocks > 0; --blocks, data += 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
      before = _mm_add_epi32(before, sums);
      sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), w1));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(a, zero), w2));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), w3));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), w4));
    }
    alignas(16) std::uint32_t lanes[3][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), before);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
    std::uint64_t add1 = 0, add2 = 0;
    for (int i = 0; i < 4; ++i) {
      add1 += lanes[0][i];
      add2 += 32 * std::uint64_t(lanes[1][i]) + lanes[2][i];
    }
    s2 = std::uint32_t((s2 + std::uint64_t(n) * s1 + add2) % kBase);
    s1 = std::uint32_t((s1 + add1) % kBase);
  }
}
#endif

void AddBytes(std::uint32_t& s1, std::uint32_t& s2, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    std::size_t n = size < kMaxRun ? size : kMaxRun;
    size -= n;
    for (; n > 0; --n) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
  }
}

}  // namespace

std::uint32_t Adler32Plain(std::uint32_t adler, const unsigned char* data, std::size_t size) {
  std::uint32_t s1 = (adler & 0xFFFF) % kBase, s2 = (adler >> 16) % kBase;
  AddBytes(s1, s2, data, size);
  return (s2 << 16) | s1;
}

std::uint32_t Adler32(std::uint32_t adler, const unsigned char* data, std::size_t size) {
#if VELKOR_ADLER32_SSE2
  static const bool sse2 = HasSse2();
  if (sse2) {
    std::uint32_t s1 = (adler & 0xFFFF) % kBase, s2 = (adler >> 16) % kBase;
    AddBlocks(s1, s2, data, size);
    AddBytes(s1, s2, data, size);
    return (s2 << 16) | s1;
  }
#endif
  return Adler32Plain(adler, data, size);
}

}  // namespace velkor
