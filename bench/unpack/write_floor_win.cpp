// The floor of unpacking under Wine: what the stub cannot avoid whatever its inflater. Every file
// block of the package is inflated into memory first (not timed); then the same files are
// created, written, dated and closed through the stub's own Windows host, block by block as the
// unpacker does (the next block of the same file goes on into the open file), with its progress
// steps. Prints the seconds the timed part took. Built with the win64 tree (bench/CMakeLists.txt),
// run by run.sh; not a test.
//   write_floor PACKAGE DIR
#include <windows.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "package/block_inflate.h"
#include "package/blocks.h"
#include "package/unpack.h"
#include "package_image.h"
#include "setup/unpack_host_win.h"

namespace {

struct PlainBlock {
  std::string name;
  uint32_t date = 0;
  std::string content;
};

// Every file block's name, date and content, in package order; false when one cannot be read.
bool InflateAll(const PackageImage& image, std::vector<PlainBlock>& blocks) {
  const std::string& data = image.data;
  int64_t p = image.rec.DataOffset;
  std::string plain;
  for (int index = 1; p + 4 <= image.data_end; ++index) {
    const int32_t l =
        int32_t(velkor::ReadLE32(reinterpret_cast<const unsigned char*>(&data[size_t(p)])));
    const int64_t length = l < 0 ? -int64_t(l) : l;
    if (length > image.data_end - p - 4) return false;
    const char* block = &data[size_t(p + 4)];
    p += 4 + length;
    if (index <= image.rec.DescriptorCount) continue;
    if (l > 0) {
      plain.resize(velkor::kWholeBlockBound);
      uLongf got = uLongf(plain.size());
      if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &got,
                     reinterpret_cast<const Bytef*>(block), uLong(length)) != Z_OK)
        return false;
      plain.resize(got);
    } else {
      plain.assign(block, size_t(length));
    }
    const size_t nul = plain.find('\0');
    if (nul == std::string::npos || nul == 0) continue;
    const velkor::BlockHeaderItems items = velkor::ParseBlockHeader(plain.substr(0, nul));
    blocks.push_back(PlainBlock{items.name, items.date, plain.substr(nul + 1)});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_floor PACKAGE DIR\n");
    return 2;
  }
  PackageImage image;
  std::vector<PlainBlock> blocks;
  if (!ReadPackageImage(argv[1], image) || !InflateAll(image, blocks)) {
    std::fprintf(stderr, "cannot read the blocks of %s\n", argv[1]);
    return 1;
  }
  velkor::NoSetupDisplay display;
  velkor::WinUnpackHost host(display);
  const std::string folder = argv[2];
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  if (!host.CreateFolder(folder, error)) return 1;
  std::unique_ptr<velkor::UnpackTarget> target;
  std::string open_name;
  uint32_t date = 0;
  for (const PlainBlock& b : blocks) {
    if (!target || b.name != open_name) {
      if (target && !target->Close(date)) return 1;
      bool created = false;
      target = host.OpenTargetToAppend(folder + "\\" + b.name, created);
      if (!target) return 1;
      if (created) host.Progress(1, 0, 0, 0);
      open_name = b.name;
    }
    date = b.date;
    if (!target->Write(b.content.data(), b.content.size())) return 1;
    host.PumpMessages();
  }
  if (target && !target->Close(date)) return 1;
  std::printf("%.3f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
