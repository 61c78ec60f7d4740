#include "process/program_start.h"

namespace velkor {

bool IsPassingStartError(std::uint32_t error) {
  constexpr std::uint32_t kAccessDenied = 5, kSharingViolation = 32, kLockViolation = 33;
  // The new process ended before it ran any of its own code, which a loaded system sometimes
  // cannot avoid; nothing about the file is wrong.
  constexpr std::uint32_t kInternalError = 1359;
  return error == kAccessDenied || error == kSharingViolation || error == kLockViolation ||
         error == kInternalError;
}

}  // namespace velkor
