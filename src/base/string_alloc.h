// Strings whose size comes from outside (a file, a value read back): when the memory is not
// there, the caller gets false and goes on, instead of the program ending.
#pragma once

#include <cstddef>
#include <string>

namespace velkor {

// Makes `text` exactly `size` bytes long (new bytes are zero); false, with `text` unchanged, when
// it cannot grow that far.
bool TryResize(std::string& text, std::size_t size);

// Replaces `text` with the `size` bytes at `bytes`; false, with `text` unchanged, when it cannot
// hold them.
bool TryAssign(std::string& text, const char* bytes, std::size_t size);

}  // namespace velkor
