/*
 * Turns ReadAt's short counts into all or nothing.
 */
#include "package/positioned_reader.h"

namespace velkor {

bool ReadExactAt(PositionedReader& reader, std::int64_t offset, void* buffer, std::size_t count) {
  const std::int64_t size = reader.Size();
  if (offset < 0 || offset > size) return false;
  // Subtracting cannot overflow, as offset + count could; offset is already known to be within 0
  // to size.
  if (static_cast<std::uint64_t>(size - offset) < count) return false;
  if (count == 0) return true;
  return reader.ReadAt(offset, static_cast<char*>(buffer), count) == count;
}

}  // namespace velkor
