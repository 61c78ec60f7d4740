#include "setup/setup_folder.h"

#include <cstring>

namespace velkor {

bool IsSetupFolderName(const std::string& name) {
  const std::size_t n = std::strlen(kSetupFolderPrefix);
  if (name.size() <= n || name.compare(0, n, kSetupFolderPrefix) != 0) return false;
  for (std::size_t i = n; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool IsSpanCopyPath(const std::string& exe_path) {
  const std::size_t slash = exe_path.find_last_of('\\');
  if (slash == std::string::npos || slash == 0) return false;
  const std::string file = exe_path.substr(slash + 1);
  if (file.size() <= 2 || file.compare(0, 2, "Y_") != 0) return false;
  const std::size_t parent = exe_path.find_last_of('\\', slash - 1);
  const std::string folder =
      exe_path.substr(parent == std::string::npos ? 0 : parent + 1,
                      parent == std::string::npos ? slash : slash - parent - 1);
  return IsSetupFolderName(folder);
}

}  // namespace velkor
