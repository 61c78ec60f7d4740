/*
 * Makes a fresh P-256 key pair with CNG, keeps its public half as text and signs SHA-256 digests
 * with the private half. The public key text is filled in last, so it stays empty when any earlier
 * step fails, and ok() relies on that. Both CNG handles belong to the object until its destructor
 * releases them.
 */
#include "common/test_signer_win.h"

#include <bcrypt.h>

#include "package/signature.h"
#include "package/signature_win.h"

namespace velkor::test {

TestSigner::TestSigner() {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return;
  // Stored at once, so the destructor closes it even when a later step returns early.
  algorithm_ = alg;
  BCRYPT_KEY_HANDLE key = nullptr;
  if (BCryptGenerateKeyPair(alg, &key, 256, 0) != 0) return;
  key_ = key;
  if (BCryptFinalizeKeyPair(key, 0) != 0) return;
  struct {
    BCRYPT_ECCKEY_BLOB header;
    // CNG puts X and then Y directly behind the header, so these bytes are the whole public point.
    UCHAR point[kP256KeySize];
  } blob;
  ULONG got = 0;
  if (BCryptExportKey(key, nullptr, BCRYPT_ECCPUBLIC_BLOB, reinterpret_cast<PUCHAR>(&blob),
                      sizeof blob, &got, 0) != 0 ||
      got != sizeof blob)
    return;
  P256PublicKey point;
  for (size_t i = 0; i < kP256KeySize; ++i) point[i] = blob.point[i];
  public_key_text_ = PublicKeyText(point);
}

TestSigner::~TestSigner() {
  // The key goes before the provider it was made with.
  if (key_) BCryptDestroyKey(key_);
  if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
}

bool TestSigner::WritePublicKeyFile(const std::string& path) const {
  const std::string text = public_key_text_ + "\n";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

std::string TestSigner::SignatureFile(std::string_view data) const {
  if (!key_) return "";
  Sha256Digest digest;
  if (!Sha256OfData(data, &digest)) return "";
  P256Signature signature;
  ULONG got = 0;
  // ECDSA takes no padding information, hence the null pointer.
  if (BCryptSignHash(key_, nullptr, digest.data(), ULONG(digest.size()), signature.data(),
                     ULONG(signature.size()), &got, 0) != 0 ||
      got != signature.size())
    return "";
  return SignatureFileText(LowS(signature));
}

std::string TestSigner::DigestText(std::string_view data) {
  Sha256Digest digest;
  return Sha256OfData(data, &digest) ? Sha256Text(digest) : "";
}

}  // namespace velkor::test
