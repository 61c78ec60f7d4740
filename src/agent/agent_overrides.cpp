/*
 * Stores the override bytes, turns them to and from their list text and settles a flag from entry
 * and file value. One static table serves the whole process.
 */
#include "agent/agent_overrides.h"

#include "base/bar_list.h"

namespace velkor {

void AgentOverrides::Set(int index, std::int64_t value) {
  if (index < 0 || index >= kOverrideCount) return;
  // Wraps instead of clamping: 257 is stored as 1 and turns the flag on, -1 becomes 255 and hands
  // it back to the file.
  entries[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value & 0xFF);
}

std::string OverridesToList(const AgentOverrides& overrides) {
  std::string list = "|";
  for (std::uint8_t entry : overrides.entries) list += std::to_string(entry) + "|";
  return list;
}

void OverridesFromList(const std::string& list, AgentOverrides* overrides) {
  for (int i = 0; i < kOverrideCount; ++i) {
    const std::int32_t current = overrides->entries[static_cast<std::size_t>(i)];
    overrides->Set(i, BarListItemInt(list, i, current));
  }
}

bool OverriddenFlag(const AgentOverrides& overrides, OverrideIndex index, bool file_flag) {
  const std::uint8_t entry = overrides.Get(index);
  return entry == kOverrideNotSet ? file_flag : entry == 1;
}

AgentOverrides& ProcessOverrides() {
  static AgentOverrides overrides;
  return overrides;
}

}  // namespace velkor
