#pragma once
// A publisher for tests: an ECDSA P-256 key pair made at test time with the system's CNG, and
// signature files over whatever a test writes. The stub only verifies; signing lives here (and in
// the native velkor-pack, on OpenSSL).
#include <windows.h>

#include <string>
#include <string_view>

namespace velkor::test {

class TestSigner {
 public:
  TestSigner();  // generates a fresh key pair; ok() says whether that worked
  ~TestSigner();
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;

  bool ok() const { return !public_key_text_.empty(); }
  // "ecdsa-p256:<hex>", as a package carries it.
  const std::string& public_key_text() const { return public_key_text_; }
  // A public key file as `velkor-pack keygen` writes it, at `path`.
  bool WritePublicKeyFile(const std::string& path) const;
  // The content of a signature file over `data` ("" on failure).
  std::string SignatureFile(std::string_view data) const;
  // "sha256:<hex>" of `data`.
  static std::string DigestText(std::string_view data);

 private:
  void* algorithm_ = nullptr;
  void* key_ = nullptr;
  std::string public_key_text_;
};

}  // namespace velkor::test
