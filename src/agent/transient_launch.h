#pragma once
// Command lines of the agent's two launchers: the plain agent starting its transient "X_" copy,
// and the transient agent relaunching the plain one after an update.
#include <cstdint>
#include <string>

namespace velkor {

// Arguments of the transient copy: " /TRANSIENTx=" + the "/TRANSIENT=" value and " /SleepX=" +
// the "/DELAY=" value, each only when its value is not empty.
std::string TransientArguments(const std::string& transient_value,
                               const std::string& delay_value);

// The relaunch: agent folder (with its backslash) + plain name + " /_ZZ=99 /WAIT=10 /TRANSIENT="
// + the override list.
std::string RestartCommandLine(const std::string& agent_folder, const std::string& agent_exe_name,
                               const std::string& override_list);

// "/WAIT=" seconds as milliseconds: negative counts as 0 and the product stops at the 32-bit
// maximum instead of wrapping.
std::uint32_t WaitMilliseconds(std::int64_t seconds);

}  // namespace velkor
