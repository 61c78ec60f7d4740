#pragma once
// Times in the setup-state file are local wall-clock seconds: every autumn change of the clock
// puts an hour of them ahead of now, and a clock that ran ahead and was then set right leaves
// them ahead by as much as it was wrong.
#include <cstdint>

#include "agent/saturating.h"

namespace velkor {

// Up to this much ahead, a stored time is taken as a clock change and waited for.
inline constexpr std::int64_t kClockSlackSeconds = 86400;

// A stored time more than a day ahead of now comes from a clock that was wrong: the schedule
// counts it as due rather than stay silent until that date.
inline bool IsWrongClockTime(std::int64_t stored, std::int64_t now) {
  return stored > SaturatingAdd(now, kClockSlackSeconds);
}

}  // namespace velkor
