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

}  // namespace

bool ParsePublicKeyText(std::string_view text, P256PublicKey* out) {
  return ParsePrefixedHex(text, kPublicKeyPrefix, out->data(), out->size());
}

bool ParseSha256Text(std::string_view text, Sha256Digest* out) {
  return ParsePrefixedHex(text, kSha256Prefix, out->data(), out->size());
}

bool ParseSignatureFile(std::string_view data, P256Signature* out) {
  if (data.size() > kMaxSignatureFileSize) return false;
  while (!data.empty() && IsBlank(data.front())) data.remove_prefix(1);
  while (!data.empty() && IsBlank(data.back())) data.remove_suffix(1);
  return ParsePrefixedHex(data, kSignaturePrefix, out->data(), out->size());
}

bool SameDigest(const Sha256Digest& a, const Sha256Digest& b) {
  unsigned char diff = 0;
  for (std::size_t i = 0; i < kSha256Size; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool ParseSerial(std::string_view text, std::int64_t* out) {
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
