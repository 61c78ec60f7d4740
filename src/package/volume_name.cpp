/*
 * Appends volume numbers to a base name, and strips the first volume's off again.
 */
#include "package/volume_name.h"

#include "base/text.h"

namespace velkor {

std::string VolumeFileName(const std::string& base, int number) {
  return base + "." + ZeroPad(number, 3);
}

std::string VolumeSetBase(const std::string& first) {
  const std::string suffix = kFirstVolumeSuffix;
  // Size goes first: for a shorter name the subtraction would wrap and compare throw.
  if (first.size() >= suffix.size() &&
      first.compare(first.size() - suffix.size(), suffix.size(), suffix) == 0)
    return first.substr(0, first.size() - suffix.size());
  return first;
}

}  // namespace velkor
