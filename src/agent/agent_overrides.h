#pragma once
// The agent's override table: eight bytes through which a controlling process changes some
// flags for the running agent only. 255 leaves the flag to the file, 1 turns it on, any other
// value turns it off. Nothing here is ever written back to a file; the text form (a bar list of
// the eight values) carries the table to a relaunched agent on its command line.
#include <array>
#include <cstdint>
#include <string>

namespace velkor {

enum class OverrideIndex : int {
  kAskBeforeProbe = 0,  // no file key: asks the user before each probe
  kRequestConfirmationBeforeDownload = 1,
  kRequestConfirmationBeforeInstall = 2,
  kBackgroundUpdate = 3,
  kInformFinish = 4,
  kRestartProcess = 5,
  kRequestConfirmationBeforeDownloadForce = 6,
  kRequestConfirmationBeforeInstallForce = 7,
};

inline constexpr int kOverrideCount = 8;
inline constexpr std::uint8_t kOverrideNotSet = 255;

struct AgentOverrides {
  std::array<std::uint8_t, kOverrideCount> entries{255, 255, 255, 255, 255, 255, 255, 255};

  std::uint8_t Get(OverrideIndex index) const { return entries[static_cast<int>(index)]; }
  // Sets entry `index` (0..7) to the low 8 bits of `value`; other indexes are ignored.
  void Set(int index, std::int64_t value);
};

// '|255|255|255|255|255|255|255|255|' for a fresh table: the entries in index order, unsigned
// decimal.
std::string OverridesToList(const AgentOverrides& overrides);

// Entry i becomes item i of `list` read as a number, cut to its low 8 bits. An empty, missing
// or non-numeric item leaves its entry unchanged, so a partial list changes only what it names.
void OverridesFromList(const std::string& list, AgentOverrides* overrides);

// The flag as the agent uses it: the entry decides when set (on only for 1), else `file_flag`.
bool OverriddenFlag(const AgentOverrides& overrides, OverrideIndex index, bool file_flag);

// The override table of this process (one per running agent).
AgentOverrides& ProcessOverrides();

}  // namespace velkor
