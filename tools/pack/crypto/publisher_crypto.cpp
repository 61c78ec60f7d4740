/*
 * Creates and loads ECDSA P-256 publisher keys, signs and verifies data with them, and builds the
 * signed update-information text. Functions that can fail return "" on success or a message for
 * the user, and their output parameters count only after "". SignUpdateInfoText ties the parts
 * together: it checks the keys against the setup file, writes serial, digests, product binding and
 * any new key into the INI text, and signs the finished text last. Public keys and signatures are
 * 64-byte pairs of numbers outside this code, while OpenSSL wants its own objects and DER, so
 * several helpers only translate.
 */
#include "publisher_crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "base/bar_list.h"
#include "base/text.h"
#include "info_keys.h"
#include "package/file_info.h"
#include "package/signed_info.h"
#include "package/token.h"
#include "package/update_info_keys.h"
#include "package_inspector.h"
#include "package_writer.h"
#include "pending_files.h"

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// These deleters let unique_ptr release OpenSSL objects with their own free functions, so the
// early error returns below need no cleanup.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
// Frees r and s along with the signature; pointers from ECDSA_SIG_get0 end with it.
struct SigFree {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Our keys are P-256 only: the stub's verifier knows no other curve.
bool IsP256(EVP_PKEY* key) {
  // "prime256v1" is OpenSSL's name for P-256, also for a key that was generated under the name
  // "P-256".
  if (!EVP_PKEY_is_a(key, "EC")) return false;
  char group[64] = {};
  size_t len = 0;
  if (!EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len))
    return false;
  return std::string(group, len) == "prime256v1";
}

// A private key that others can read is no longer private: refused, with what to do.
std::string CheckKeyFileMode(const fs::path& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0)
    return "cannot read key file " + file.string() + ": " + SystemReason();
  if (S_ISDIR(st.st_mode)) return "cannot read key file " + file.string() + ": it is a folder";
  // Only the read bits for group and others decide: 0600 passes, 0640 is refused as readable by
  // its group, and 0644 as readable by others. stat follows links, so the mode is that of the file
  // itself.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "refusing key file " + file.string() + ": it is readable by " +
         ((st.st_mode & S_IROTH) ? "others" : "its group") + " (mode " + mode +
         "); a private key must be its owner's alone: chmod 600 " + file.string();
}

std::string LoadPrivateKey(const fs::path& file, Pkey* key) {
  std::error_code ec;
  // Asked first because a folder can be opened for reading on Linux and fails only at the read,
  // which would be reported as a file that is not PEM.
  if (fs::is_directory(file, ec))
    return "cannot read key file " + file.string() + ": it is a folder";
  Bio bio(BIO_new_file(file.string().c_str(), "rb"));
  if (!bio) return "cannot read key file " + file.string() + ": " + SystemReason();
  // Without a callback OpenSSL asks for the passphrase of an encrypted key on the terminal.
  key->reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!*key) return file.string() + " is not a private key in PEM form";
  // Comes after the parsing, so someone who names a world-readable .pub file by mistake is told
  // that it is not a private key, not to change its mode.
  if (auto e = CheckKeyFileMode(file); !e.empty()) return e;
  if (!IsP256(key->get())) return file.string() + " is not an ECDSA P-256 key";
  return "";
}

std::string PublicKeyText(EVP_PKEY* key, std::string* text) {
  // Must start as null: OpenSSL then allocates the numbers and the caller owns them.
  BIGNUM* x = nullptr;
  BIGNUM* y = nullptr;
  const bool ok = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &x) &&
                  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &y);
  // Takes ownership before `ok` is looked at, so x is freed even when reading y failed.
  Bn hold_x(x), hold_y(y);
  velkor::P256PublicKey point;
  // The padded form writes leading zeros, so a coordinate that happens to fit in 31 bytes still
  // fills its 32 and Y starts at offset 32.
  if (!ok || BN_bn2binpad(x, point.data(), 32) != 32 ||
      BN_bn2binpad(y, point.data() + 32, 32) != 32)
    return "cannot read the public key";
  *text = velkor::PublicKeyText(point);
  return "";
}

// Creates `path` for writing; fails when it exists. Owner-only when `secret`.
std::string WriteNewFile(const fs::path& path, const std::string& data, bool secret) {
  // O_EXCL makes the test for an existing file and the creation one step, and the mode applies
  // from the start, so a secret file is not readable by others even for a moment.
  const int fd = open(path.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      secret ? 0600 : 0644);
  if (fd < 0)
    return errno == EEXIST ? path.string() + " exists already; keygen never replaces a key"
                           : "cannot write " + path.string() + ": " + SystemReason();
  size_t done = 0;
  // write may take fewer bytes than offered, so the rest is offered again.
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == data.size() && close(fd) == 0;
  if (!ok) {
    // Taken before unlink, which can change errno. The file removed is the one created above,
    // since O_EXCL excludes an older one.
    const std::string reason = SystemReason();
    unlink(path.string().c_str());
    return "cannot write " + path.string() + ": " + reason;
  }
  return "";
}

}  // namespace

// Leaves both files or neither. The endings are appended, not substituted: a base of "acme.v2"
// gives "acme.v2.key" and "acme.v2.pub".
std::string GenerateKeyPair(const fs::path& base, std::string* public_key_text) {
  if (base.empty()) return "keygen needs -o NAME";
  fs::path key_file = base, pub_file = base;
  key_file += ".key";
  pub_file += ".pub";
  std::error_code ec;
  // Gives an early answer before a key is generated; what really prevents replacing a file is
  // O_EXCL in WriteNewFile.
  if (fs::exists(key_file, ec) || fs::exists(pub_file, ec))
    return (fs::exists(key_file, ec) ? key_file : pub_file).string() +
           " exists already; keygen never replaces a key";
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return "key generation failed";
  std::string text;
  if (auto e = PublicKeyText(key.get(), &text); !e.empty()) return e;
  Bio mem(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is stored unencrypted and its file mode is its protection.
  if (!mem ||
      !PEM_write_bio_PrivateKey(mem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
    return "cannot encode the private key";
  char* pem = nullptr;
  // `pem` points into the memory BIO, which keeps owning it; the string built below is a copy.
  const long pem_len = BIO_get_mem_data(mem.get(), &pem);
  if (auto e = WriteNewFile(key_file, std::string(pem, static_cast<size_t>(pem_len)), true);
      !e.empty())
    return e;
  if (auto e = WriteNewFile(pub_file, text + "\n", false); !e.empty()) {
    // A private key without its .pub file would make the next keygen with this name stop at
    // "exists already".
    fs::remove(key_file, ec);
    return e;
  }
  *public_key_text = text;
  return "";
}

std::string PublicKeyTextOfPrivateKey(const fs::path& key_file, std::string* key_text) {
  Pkey key;
  if (auto e = LoadPrivateKey(key_file, &key); !e.empty()) return e;
  return PublicKeyText(key.get(), key_text);
}

// Signs the SHA-256 of `data` and gives the signature as r || s in low-S form. *signature may be
// partly written when an error is returned.
std::string SignData(const fs::path& key_file, std::string_view data,
                     velkor::P256Signature* signature) {
  Pkey key;
  if (auto e = LoadPrivateKey(key_file, &key); !e.empty()) return e;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The first EVP_DigestSign call only reports the largest possible length. The second sets
  // der_len to the real one, which can be smaller, so the decoding below goes by der_len and not
  // by der.size().
  size_t der_len = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &der_len,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    return "signing failed";
  std::vector<unsigned char> der(der_len);
  if (EVP_DigestSign(ctx.get(), der.data(), &der_len,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    return "signing failed";
  // The stub's verifier takes r || s, each 32 bytes, not the DER sequence OpenSSL writes.
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, SigFree> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_len)));
  if (!sig) return "signing failed";
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  // r and s are borrowed from `sig` and must not be freed here.
  ECDSA_SIG_get0(sig.get(), &r, &s);
  // DER integers vary in length: leading zeros are dropped, and a zero byte is added when the top
  // bit is set. Padding to 32 bytes each restores the fixed layout.
  if (BN_bn2binpad(r, signature->data(), 32) != 32 ||
      BN_bn2binpad(s, signature->data() + 32, 32) != 32)
    return "signing failed";
  // Verifiers take only the low-S form of a signature.
  *signature = velkor::LowS(*signature);
  return "";
}

namespace {

struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

// The P-256 public key of a point X || Y.
Pkey PublicKeyOfPoint(const velkor::P256PublicKey& point) {
  // The uncompressed point encoding is the byte 0x04, then X, then Y: 65 bytes in all. The builder
  // keeps only a pointer to it until OSSL_PARAM_BLD_to_param copies the data, so the array must
  // live until then.
  unsigned char encoded[1 + velkor::kP256KeySize];
  encoded[0] = 0x04;  // uncompressed
  std::copy(point.begin(), point.end(), encoded + 1);
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded,
                                        sizeof encoded))
    return nullptr;
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  // Null is returned when OpenSSL refuses any step; VerifySignedText then treats the signature as
  // not matching.
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return nullptr;
  return Pkey(key);
}

// r || s as the DER sequence OpenSSL verifies.
std::vector<unsigned char> DerOfSignature(const velkor::P256Signature& signature) {
  std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  // On success set0 hands r and s over to `sig`. On failure they still belong to this function,
  // and BN_free accepts null for the one that was not created.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return {};
  }
  const int len = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (len <= 0) return {};
  std::vector<unsigned char> der(static_cast<size_t>(len));
  // i2d_ECDSA_SIG moves the pointer it is given past the written bytes, so it gets a copy of the
  // buffer's address.
  unsigned char* p = der.data();
  i2d_ECDSA_SIG(sig.get(), &p);
  return der;
}

}  // namespace

// The first failing test gives the reason: key text, signature file, low-S form, then the
// signature itself. `data` must be the signed bytes exactly; a changed line ending is enough to
// fail.
std::string VerifySignedText(const std::string& key_text, std::string_view data,
                             std::string_view signature_file) {
  velkor::P256PublicKey point;
  velkor::P256Signature signature;
  if (!velkor::ParsePublicKeyText(key_text, &point))
    return "the package's public key is not readable";
  if (!velkor::ParseSignatureFile(signature_file, &signature))
    return "the signature file is missing or not readable";
  if (!velkor::IsLowS(signature)) return "the signature is not in its low-S form";
  const Pkey key = PublicKeyOfPoint(point);
  const std::vector<unsigned char> der = DerOfSignature(signature);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // EVP_DigestVerify gives 1 for a match, 0 for a mismatch and may give a negative value for an
  // error, hence the comparison with 1. A key or signature that could not be built also ends as a
  // mismatch.
  const bool valid =
      key && !der.empty() && ctx &&
      EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(ctx.get(), der.data(), der.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  return valid ? "" : "the signature does not match the file and the package's key";
}

// Reads in pieces of 64 KiB, so a large setup file is not held in memory.
std::string Sha256OfFile(const fs::path& file, velkor::Sha256Digest* digest) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file.string() + ": " + SystemReason();
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "hashing failed";
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count:
    // a file of 70000 bytes arrives as 65536 and then 4464. So gcount decides, not the stream.
    if (in.gcount() > 0 &&
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1)
      return "hashing failed";
  }
  // Reaching the end sets eof and fail as well; only bad marks a real read error.
  if (in.bad()) return "cannot read " + file.string();
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest->data(), &len) != 1 || len != digest->size())
    return "hashing failed";
  return "";
}

namespace {

std::string Sha256OfText(const std::string& text, velkor::Sha256Digest* digest) {
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest->data(), &len, EVP_sha256(), nullptr) != 1 ||
      len != digest->size())
    return "hashing failed";
  return "";
}

// The keys that bind a signed file to the product and channel of `package` and to a time.
std::string BindingKeys(const fs::path& package, long long expires_after,
                        std::vector<std::pair<std::string, std::string>>* keys) {
  // The keys are appended after the last check, so an error leaves *keys as it was. The package
  // must have a readable token and an update-information file name, since without either the
  // signed file could not be tied to a product and channel.
  const velkor::TGFileInfo info(package.string());
  if (!info.HasPackage()) return package.string() + " is not a package";
  std::string token;
  if (!velkor::TryUnscrambleToken(info.PackageToken(false), &token) || token.empty())
    return package.string() +
           " carries no package token, which names the product a signed file is for";
  const std::string channel = velkor::FileNamePart(info.InfoFileName());
  if (channel.empty()) return package.string() + " names no update-information file (InfoFileName)";
  velkor::Sha256Digest digest;
  // The signed text carries the token's digest, not the token itself.
  if (auto e = Sha256OfText(token, &digest); !e.empty()) return e;
  if (expires_after <= 0) return "the signed file must expire after the time it is signed";
  keys->push_back({velkor::kKeyForInfoFile, channel});
  keys->push_back({velkor::kKeyForPackageToken, velkor::Sha256Text(digest)});
  // expires_after is in seconds from now: 86400 lets the signed file expire one day after signing.
  keys->push_back(
      {velkor::kKeyExpires,
       velkor::ExpiresText(static_cast<long long>(std::time(nullptr)) + expires_after)});
  return "";
}

}  // namespace

}  // namespace velkor::pack

namespace velkor::pack {

// Tests whether the signing key, the optional new key and the key inside the setup file fit
// together, and writes no files. An empty *new_key_text after success means that no key change is
// under way.
std::string CheckUpdateKeys(const InfoSigning& signing, std::string* new_key_text) {
  new_key_text->clear();
  std::string key_text;
  if (auto e = PublicKeyTextOfPrivateKey(signing.key_file, &key_text); !e.empty()) return e;
  if (!signing.new_key_file.empty())
    if (auto e = LoadPublicKeyText(signing.new_key_file, new_key_text); !e.empty()) return e;
  // Without a setup file there is no carried key to compare, which is fine for an ordinary
  // signing. A key change needs one, because it is the setup that must carry the new key.
  if (signing.setup_file.empty())
    return new_key_text->empty() ? "" : "a key rotation needs the update's setup file";
  std::string error;
  const auto setup = ReadDescriptor(signing.setup_file, &error);
  if (!setup) return "setup file: " + error;
  const std::string name = signing.setup_file.filename().string();
  const std::string carried = BarListItem(setup->strings[3], velkor::kSecurityItemPublisherKey, "");
  if (carried.empty())
    return name +
           " carries no publisher key: agents that have a key refuse it, and every agent it "
           "installed would take unsigned update information; pack it with --public-key";
  // In a key change from A to B the text is signed with A and the setup must carry B. A setup that
  // still carries A is refused here.
  if (!new_key_text->empty()) {
    if (*new_key_text == key_text)
      return signing.new_key_file.string() + " is the signing key itself, not a new one";
    if (carried != *new_key_text)
      return name + " does not carry the new key " + signing.new_key_file.string() +
             "; pack the update with --public-key " + signing.new_key_file.string();
    return "";
  }
  // Without a key change the setup must carry the same key that signs.
  if (carried != key_text)
    return signing.key_file.string() + " is not the key that " + name +
           " carries; its agents would refuse the update (to move to a new key, sign with the "
           "current key and name the new one with --new-key NEW.pub)";
  return "";
}

// Works on the INI text in `before` and returns both the completed text and the signature over
// exactly that text. *text may hold an unfinished version when an error is returned.
std::string SignUpdateInfoText(const std::string& before, const InfoSigning& signing,
                               std::string* text, velkor::P256Signature* signature) {
  std::string new_key_text;
  if (auto e = CheckUpdateKeys(signing, &new_key_text); !e.empty()) return e;
  std::vector<std::pair<std::string, std::string>> new_setup;
  // A negative serial means that none was given, and the current time in seconds is used; 0 is
  // taken as a given serial.
  const long long serial =
      signing.serial >= 0 ? signing.serial : static_cast<long long>(std::time(nullptr));
  new_setup.push_back({velkor::kSerialKey, std::to_string(serial)});
  if (!signing.setup_file.empty()) {
    velkor::Sha256Digest digest;
    // Covers the whole setup file, so packing the setup again afterwards calls for a new
    // signature.
    if (auto e = Sha256OfFile(signing.setup_file, &digest); !e.empty()) return e;
    new_setup.push_back({velkor::kUpdateDigestKey, velkor::Sha256Text(digest)});
  }
  *text = SetIniKeys(before, velkor::kSerialSection, new_setup);
  // The setup file wins when both are given; the product package is used only for a text that
  // names no setup.
  const fs::path& product =
      signing.setup_file.empty() ? signing.product_package : signing.setup_file;
  if (product.empty())
    return "a signed file names the product it is for: give the setup file or --package";
  std::vector<std::pair<std::string, std::string>> binding;
  if (auto e = BindingKeys(product, signing.expires_after, &binding); !e.empty()) return e;
  *text = SetIniKeys(*text, velkor::kBindingSection, binding);
  if (!signing.inform_file.empty()) {
    // The inform file is bound by its digest in the same way, so editing it later also requires
    // signing again.
    velkor::Sha256Digest digest;
    if (auto e = Sha256OfFile(signing.inform_file, &digest); !e.empty()) return e;
    *text = SetIniKeys(*text, velkor::kInformDigestSection,
                       {{velkor::kInformDigestKey, velkor::Sha256Text(digest)}});
  }
  // Added only for a key change. It stands inside the signed text, so the current key vouches for
  // the new one.
  if (!new_key_text.empty())
    *text = SetIniKeys(*text, velkor::kGeneralSection, {{velkor::kKeyNewPublicKey, new_key_text}});
  // Must stay the last step: any key set after it would make the signature fail to match.
  return SignData(signing.key_file, *text, signature);
}

}  // namespace velkor::pack
