/*
 * Judges a path by its text alone, so a match does not show that the folder exists.
 */
#include "setup/setup_folder.h"

#include <cstring>

#include "base/text.h"

namespace velkor {

bool IsSetupFolderName(const std::string& name) {
  const std::size_t n = std::strlen(kSetupFolderPrefix);
  if (name.size() <= n || name.compare(0, n, kSetupFolderPrefix) != 0) return false;
  for (std::size_t i = n; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool IsSpanCopyPath(const std::string& exe_path) {
  const std::string folder = FolderPart(exe_path);  // with its separator
  if (folder.size() < 2) return false;
  const std::string file = FileNamePart(exe_path);
  if (file.size() <= 2 || file.compare(0, 2, "Y_") != 0) return false;
  // The separator is dropped so that the folder's own name is tested: "C:\T\SETUP_12\Y_a.exe" is
  // judged by "SETUP_12".
  return IsSetupFolderName(FileNamePart(folder.substr(0, folder.size() - 1)));
}

}  // namespace velkor
