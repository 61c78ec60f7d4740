// zlib's inflate refers to crc32() for the check of gzip streams. The stub inflates zlib streams
// only, whose check is Adler-32, so the function is never called in it; zlib's own version would
// still bring its 8 KB of tables into every stub. This one, linked into the stub only, computes
// the same CRC bit by bit, with no tables.
#include <zlib.h>

extern "C" uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == Z_NULL) return 0;
  crc = ~crc & 0xFFFFFFFFUL;
  while (len-- != 0) {
    crc ^= *buf++;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
  }
  return ~crc & 0xFFFFFFFFUL;
}
