#include "support/string_alloc.h"

#include <exception>

namespace velkor {
namespace {

void Resize(std::string& text, std::size_t size) { text.resize(size); }
void Assign(std::string& text, const char* bytes, std::size_t size) { text.assign(bytes, size); }

// Called through pointers the optimiser cannot see through. The stub builds everything but this
// file and its runtime error reports without exception support, and link-time optimisation may
// then take the string routines for ones that never throw and drop the handlers below with them;
// a call to an unknown function always keeps its handler.
void (*volatile g_resize)(std::string&, std::size_t) = Resize;
void (*volatile g_assign)(std::string&, const char*, std::size_t) = Assign;

}  // namespace

bool TryResize(std::string& text, std::size_t size) {
  try {
    g_resize(text, size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TryAssign(std::string& text, const char* bytes, std::size_t size) {
  try {
    g_assign(text, bytes, size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velkor
