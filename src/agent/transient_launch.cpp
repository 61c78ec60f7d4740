/*
 * Builds both launch texts by plain concatenation, adding no quotes, and converts a wait to
 * milliseconds without wrapping.
 */
#include "agent/transient_launch.h"

#include <limits>

namespace velkor {

std::string TransientArguments(const std::string& transient_value,
                               const std::string& delay_value) {
  std::string arguments;
  if (!transient_value.empty()) arguments += " /TRANSIENTx=" + transient_value;
  if (!delay_value.empty()) arguments += " /SleepX=" + delay_value;
  return arguments;
}

std::string RestartCommandLine(const std::string& agent_folder, const std::string& agent_exe_name,
                               const std::string& override_list) {
  return agent_folder + agent_exe_name + " /_ZZ=99 /WAIT=10 /TRANSIENT=" + override_list;
}

std::uint32_t WaitMilliseconds(std::int64_t seconds) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (seconds <= 0) return 0;
  // kMax / 1000 is 4294967: from that many seconds on the result is the maximum, while 4294966 is
  // still multiplied and gives 4294966000.
  if (seconds >= static_cast<std::int64_t>(kMax / 1000)) return kMax;
  return static_cast<std::uint32_t>(seconds) * 1000u;
}

}  // namespace velkor
