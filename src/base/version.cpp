/*
 * Gives the version text as a literal that needs no freeing.
 */
#include "base/version.h"

namespace velkor {

const char* VelkorVersion() { return "0.1"; }

}  // namespace velkor
