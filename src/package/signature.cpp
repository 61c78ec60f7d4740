/*
 * Decodes the scheme's prefixed hex texts and serials, and brings signatures into low-S form by
 * arithmetic on 32-byte big-endian numbers. The three text parsers share one strict routine and
 * differ only in prefix and length; the signature parser also trims blanks first.
 */
#include "package/signature.h"

namespace velkor {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParsePrefixedHex(std::string_view text, std::string_view prefix, unsigned char* out,
                      std::size_t n) {
  // The exact length is tested first, which keeps all indexing below in range: a SHA-256 text must
  // have 7 + 64 = 71 characters.
  if (text.size() != prefix.size() + 2 * n || text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The order n of the P-256 group, big-endian, and n / 2 rounded down.
constexpr unsigned char kOrder[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
constexpr unsigned char kHalfOrder[32] = {
    0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xDE, 0x73, 0x7D, 0x56, 0xD3, 0x8B, 0xCF, 0x42, 0x79, 0xDC, 0xE5, 0x61, 0x7E, 0x31, 0x92, 0xA8};

// s, the second half of a signature, compared with a 32-byte big-endian number.
int CompareS(const P256Signature& signature, const unsigned char (&value)[32]) {
  for (std::size_t i = 0; i < 32; ++i) {
    // Big-endian order means the first differing byte decides.
    const unsigned char b = signature[32 + i];
    if (b != value[i]) return b < value[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool ParsePublicKeyText(std::string_view text, P256PublicKey* out) {
  return ParsePrefixedHex(text, kPublicKeyPrefix, out->data(), out->size());
}

bool ParseSha256Text(std::string_view text, Sha256Digest* out) {
  return ParsePrefixedHex(text, kSha256Prefix, out->data(), out->size());
}

bool ParseSignatureFile(std::string_view data, P256Signature* out) {
  // Tested before trimming, so surrounding blanks count towards the limit.
  if (data.size() > kMaxSignatureFileSize) return false;
  while (!data.empty() && IsBlank(data.front())) data.remove_prefix(1);
  while (!data.empty() && IsBlank(data.back())) data.remove_suffix(1);
  return ParsePrefixedHex(data, kSignaturePrefix, out->data(), out->size());
}

// Equality counts as low. Since n is odd, s and n - s are never equal, and exactly one of the two
// is at most n / 2 rounded down.
bool IsLowS(const P256Signature& signature) { return CompareS(signature, kHalfOrder) <= 0; }

P256Signature LowS(const P256Signature& signature) {
  // An s of n or more would make the subtraction below go negative; it is returned as it is and
  // still fails IsLowS.
  if (IsLowS(signature) || CompareS(signature, kOrder) >= 0) return signature;
  P256Signature low = signature;
  int borrow = 0;
  for (std::size_t i = 32; i-- > 0;) {
    // Computes n - s from the last byte up. If s ends in 0x60, 0x51 - 0x60 gives -15, so 241 is
    // stored and 1 is borrowed from the next byte.
    const int d = int(kOrder[i]) - int(signature[32 + i]) - borrow;
    borrow = d < 0 ? 1 : 0;
    low[32 + i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
  }
  return low;
}

bool SameDigest(const Sha256Digest& a, const Sha256Digest& b) {
  unsigned char diff = 0;
  // Gathers the differences of all bytes instead of stopping at the first, so the time taken does
  // not tell where the digests part.
  for (std::size_t i = 0; i < kSha256Size; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool ParseSerial(std::string_view text, std::int64_t* out) {
  // Eighteen digits stay below 2^63, so the sum cannot overflow. Leading zeros count towards the
  // limit.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *out = value;
  return true;
}

}  // namespace velkor
