// The machine's ceiling for unpacking a package: the whole package read into memory at once, its
// file blocks inflated with zlib in one call each, and the content written with the system's plain
// write calls (ceiling_io.h), with no checksum and no progress. Prints the seconds the whole job
// took. Built by the host and the win64 trees (bench/CMakeLists.txt), run by
// run.sh, natively and under Wine; not a test.
//   inflate_ceiling PACKAGE DIR
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ceiling_io.h"
#include "package_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: inflate_ceiling PACKAGE DIR\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  PackageImage image;
  if (!ReadPackageImage(argv[1], image)) return 1;
  const velkor::Trailer& rec = image.rec;
  const std::string& data = image.data;
  const int64_t data_end = image.data_end;

  std::vector<char> out;
  std::string current;
  uint32_t date = 0;
  OutFile out_file;
  int64_t p = rec.DataOffset;
  for (int index = 1; p + 4 <= data_end; ++index) {
    const int32_t l =
        int32_t(velkor::ReadLE32(reinterpret_cast<const unsigned char*>(&data[size_t(p)])));
    const int64_t length = l < 0 ? -int64_t(l) : l;
    if (length > data_end - p - 4) return 1;
    const char* block = &data[size_t(p + 4)];
    p += 4 + length;
    if (index <= rec.DescriptorCount) continue;
    const char* plain = block;
    size_t plain_size = size_t(length);
    if (l > 0) {
      // A block's content is bounded by the writer's block size; grow until it fits.
      if (out.size() < 4 * size_t(length) + 4096) out.resize(4 * size_t(length) + 4096);
      for (;;) {
        uLongf got = uLongf(out.size());
        const int ret = uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                                   reinterpret_cast<const Bytef*>(block), uLong(length));
        if (ret == Z_BUF_ERROR) {
          out.resize(out.size() * 2);
          continue;
        }
        if (ret != Z_OK) return 1;
        plain = out.data();
        plain_size = got;
        break;
      }
    }
    const char* nul = static_cast<const char*>(std::memchr(plain, 0, plain_size));
    if (!nul) continue;
    const std::string header(plain, nul);
    const size_t bar = header.find('|', 1);
    std::string name = header.substr(1, bar - 1);
    name = name.substr(0, name.find('*'));
    if (name != current) {
      if (!out_file.Close(date)) return 1;
      if (!out_file.Open(std::string(argv[2]) + kPathSeparator + name)) return 1;
      current = name;
      date = bar == std::string::npos
                 ? 0
                 : uint32_t(std::strtoul(header.c_str() + bar + 1, nullptr, 10));
    }
    const char* content = nul + 1;
    if (!out_file.Write(content, plain_size - size_t(content - plain))) return 1;
  }
  if (!out_file.Close(date)) return 1;
  std::printf("%.3f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
