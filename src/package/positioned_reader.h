#pragma once
// Bytes read at given offsets: the one way the package readers (the stub's, the unpacker's and
// the packer's inspector) get at a package, whether it lies on disk or in memory.
#include <cstddef>
#include <cstdint>

namespace velkor {

class PositionedReader {
 public:
  virtual ~PositionedReader() = default;
  // Size in bytes.
  virtual std::int64_t Size() const = 0;
  // Reads up to `count` bytes at `offset` into `buffer`; returns how many were read (fewer only at
  // the end or on a read error, 0 for an offset outside). Never reads past Size().
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count) = 0;
};

// A reader that reads through another one it does not own: hands out a long-lived reader (the
// stub's own file) where a caller expects a reader of its own. The reader lent must outlive it.
class BorrowedReader final : public PositionedReader {
 public:
  explicit BorrowedReader(PositionedReader& lent) : lent_(lent) {}
  std::int64_t Size() const override { return lent_.Size(); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count) override {
    return lent_.ReadAt(offset, buffer, count);
  }

 private:
  PositionedReader& lent_;
};

// Exactly `count` bytes at `offset`, or false: a range outside the reader or a short read is
// never reported as success. A count of 0 succeeds for any offset from 0 to Size().
bool ReadExactAt(PositionedReader& reader, std::int64_t offset, void* buffer, std::size_t count);

}  // namespace velkor
