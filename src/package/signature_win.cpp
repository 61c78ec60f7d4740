/*
 * Hashes with SHA-256 and verifies ECDSA P-256 through entry points bound at run time. The checks
 * parse their texts first, then hash, then compare or verify, and the first failing step ends
 * them. Memory and file handles go through one hashing loop, each by its own reader callback. If
 * the library or one of its entries is missing, hashing and verifying return false, so no check
 * can pass.
 */
#include "package/signature_win.h"

#include <bcrypt.h>

#include <memory>

#include "win/system_library_win.h"

namespace velkor {

namespace {

// The few CNG entries we need, bound from bcrypt.dll in the system folder for one check. The
// stub must start on systems without CNG, so nothing is imported statically.
class Cng {
 public:
  Cng() : library_(LoadSystemLibrary("bcrypt.dll")) {
    if (library_ == nullptr) return;
    // One missing entry stops the binding and leaves ok_ false; the methods test ok_ before they
    // call through a pointer.
    ok_ = Bind(open_, "BCryptOpenAlgorithmProvider") &&
          Bind(close_, "BCryptCloseAlgorithmProvider") &&
          Bind(get_property_, "BCryptGetProperty") && Bind(create_hash_, "BCryptCreateHash") &&
          Bind(hash_data_, "BCryptHashData") && Bind(finish_hash_, "BCryptFinishHash") &&
          Bind(destroy_hash_, "BCryptDestroyHash") && Bind(import_key_, "BCryptImportKeyPair") &&
          Bind(destroy_key_, "BCryptDestroyKey") && Bind(verify_, "BCryptVerifySignature");
  }
  ~Cng() {
    if (library_ != nullptr) FreeLibrary(library_);
  }
  // A copy would free the same library handle a second time.
  Cng(const Cng&) = delete;
  Cng& operator=(const Cng&) = delete;

  // Feeds what `read` delivers (it fills a buffer and returns the byte count, 0 at the end, -1
  // on an error) through SHA-256.
  using Reader = long (*)(void* context, char* buffer, DWORD size);
  // The digest holds a result only when this returns true. The reader's context is used up by one
  // pass.
  bool Sha256(Reader read, void* context, Sha256Digest* digest) {
    if (!ok_) return false;
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (open_(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return false;
    bool done = false;
    // Older systems want the caller to provide the hash object's memory.
    DWORD object_size = 0;
    ULONG got = 0;
    BCRYPT_HASH_HANDLE hash = nullptr;
    constexpr DWORD kPiece = 1 << 16;
    // The size reported by the provider is bounded to below 1 MiB before memory is allocated for
    // it.
    if (get_property_(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_size),
                      sizeof object_size, &got, 0) == 0 &&
        object_size > 0 && object_size < (1u << 20)) {
      // One block holds the hash object and, behind it, the 64 KiB read buffer: with an object
      // size of 300, the buffer starts at byte 300. The block must outlive the hash, which is
      // destroyed before this scope ends.
      std::unique_ptr<char[]> memory(new char[object_size + kPiece]);
      char* const buffer = memory.get() + object_size;
      if (create_hash_(alg, &hash, reinterpret_cast<PUCHAR>(memory.get()), object_size, nullptr, 0,
                       0) == 0) {
        long n;
        while ((n = read(context, buffer, kPiece)) > 0 &&
               hash_data_(hash, reinterpret_cast<PUCHAR>(buffer), ULONG(n), 0) == 0) {
        }
        // Only n == 0 means that all input was hashed: a read error leaves -1, and a failed
        // hash_data_ leaves n positive. Without this test, the digest of a truncated input would
        // pass as complete.
        done = n == 0 && finish_hash_(hash, digest->data(), ULONG(digest->size()), 0) == 0;
        destroy_hash_(hash);
      }
    }
    close_(alg, 0);
    return done;
  }

  bool VerifyP256(const P256PublicKey& key, const Sha256Digest& digest,
                  const P256Signature& signature) {
    if (!ok_) return false;
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (open_(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return false;
    // The import expects the header with X and Y directly behind it. The header is two 32-bit
    // fields and the point is plain bytes, so there is no padding: 8 + 64 = 72 bytes.
    struct {
      BCRYPT_ECCKEY_BLOB header;
      UCHAR point[kP256KeySize];
    } blob;
    blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    // The length of one coordinate, 32, not of the whole point.
    blob.header.cbKey = kP256KeySize / 2;
    for (size_t i = 0; i < kP256KeySize; ++i) blob.point[i] = key[i];
    BCRYPT_KEY_HANDLE handle = nullptr;
    bool valid = false;
    if (import_key_(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle, reinterpret_cast<PUCHAR>(&blob),
                    sizeof blob, 0) == 0) {
      // ECDSA takes no padding information, hence the null. The signature is passed as raw r || s,
      // the form CNG uses, so no DER conversion is needed. The casts are there because the
      // prototype takes its inputs as non-const.
      valid = verify_(handle, nullptr, const_cast<PUCHAR>(digest.data()), ULONG(digest.size()),
                      const_cast<PUCHAR>(signature.data()), ULONG(signature.size()), 0) == 0;
      destroy_key_(handle);
    }
    close_(alg, 0);
    return valid;
  }

 private:
  template <typename Fn>
  bool Bind(Fn& fn, const char* name) {
    fn = BindEntry<Fn>(library_, name);
    return fn != nullptr;
  }

  HMODULE library_ = nullptr;
  bool ok_ = false;
  // decltype takes the exact function types from the header without evaluating the names, so no
  // static import arises from them.
  decltype(&BCryptOpenAlgorithmProvider) open_ = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) close_ = nullptr;
  decltype(&BCryptGetProperty) get_property_ = nullptr;
  decltype(&BCryptCreateHash) create_hash_ = nullptr;
  decltype(&BCryptHashData) hash_data_ = nullptr;
  decltype(&BCryptFinishHash) finish_hash_ = nullptr;
  decltype(&BCryptDestroyHash) destroy_hash_ = nullptr;
  decltype(&BCryptImportKeyPair) import_key_ = nullptr;
  decltype(&BCryptDestroyKey) destroy_key_ = nullptr;
  decltype(&BCryptVerifySignature) verify_ = nullptr;
};

// The part not yet hashed; ReadData shortens it from the front.
struct DataCursor {
  std::string_view data;
};

long ReadData(void* context, char* out, DWORD size) {
  std::string_view& data = static_cast<DataCursor*>(context)->data;
  // Never more than `size`, so the count fits a long. Once the data is used up this gives 0, which
  // ends the hashing loop.
  const size_t n = data.size() < size ? data.size() : size_t(size);
  for (size_t i = 0; i < n; ++i) out[i] = data[i];
  data.remove_prefix(n);
  return long(n);
}

// Here the context is the handle itself, not a pointer to it. At the end of a file ReadFile
// succeeds with 0 bytes, which matches the reader's end mark.
long ReadHandle(void* context, char* out, DWORD size) {
  DWORD got = 0;
  return ReadFile(static_cast<HANDLE>(context), out, size, &got, nullptr) ? long(got) : -1;
}

// Takes a loaded Cng so that hashing and verifying can share one load of the library.
bool Sha256OfData(Cng& cng, std::string_view data, Sha256Digest* digest) {
  DataCursor cursor{data};
  return cng.Sha256(ReadData, &cursor, digest);
}

}  // namespace

bool Sha256OfData(std::string_view data, Sha256Digest* digest) {
  Cng cng;
  return Sha256OfData(cng, data, digest);
}

bool Sha256OfHandle(HANDLE file, Sha256Digest* digest) {
  LARGE_INTEGER start{};
  // Rewinds first, since the caller may have read from the handle already. The file position is
  // moved and not restored.
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
         Cng().Sha256(ReadHandle, file, digest);
}

bool VerifyP256Signature(const P256PublicKey& key, std::string_view data,
                         const P256Signature& signature) {
  // Refused before the library is loaded or the data hashed.
  if (!IsLowS(signature)) return false;
  Sha256Digest digest;
  Cng cng;
  return Sha256OfData(cng, data, &digest) && cng.VerifyP256(key, digest, signature);
}

bool VerifySignedData(const std::string& key_text, std::string_view data,
                      std::string_view signature_file, const char** why) {
  P256PublicKey key;
  P256Signature signature;
  if (!ParsePublicKeyText(key_text, &key)) {
    *why = "the package's public key is not readable";
    return false;
  }
  if (!ParseSignatureFile(signature_file, &signature)) {
    *why = "the signature file is missing or not readable";
    return false;
  }
  // VerifyP256Signature tests this too; testing it here gives the case its own reason. `why` is
  // written only on failure.
  if (!IsLowS(signature)) {
    *why = "the signature is not in its low-S form";
    return false;
  }
  if (!VerifyP256Signature(key, data, signature)) {
    *why = "the signature does not match the file and the package's key";
    return false;
  }
  return true;
}

bool VerifySignedFile(const std::string& key_text, HANDLE file, std::string_view signature_file,
                      const char** why) {
  P256PublicKey key;
  P256Signature signature;
  Sha256Digest digest;
  // Both texts are parsed before the file is read, so a malformed one does not cost a pass over a
  // large file.
  if (!ParsePublicKeyText(key_text, &key)) {
    *why = "the package's public key is not readable";
    return false;
  }
  if (!ParseSignatureFile(signature_file, &signature)) {
    *why = "the signature file is missing or not readable";
    return false;
  }
  if (!Sha256OfHandle(file, &digest)) {
    *why = "the file's SHA-256 digest could not be computed";
    return false;
  }
  if (!Cng().VerifyP256(key, digest, signature)) {
    *why = "the signature does not match the file and the package's key";
    return false;
  }
  return true;
}

bool FileMatchesDigest(HANDLE file, const std::string& hash_text, const char** why) {
  Sha256Digest expected;
  Sha256Digest actual;
  if (!ParseSha256Text(hash_text, &expected)) {
    *why = "no readable SHA-256 digest for the file";
    return false;
  }
  if (!Sha256OfHandle(file, &actual)) {
    *why = "the file's SHA-256 digest could not be computed";
    return false;
  }
  // Bytes are compared, not texts, so a digest written in upper-case hex matches as well.
  if (!SameDigest(expected, actual)) {
    *why = "the file's SHA-256 digest differs from the published one";
    return false;
  }
  return true;
}

}  // namespace velkor
