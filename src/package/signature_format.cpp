#include "package/signature.h"

// The writing side of the texts: used by the packer and the tests, never by the stub (kept apart
// from the parsers so the stub's image does not carry them).
namespace velkor {

namespace {

template <std::size_t N>
std::string PrefixedHex(std::string_view prefix, const std::array<unsigned char, N>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(prefix);
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace

std::string PublicKeyText(const P256PublicKey& key) { return PrefixedHex(kPublicKeyPrefix, key); }

std::string Sha256Text(const Sha256Digest& digest) { return PrefixedHex(kSha256Prefix, digest); }

std::string SignatureFileText(const P256Signature& signature) {
  return PrefixedHex(kSignaturePrefix, signature) + "\r\n";
}

std::string BuildSecurityInfo(const std::string& key_text, const std::string& setup_hash_text) {
  return "|" + key_text + "|" + setup_hash_text + "|";
}

}  // namespace velkor
