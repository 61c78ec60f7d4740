#include "base/string_alloc.h"

#include <cstdlib>

namespace velkor {
namespace {

// Whether a block of `size` bytes plus the terminating zero can be had right now. The string takes
// its memory from the same heap a moment later, so it gets the block just given back. Asked
// without exceptions: the stub is built without them, and a string that cannot grow would end it.
bool CanHold(const std::string& text, std::size_t size) {
  if (size > text.max_size()) return false;
  if (size <= text.capacity()) return true;
  void* block = std::malloc(size + 1);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

}  // namespace

bool TryResize(std::string& text, std::size_t size) {
  if (!CanHold(text, size)) return false;
  text.resize(size);
  return true;
}

bool TryAssign(std::string& text, const char* bytes, std::size_t size) {
  if (!CanHold(text, size)) return false;
  text.assign(bytes, size);
  return true;
}

}  // namespace velkor
