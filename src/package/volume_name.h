#pragma once
// The file names of a multi-volume set: the first volume is the package's own name or
// "<base>.001", every further one "<base>.NNN" (at least three digits); a span launcher's
// payload starts in "<launcher>.001".
#include <string>

namespace velkor {

inline constexpr char kFirstVolumeSuffix[] = ".001";

// "<base>.NNN" for volume `number` (1 and up).
std::string VolumeFileName(const std::string& base, int number);
// The base of the set that `first` starts: `first` without a final ".001".
std::string VolumeSetBase(const std::string& first);

}  // namespace velkor
