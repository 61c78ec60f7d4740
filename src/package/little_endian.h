#pragma once
// Little-endian 32-bit fields, the byte order of every fixed layout of the package format
// (trailer, end offset, descriptor string and block lengths) and of the image header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

inline std::uint32_t ReadLE32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void WriteLE32(unsigned char* p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

// The field at `offset` of `bytes`; the caller has checked that 4 bytes are there.
inline std::uint32_t GetLE32(std::string_view bytes, std::size_t offset) {
  return ReadLE32(reinterpret_cast<const unsigned char*>(bytes.data() + offset));
}

// Overwrites the 4 bytes at `offset` (which must exist).
inline void PutLE32(std::string& out, std::size_t offset, std::uint32_t value) {
  WriteLE32(reinterpret_cast<unsigned char*>(out.data() + offset), value);
}

inline void AppendLE32(std::string& out, std::uint32_t value) {
  out.append(4, '\0');
  PutLE32(out, out.size() - 4, value);
}

}  // namespace velkor
