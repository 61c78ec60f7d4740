#pragma once
// The decisions behind starting a program the stub has just written: which refusals a moment's
// wait may cure, and how often to try.
#include <cstdint>

namespace velkor {

// True for the start errors that a moment's wait may cure: a freshly written program can still
// be held open by a virus scanner or an indexer, and a start the system could not complete
// internally (the new process gone before its first instruction) may well succeed next time.
bool IsPassingStartError(std::uint32_t error);
// How often a refused start is tried in all, and the wait between two tries.
inline constexpr int kProgramStartTries = 4;
inline constexpr unsigned kProgramStartRetryMs = 500;

}  // namespace velkor
