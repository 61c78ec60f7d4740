// Whether overlapped writes let writing run beside inflating, on the one thread the stub has:
// every file block of a package is inflated in 256 KiB pieces, as the stub does, and each piece
// is written to one output file, either with plain writes (mode 0) or with overlapped writes,
// up to four pieces in flight (mode 1). Prints the seconds the whole job took and how many
// writes the system left pending. Built with the win64 tree, run by run.sh under Wine; not a test.
//   overlapped_writes PACKAGE OUTPUT_FILE MODE
#include <windows.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "package_image.h"
#include "win/scoped_handle_win.h"

namespace {

constexpr size_t kPiece = 256 * 1024;
constexpr int kInFlight = 4;

class Writer {
 public:
  Writer(HANDLE file, bool overlapped) : file_(file), overlapped_(overlapped) {
    for (int i = 0; i < kInFlight; ++i) {
      buffers_[i].resize(kPiece);
      io_[i].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
  }
  // No buffer goes while the system may still be writing from it.
  ~Writer() {
    FinishAll();
    for (int i = 0; i < kInFlight; ++i) CloseHandle(io_[i].hEvent);
  }
  // The buffer to inflate into next; waits for its earlier write to end first.
  char* Next() {
    Finish(current_);
    return buffers_[current_].data();
  }
  bool Write(size_t len) {
    char* data = buffers_[current_].data();
    bool ok = true;
    if (!overlapped_) {
      DWORD put = 0;
      ok = WriteFile(file_, data, DWORD(len), &put, nullptr) && put == len;
    } else {
      OVERLAPPED& io = io_[current_];
      io.Offset = DWORD(offset_);
      io.OffsetHigh = DWORD(offset_ >> 32);
      if (!WriteFile(file_, data, DWORD(len), nullptr, &io)) {
        ok = GetLastError() == ERROR_IO_PENDING;
        busy_[current_] = ok;
        pending_ += ok ? 1 : 0;
      }
    }
    offset_ += len;
    ++writes_;
    current_ = (current_ + 1) % kInFlight;
    return ok;
  }
  void FinishAll() {
    for (int i = 0; i < kInFlight; ++i) Finish(i);
  }
  int pending() const { return pending_; }
  int writes() const { return writes_; }

 private:
  void Finish(int i) {
    if (!busy_[i]) return;
    DWORD put = 0;
    GetOverlappedResult(file_, &io_[i], &put, TRUE);
    busy_[i] = false;
  }

  HANDLE file_;
  bool overlapped_;
  std::vector<char> buffers_[kInFlight];
  OVERLAPPED io_[kInFlight] = {};
  bool busy_[kInFlight] = {};
  int current_ = 0;
  unsigned long long offset_ = 0;
  int pending_ = 0;
  int writes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: overlapped_writes PACKAGE OUTPUT_FILE MODE\n");
    return 2;
  }
  const bool overlapped = std::atoi(argv[3]) != 0;
  PackageImage image;
  if (!ReadPackageImage(argv[1], image)) return 1;
  const velkor::Trailer& rec = image.rec;
  const std::string& data = image.data;
  const int64_t data_end = image.data_end;

  const auto start = std::chrono::steady_clock::now();
  const velkor::ScopedHandle out(
      CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | (overlapped ? FILE_FLAG_OVERLAPPED : 0), nullptr));
  if (!out.valid()) return 1;
  bool ok = true;
  {
    Writer writer(out.get(), overlapped);
    int64_t p = rec.DataOffset;
    for (int index = 1; ok && p + 4 <= data_end; ++index) {
      const int32_t l =
          int32_t(velkor::ReadLE32(reinterpret_cast<const unsigned char*>(&data[size_t(p)])));
      const int64_t length = l < 0 ? -int64_t(l) : l;
      if (length > data_end - p - 4) {
        ok = false;
        break;
      }
      const char* block = &data[size_t(p + 4)];
      p += 4 + length;
      if (index <= rec.DescriptorCount || l <= 0) continue;
      z_stream zs{};
      if (inflateInit(&zs) != Z_OK) {
        ok = false;
        break;
      }
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block));
      zs.avail_in = uInt(length);
      int ret = Z_OK;
      while (ok && ret == Z_OK) {
        char* piece = writer.Next();
        zs.next_out = reinterpret_cast<Bytef*>(piece);
        zs.avail_out = uInt(kPiece);
        ret = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = kPiece - zs.avail_out;
        if (produced > 0) ok = writer.Write(produced);
      }
      inflateEnd(&zs);
      if (ret != Z_STREAM_END) ok = false;
    }
    writer.FinishAll();
    std::printf("%.3f\t%d\t%d\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                writer.pending(), writer.writes());
  }
  return ok ? 0 : 1;
}
