// What the pseudo-random generators are seeded from: the system's random source and the clock.
#pragma once

#include <cstdint>

namespace velkor {

// One word from the system's random source; 0 when the source fails, so the clock alone seeds.
std::uint32_t SystemRandomWord();

// The time of day in nanoseconds since 1970, in steps of a microsecond.
std::uint64_t ClockNanoseconds();

}  // namespace velkor
