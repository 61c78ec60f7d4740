#include "base/files.h"

namespace velkor {

std::uint64_t WriteChunkSize(std::uint64_t length) {
  if (length <= kSingleWriteLimit) return length;
  std::uint64_t tenth = length / 10;
  return tenth < kSingleWriteLimit ? tenth : kSingleWriteLimit;
}

namespace {

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

std::string DiskFreeRootForm(const std::string& path) {
  if (path.empty()) return "";
  char letter = path[0] == '/' ? '\\' : path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return std::string(1, letter) + ":\\";
}

std::string DiskFreeFolderForm(const std::string& path) {
  if (path.size() < 3) return "";
  std::string p = Backslashed(path);
  std::size_t slash = p.find('\\', 3);
  return slash == std::string::npos ? p : p.substr(0, slash);
}

}  // namespace velkor
