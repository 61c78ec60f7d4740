/*
 * Each lookup fetches the command line, takes the program's path off it and passes the remaining
 * tail to the overload of the same name that accepts the tail as its first argument.
 */
#include "win/switches_win.h"

#include <windows.h>

#include "base/switches.h"
#include "win/text_win.h"

namespace velkor {

std::string GetCommandTail() {
  const char* line = GetCommandLineA();
  return GetCommandTail(line != nullptr ? std::string(line) : std::string(), ExePath());
}

bool HasSwitch(const std::string& sw) { return HasSwitch(GetCommandTail(), sw); }

std::string GetSwitchValue(const std::string& sw) { return GetSwitchValue(GetCommandTail(), sw); }

std::int64_t GetSwitchInt(const std::string& sw, std::int64_t def) {
  return GetSwitchInt(GetCommandTail(), sw, def);
}

}  // namespace velkor
