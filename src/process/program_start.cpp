#include "process/program_start.h"

namespace velkor {

bool IsPassingStartError(std::uint32_t error) {
  constexpr std::uint32_t kAccessDenied = 5, kSharingViolation = 32, kLockViolation = 33;
  return error == kAccessDenied || error == kSharingViolation || error == kLockViolation;
}

}  // namespace velkor
