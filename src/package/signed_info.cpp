#include "package/signed_info.h"

#include "package/signature.h"

namespace velkor {

SignedInfoVerdict CheckSignedInfo(bool signature_ok, const char* signature_why,
                                  const std::string& data, std::int64_t highest_serial) {
  SignedInfoVerdict verdict;
  if (!signature_ok) {
    verdict.why = signature_why;
    return verdict;
  }
  // Only now, with the signature checked, is any key of the file read.
  const std::string text = IniValueInText(data, kSerialSection, kSerialKey);
  std::int64_t serial = 0;
  if (!ParseSerial(text, &serial)) {
    verdict.why = "the signed file carries no Serial";
    return verdict;
  }
  if (serial < highest_serial) {
    verdict.why = "its Serial is lower than one accepted before (rollback)";
    return verdict;
  }
  verdict.accepted = true;
  verdict.serial = serial;
  return verdict;
}

}  // namespace velkor
