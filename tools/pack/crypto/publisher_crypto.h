#pragma once
// The publisher's side of update signing, on OpenSSL: key pairs, SHA-256 of files and ECDSA
// P-256 signatures in the forms the stub reads (package/signature.h). Linked into the native
// velkor-pack only; the stub verifies with the system's own cryptography.
#include <filesystem>
#include <string>
#include <string_view>

#include "package/signature.h"
#include "package/signed_info.h"

namespace velkor::pack {

// Writes `base` + ".key" (the private key, PEM, readable by its owner only) and `base` + ".pub"
// (the public key as a package carries it, one line). Refuses to replace either file. "" on
// success, else one line for the user.
std::string GenerateKeyPair(const std::filesystem::path& base, std::string* public_key_text);

// The public key text of a private key file; "" on success, else one line for the user.
std::string PublicKeyTextOfPrivateKey(const std::filesystem::path& key_file, std::string* key_text);

// Signs `data` (SHA-256, ECDSA P-256, the low-S form) with the private key in `key_file`, which
// must be readable by its owner only.
std::string SignData(const std::filesystem::path& key_file, std::string_view data,
                     velkor::P256Signature* signature);

// Whether `signature_file` holds a valid signature over `data` by the key `key_text` (as a
// package carries it), checked as the stub checks it: low-S only. "" when it does, else why not.
std::string VerifySignedText(const std::string& key_text, std::string_view data,
                             std::string_view signature_file);

// SHA-256 of a whole file.
std::string Sha256OfFile(const std::filesystem::path& file, velkor::Sha256Digest* digest);

}  // namespace velkor::pack

namespace velkor::pack {

// What `velkor-pack publish --sign-key KEY` adds to a written update-information file.
struct InfoSigning {
  std::filesystem::path key_file;      // the private key
  std::filesystem::path setup_file;    // the update's setup file ("" for an announcement only)
  std::filesystem::path inform_file;   // the inform file ("" for none)
  std::filesystem::path new_key_file;  // a key rotation: the public key the setup file carries
  long long serial = -1;               // -1: the current time in seconds since 1970
  // A package of the product the file is for, when no setup file is given (an announcement): its
  // information file name and package token bind the file to that product and channel.
  std::filesystem::path product_package;
  long long expires_after = velkor::kDefaultExpiresSeconds;  // seconds from now until Expires
};

// Whether the update's setup file may be signed for with `signing`'s key: it must carry that
// very key (an agent with a key installs no package without one), or, with a rotation, the new
// key. "" when it may (*new_key_text then holds the new key's text, or ""), else one line.
std::string CheckUpdateKeys(const InfoSigning& signing, std::string* new_key_text);

// The signed form of an update-information file's bytes `before`: Serial, SHA256OfUpdateFile,
// SHA256OfInformFile and NewPublicKey set, and the signature over the result. "" on success,
// else one line for the user.
std::string SignUpdateInfoText(const std::string& before, const InfoSigning& signing,
                               std::string* text, velkor::P256Signature* signature);

}  // namespace velkor::pack
