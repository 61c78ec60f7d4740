// The texts of the signing scheme, all of which arrive from the outside: the signature file
// beside a downloaded update-information file, descriptor string 4 (key and setup digest), the
// signed file's Serial, and the image header of a copy whose signature is dropped.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "agent/memory_ini.h"
#include "base/bar_list.h"
#include "fuzz_support.h"
#include "info_keys.h"
#include "package/pe_image.h"
#include "package/signature.h"
#include "package/signed_info.h"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Whatever parses writes back in the canonical form, which parses to the same bytes.
  P256Signature sig;
  if (ParseSignatureFile(text, &sig)) {
    VELKOR_FUZZ_CHECK(size <= kMaxSignatureFileSize);
    P256Signature again;
    VELKOR_FUZZ_CHECK(ParseSignatureFile(SignatureFileText(sig), &again) && again == sig);
  }
  P256PublicKey key;
  if (ParsePublicKeyText(text, &key)) VELKOR_FUZZ_CHECK(PublicKeyText(key).size() == size);
  Sha256Digest digest;
  if (ParseSha256Text(text, &digest)) VELKOR_FUZZ_CHECK(Sha256Text(digest).size() == size);

  // Descriptor string 4 as the reader takes it apart.
  const std::string key_item = BarListItem(text, kSecurityItemPublisherKey, "");
  const std::string hash_item = BarListItem(text, kSecurityItemSetupHash, "");
  VELKOR_FUZZ_CHECK(key_item.size() <= size && hash_item.size() <= size);
  if (key_item.find('|') == std::string::npos && hash_item.find('|') == std::string::npos) {
    const std::string rebuilt = BuildSecurityInfo(key_item, hash_item);
    VELKOR_FUZZ_CHECK(BarListItem(rebuilt, kSecurityItemPublisherKey, "") == key_item);
    VELKOR_FUZZ_CHECK(BarListItem(rebuilt, kSecurityItemSetupHash, "") == hash_item);
  }

  // A downloaded update-information file with a good signature: the binding and the Serial rule
  // decide, and nothing is accepted below the highest Serial or for another agent.
  FuzzedDataProvider fdp(data, size);
  SignedInfoContext agent;
  agent.highest_serial = fdp.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX / 2);
  agent.now = fdp.ConsumeIntegralInRange<std::int64_t>(0, 300000000000LL);
  agent.info_file_name = "tool.info";
  agent.token_digest = "sha256:" + std::string(64, '0');
  const std::string info = fdp.ConsumeRemainingBytesAsString();
  // The agent's small reader takes the Serial as the profile functions (and the in-memory
  // settings files of the tests) would.
  MemoryIniFiles ini;
  ini.Load("info", info);
  VELKOR_FUZZ_CHECK(IniValueInText(info, kSerialSection, kSerialKey) ==
                    ini.ReadString("info", kSerialSection, kSerialKey, ""));
  const SignedInfoVerdict verdict = CheckSignedInfo(true, "", info, agent);
  if (verdict.accepted) {
    VELKOR_FUZZ_CHECK(verdict.serial > agent.highest_serial ||
                      (verdict.serial == agent.highest_serial && info == agent.last_accepted) ||
                      agent.highest_serial == 0);
    std::int64_t expires = 0;
    VELKOR_FUZZ_CHECK(
        ParseExpiresText(IniValueInText(info, kBindingSection, kKeyExpires), &expires));
    VELKOR_FUZZ_CHECK(expires > agent.now);
  }
  VELKOR_FUZZ_CHECK(!CheckSignedInfo(false, "why", info, agent).accepted);

  // The publisher's side sets its keys in any text, and the agent then reads them back.
  const std::string serial = std::to_string(agent.highest_serial);
  const std::string signed_text = pack::SetIniKeys(
      info, kSerialSection, {{kSerialKey, serial}, {kUpdateDigestKey, "sha256:00"}});
  const SignedInfoVerdict reread = CheckSignedInfo(true, "", signed_text, agent);
  (void)reread;

  std::string image = text;
  ClearCertificateTable(image);
  VELKOR_FUZZ_CHECK(image.size() == size);
  return 0;
}
