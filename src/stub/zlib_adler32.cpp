// zlib's inflate checks every stream it decodes with adler32(). zlib's own version adds one byte
// at a time; this one, linked into the stub only and taking the place of zlib's, adds 32 bytes at
// a time where the processor can, for the same result.
#include <zlib.h>

#include "package/adler32.h"

extern "C" uLong ZEXPORT adler32(uLong adler, const Bytef* buf, uInt len) {
  if (buf == Z_NULL) return 1;
  return velkor::Adler32(static_cast<std::uint32_t>(adler), buf, len);
}
