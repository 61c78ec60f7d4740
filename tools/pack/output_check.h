#pragma once
// Outputs never destroy inputs: an output path that names one of the command's own inputs (the
// manifest, a packed file, the stub, the setup file being published), also through another
// spelling, a link or a hard link, is refused before anything is written; so is an output that
// is a folder.

#include <filesystem>
#include <string>
#include <vector>

namespace velkor::pack {

struct NamedInput {
  std::string role;  // "the manifest", "a packed file", ...
  std::filesystem::path path;
};

// "" when `output` may be written, else one line for the user. `volumes`: the output is the first
// of a set whose further files are "<output>.001", "<output>.002", ..., which must name no input
// either.
std::string OutputProblem(const std::filesystem::path& output,
                          const std::vector<NamedInput>& inputs, bool volumes = false);

}  // namespace velkor::pack
