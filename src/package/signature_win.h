#pragma once
// Checks of the publisher's signatures and digests with the system's own cryptography (CNG,
// bcrypt.dll from the system folder, bound at run time): SHA-256 and ECDSA P-256. The texts these
// checks read are parsed by package/signature.h.
#include <windows.h>

#include <string>
#include <string_view>

#include "package/signature.h"

namespace velkor {

// SHA-256 of `data`. False when the system offers no SHA-256.
bool Sha256OfData(std::string_view data, Sha256Digest* digest);

// SHA-256 of the whole file behind `file`, read from its first byte through this very handle
// (the caller keeps it open, so the bytes checked are the bytes used). False on a read failure.
bool Sha256OfHandle(HANDLE file, Sha256Digest* digest);

// Whether `signature` is the publisher's ECDSA P-256 signature over the SHA-256 of `data`, in
// its low-S form (the high-S twin of a valid signature is refused).
bool VerifyP256Signature(const P256PublicKey& key, std::string_view data,
                         const P256Signature& signature);

// The whole check of a signed file: the key text as a package carries it, the file's exact bytes
// and the signature file's content. True only when all three are well-formed and the signature
// holds; otherwise `why` names the first thing that failed (for the trace).
bool VerifySignedData(const std::string& key_text, std::string_view data,
                      std::string_view signature_file, const char** why);

// The whole check of a signed file too large to hold in memory: the key text as a package
// carries it, the file read from its first byte through `file` (which the caller keeps open), and
// the signature file's content. `why` as above.
bool VerifySignedFile(const std::string& key_text, HANDLE file, std::string_view signature_file,
                      const char** why);

// Whether the file behind `file` has the digest `hash_text` ("sha256:..."); a text that is no
// digest never matches. `why` as above.
bool FileMatchesDigest(HANDLE file, const std::string& hash_text, const char** why);

}  // namespace velkor
