#pragma once
// A package read whole into memory, for the bench programs that walk its blocks without the
// unpacker.
#include <cstdint>
#include <cstdio>
#include <string>

#include "package/package_reader.h"
#include "package/read_only_file.h"
#include "package/trailer.h"

struct PackageImage {
  velkor::Trailer rec;
  std::string data;       // the file up to the package's end
  int64_t data_end = 0;   // where the blocks end: the trailer's start
};

// False, with a line on stderr, when `path` holds no package.
inline bool ReadPackageImage(const char* path, PackageImage& image) {
  velkor::ReadOnlyFile file;
  if (!file.Open(path) || !velkor::ReadTrailer(file, &image.rec) || !image.rec.HasMagic()) {
    std::fprintf(stderr, "not a package: %s\n", path);
    return false;
  }
  int64_t end = file.size();
  if (velkor::IsPEImage(file) && velkor::ReadEndOffset(file) != 0)
    end = int64_t(velkor::ReadEndOffset(file));
  image.data.assign(size_t(end), '\0');
  if (!file.ReadExactAt(0, image.data.data(), image.data.size())) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  image.data_end = end - image.rec.TrailerSize;
  return true;
}
