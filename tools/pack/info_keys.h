#pragma once
// Adding the keys of a signed update-information file (Serial, the digests of the update and
// inform files) to its INI text, before the text is signed byte for byte.
#include <string>
#include <utility>
#include <vector>

namespace velkor::pack {

// `text` with each key set in `section`: a key already there (without regard to case) gets the
// new value in place, a missing one is added at the end of the section, a missing section at the
// end of the text. Lines end as the text's first line does (CR LF when it has none).
std::string SetIniKeys(const std::string& text, const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace velkor::pack
