// The stub's signature and digest checks against the system's CNG: signatures made by OpenSSL
// (the packer's library; a fixed fixture) and by a key generated now; one flipped bit anywhere
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "common/test_env_win.h"
#include "common/test_signer_win.h"
#include "package/signature.h"
#include "package/signature_win.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

// Made once with `openssl ecparam -name prime256v1 -genkey` and `openssl dgst -sha256 -sign`,
// the DER signature rewritten as r || s: the form velkor-pack writes.
constexpr char kOpenSslKey[] =
    "ecdsa-p256:2dfc4a4cfa558a5930462841355411ceeeb8df17d7c2f0795e98ad7c9a12392e"
    "02a274769d10335297dd755811d2f7bb65d8e95da4ceda216a44f8d0980ed06f";
constexpr char kOpenSslData[] = "velkor signature fixture\r\n";
// OpenSSL signed with the high S; the low-S twin (s replaced by n - s) is the form accepted.
constexpr char kOpenSslSignature[] =
    "ecdsa-p256-sha256:bf9f08135293ce067619ef182d6b49c24bba1ad50713429bc474da55e79e90aa"
    "3a98dbd83094d7cd55b5369456d1c78fe7902c73d0e9a1ed1b97131cbd7e23f2\r\n";
constexpr char kOpenSslHighSSignature[] =
    "ecdsa-p256-sha256:bf9f08135293ce067619ef182d6b49c24bba1ad50713429bc474da55e79e90aa"
    "c5672426cf6b2833aa4ac96ba92e386fd556ce39d62dfc97d822b7a63ee5015f\r\n";

// Flips one bit of the hex digit at `pos` of a text (the digit stays a hex digit).
std::string FlipHexDigit(std::string text, size_t pos) {
  const char c = text[pos];
  text[pos] = c == '0' ? '1' : c == '1' ? '0' : c == 'a' ? 'b' : c == 'b' ? 'a' : char(c ^ 1);
  return text;
}

std::string FlipBit(std::string text, size_t pos) {
  text[pos] = char(text[pos] ^ 0x01);
  return text;
}

TEST(SignatureWin, OpenSslSignatureVerifiesAndEveryFlippedBitIsRefused) {
  const char* why = "";
  EXPECT_TRUE(VerifySignedData(kOpenSslKey, kOpenSslData, kOpenSslSignature, &why)) << why;

  const std::string key = kOpenSslKey, data = kOpenSslData, sig = kOpenSslSignature;
  const size_t key_hex = kPublicKeyPrefix.size(), sig_hex = kSignaturePrefix.size();
  struct Case {
    const char* what;
    std::string key, data, sig;
  } cases[] = {
      {"data, first byte", key, FlipBit(data, 0), sig},
      {"data, last byte", key, FlipBit(data, data.size() - 1), sig},
      {"data, one byte more", key, data + " ", sig},
      {"signature, r", key, data, FlipHexDigit(sig, sig_hex)},
      {"signature, s", key, data, FlipHexDigit(sig, sig_hex + 127)},
      {"key, X", FlipHexDigit(key, key_hex + 3), data, sig},
      {"key, Y", FlipHexDigit(key, key_hex + 127), data, sig},
      {"signature missing", key, data, ""},
      {"signature truncated", key, data, sig.substr(0, sig.size() - 4)},
      {"no key", "", data, sig},
      {"the high-S twin of the valid signature", key, data, kOpenSslHighSSignature},
  };
  for (const Case& c : cases) {
    const char* reason = "";
    EXPECT_FALSE(VerifySignedData(c.key, c.data, c.sig, &reason)) << c.what;
    EXPECT_STRNE(reason, "") << c.what;
  }
}

TEST(SignatureWin, KeyMadeAtTestTimeSignsWhatTheVerifierAcceptsAndNoOtherKeyDoes) {
  test::TestSigner publisher, stranger;
  ASSERT_TRUE(publisher.ok() && stranger.ok());
  const std::string data = "[NewSetup]\r\nVersionNew=2\r\nSerial=7\r\n";
  const std::string sig = publisher.SignatureFile(data);
  ASSERT_FALSE(sig.empty());
  const char* why = "";
  EXPECT_TRUE(VerifySignedData(publisher.public_key_text(), data, sig, &why)) << why;
  EXPECT_FALSE(VerifySignedData(stranger.public_key_text(), data, sig, &why));
  EXPECT_FALSE(
      VerifySignedData(publisher.public_key_text(), data, stranger.SignatureFile(data), &why));
  for (size_t pos : {size_t(0), data.size() / 2, data.size() - 1})
    EXPECT_FALSE(VerifySignedData(publisher.public_key_text(), FlipBit(data, pos), sig, &why))
        << pos;
}

TEST(SignatureWin, Sha256MatchesKnownDigestsInMemoryAndThroughAFileHandle) {
  Sha256Digest d;
  ASSERT_TRUE(Sha256OfData("abc", &d));
  EXPECT_EQ(Sha256Text(d),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_TRUE(Sha256OfData("", &d));
  EXPECT_EQ(Sha256Text(d),
            "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // Larger than one read piece, so the handle is read in several turns.
  test::ScratchDir dir("signature_win");
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + (i >> 9));
  ASSERT_TRUE(test::WriteWholeFile(dir.File("big.bin"), big));
  ScopedHandle file(CreateFileA(dir.File("big.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.valid());
  // The handle's position does not matter: the digest covers the file from its first byte.
  char skip[10];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file.get(), skip, sizeof skip, &got, nullptr));
  const std::string digest_text = test::TestSigner::DigestText(big);
  const char* why = "";
  EXPECT_TRUE(FileMatchesDigest(file.get(), digest_text, &why)) << why;
  EXPECT_FALSE(FileMatchesDigest(file.get(), FlipHexDigit(digest_text, 20), &why));
  EXPECT_FALSE(FileMatchesDigest(file.get(), "", &why));
  EXPECT_FALSE(FileMatchesDigest(file.get(), "sha1:" + digest_text.substr(7), &why));
}

}  // namespace
}  // namespace velkor
