/*
 * Compares an output path with each input of a command and returns one line of text for the first
 * clash, or an empty string. OutputProblem refuses a folder first, then tests each input with
 * SameFile and, for a volume set, also with IsVolumeOf.
 */
#include "output_check.h"

#include <algorithm>
#include <system_error>

namespace velkor::pack {

namespace fs = std::filesystem;

namespace {

// Whether two paths name the same file: the same file on disk when both exist, else the same
// path once made absolute and normal.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // When both files exist the disk decides, so a link under another name still counts as the same
  // file. If that comparison fails, the paths decide.
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

// Whether `input` is "<output>.<digits>" in the output's folder.
bool IsVolumeOf(const fs::path& output, const fs::path& input) {
  const std::string base = output.filename().string() + ".";
  const std::string name = input.filename().string();
  if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) return false;
  // For the output "setup.exe", "setup.exe.001" leaves "001" and matches, while "setup.exe.bak"
  // does not. The size test above guarantees at least one character here.
  if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()), name.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // A bare file name has an empty parent path, so "." stands in for it.
  const fs::path out_dir = output.has_parent_path() ? output.parent_path() : fs::path(".");
  const fs::path in_dir = input.has_parent_path() ? input.parent_path() : fs::path(".");
  return SameFile(out_dir, in_dir);
}

}  // namespace

std::string OutputProblem(const fs::path& output, const std::vector<NamedInput>& inputs,
                          bool volumes) {
  std::error_code ec;
  if (fs::is_directory(output, ec))
    return "cannot write " + output.string() + ": it is a folder; name a file";
  for (const NamedInput& in : inputs) {
    if (in.path.empty()) continue;
    if (SameFile(output, in.path))
      return "cannot write " + output.string() + ": it is " + in.role + " (" + in.path.string() +
             "), which the output would destroy";
    if (volumes && IsVolumeOf(output, in.path))
      return "cannot write the volumes of " + output.string() + ": " + in.path.string() + " is " +
             in.role + ", which a volume would destroy";
  }
  return "";
}

}  // namespace velkor::pack
