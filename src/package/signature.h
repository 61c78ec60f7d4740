#pragma once
// The texts of the publisher signature scheme: the public key that a package carries in its
// fourth descriptor string, the SHA-256 digests written for setup, update and inform files, and
// the detached signature file published beside an update-information file. Parsing only; the
// stub verifies through the system's cryptography (package/signature_win.h), the packer signs
// with its own library. Every parser takes hostile input: bounded, exact, never throws.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

inline constexpr std::size_t kSha256Size = 32;
inline constexpr std::size_t kP256KeySize = 64;        // the point X || Y, big-endian
inline constexpr std::size_t kP256SignatureSize = 64;  // r || s, big-endian

using Sha256Digest = std::array<unsigned char, kSha256Size>;
using P256PublicKey = std::array<unsigned char, kP256KeySize>;
using P256Signature = std::array<unsigned char, kP256SignatureSize>;

// Text prefixes; what follows is lower-case hex (upper case is read too).
inline constexpr std::string_view kPublicKeyPrefix = "ecdsa-p256:";
inline constexpr std::string_view kSignaturePrefix = "ecdsa-p256-sha256:";
inline constexpr std::string_view kSha256Prefix = "sha256:";

// A signature file is one line; anything larger is refused before it is looked at.
inline constexpr std::size_t kMaxSignatureFileSize = 1024;

// Name of the signature file of an update-information file.
inline constexpr std::string_view kSignatureFileSuffix = ".sig";

// Descriptor string 4's largest length: a key and a digest take some 200 bytes, later items get
// room, and a reader never allocates more. A longer string makes the descriptor unreadable.
inline constexpr std::size_t kMaxSecurityInfoSize = 4096;

// Items of descriptor string 4 (a bar list).
inline constexpr int kSecurityItemPublisherKey = 0;
inline constexpr int kSecurityItemSetupHash = 1;
// The product version of the package (a decimal, the manifest's Version=), read by velkor-pack
// only: the stub and the agent take their versions from elsewhere.
inline constexpr int kSecurityItemProductVersion = 2;
// The ANSI code page the package's names are stored in (a decimal), read by velkor-pack only:
// the stub writes names through the system's code page. Absent: 1252.
inline constexpr int kSecurityItemCodePage = 3;

// Exactly `prefix` followed by 2 * N hex digits, nothing else. False leaves *out unspecified.
bool ParsePublicKeyText(std::string_view text, P256PublicKey* out);
bool ParseSha256Text(std::string_view text, Sha256Digest* out);
// The signature line; surrounding blanks, tabs, CR and LF are allowed, nothing else. A file
// larger than kMaxSignatureFileSize is refused.
bool ParseSignatureFile(std::string_view data, P256Signature* out);

std::string PublicKeyText(const P256PublicKey& key);
std::string Sha256Text(const Sha256Digest& digest);
// The whole signature file: the line and a CR LF.
std::string SignatureFileText(const P256Signature& signature);

// Descriptor string 4: "|" key text "|" setup hash text "|" (either may be empty).
std::string BuildSecurityInfo(const std::string& key_text, const std::string& setup_hash_text);

// Every ECDSA signature (r, s) has a twin (r, n - s) that verifies as well. Only the one with
// the lower s is accepted ("low S"), so a signature file has exactly one valid form.
bool IsLowS(const P256Signature& signature);
// The low-S form of a signature (itself when it already is).
P256Signature LowS(const P256Signature& signature);

// Constant-time comparison of two digests.
bool SameDigest(const Sha256Digest& a, const Sha256Digest& b);

// A whole-number key of a signed update-information file (Serial); false when absent or not a
// plain non-negative decimal that fits in 63 bits.
bool ParseSerial(std::string_view text, std::int64_t* out);

}  // namespace velkor
