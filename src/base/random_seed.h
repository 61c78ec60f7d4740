// The system's random source and the clock. The source alone serves where a number must not be
// guessed (the names of private folders); the one pseudo-random generator (RandomInRange in
// base/text.h) is seeded from both.
#pragma once

#include <cstdint>

namespace velkor {

// One word from the system's random source in *value; false (and 0 in *value) when the source
// fails.
bool SystemRandomWord(std::uint32_t* value);

// The time of day in nanoseconds since 1970, in steps of a microsecond.
std::uint64_t ClockNanoseconds();

}  // namespace velkor
