// Where the stub's unpack time goes under Wine: runs the stub's own unpacker with the stub's own
// Windows host (no windows are open, so progress costs only its calls), the package read through
// one held handle as the stub reads its own file, and times every call the unpacker makes into
// the host, phase by phase. What is left over is the unpacker's own work:
// the checksum pass and inflating. Built with the win64 tree (bench/CMakeLists.txt), run by run.sh;
// not a test.
//   unpack_phases PACKAGE DIR
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "package/own_file_win.h"
#include "package/unpack.h"
#include "setup/unpack_host_win.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Phase { kRead, kCreate, kWrite, kClose, kProgress, kPump, kWait, kPhaseCount };
const char* const kPhaseNames[kPhaseCount] = {"reading the volume",
                                              "checking and creating files",
                                              "writing",
                                              "dating and closing files",
                                              "progress",
                                              "message pumping",
                                              "prescribed waits"};
double g_seconds[kPhaseCount] = {};

struct Timed {
  explicit Timed(Phase p) : phase(p), start(Clock::now()) {}
  ~Timed() { g_seconds[phase] += std::chrono::duration<double>(Clock::now() - start).count(); }
  Phase phase;
  Clock::time_point start;
};

class TimedSource final : public velkor::UnpackSource {
 public:
  explicit TimedSource(std::unique_ptr<velkor::UnpackSource> inner) : inner_(std::move(inner)) {}
  int64_t Size() const override { return inner_->Size(); }
  size_t ReadAt(int64_t offset, char* buf, size_t len) override {
    Timed t(kRead);
    return inner_->ReadAt(offset, buf, len);
  }

 private:
  std::unique_ptr<velkor::UnpackSource> inner_;
};

class TimedTarget final : public velkor::UnpackTarget {
 public:
  explicit TimedTarget(std::unique_ptr<velkor::UnpackTarget> inner) : inner_(std::move(inner)) {}
  bool Write(const char* data, size_t len) override {
    Timed t(kWrite);
    return inner_->Write(data, len);
  }
  bool Close(uint32_t dos_date) override {
    Timed t(kClose);
    return inner_->Close(dos_date);
  }

 private:
  std::unique_ptr<velkor::UnpackTarget> inner_;
};

class TimedHost final : public velkor::WinUnpackHost {
 public:
  explicit TimedHost(velkor::SetupDisplay& display) : WinUnpackHost(display) {}
  std::unique_ptr<velkor::UnpackSource> OpenVolume(const std::string& path) override {
    Timed t(kRead);
    auto inner = velkor::IsOwnFilePath(path) ? velkor::OpenPackageReader(path)
                                             : WinUnpackHost::OpenVolume(path);
    return inner ? std::make_unique<TimedSource>(std::move(inner)) : nullptr;
  }
  bool FileExists(const std::string& path) override {
    Timed t(kCreate);
    return WinUnpackHost::FileExists(path);
  }
  std::unique_ptr<velkor::UnpackTarget> OpenTarget(const std::string& path, bool append) override {
    Timed t(kCreate);
    auto inner = WinUnpackHost::OpenTarget(path, append);
    return inner ? std::make_unique<TimedTarget>(std::move(inner)) : nullptr;
  }
  std::unique_ptr<velkor::UnpackTarget> OpenTargetToAppend(const std::string& path,
                                                           bool& created) override {
    Timed t(kCreate);
    auto inner = WinUnpackHost::OpenTargetToAppend(path, created);
    return inner ? std::make_unique<TimedTarget>(std::move(inner)) : nullptr;
  }
  void Progress(int kind, int64_t range, int64_t position, int step) override {
    Timed t(kProgress);
    WinUnpackHost::Progress(kind, range, position, step);
  }
  void PumpMessages() override {
    Timed t(kPump);
    WinUnpackHost::PumpMessages();
  }
  void WaitPumping(uint32_t milliseconds) override {
    Timed t(kWait);
    WinUnpackHost::WaitPumping(milliseconds);
  }
  void ViewerLine(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unpack_phases PACKAGE DIR\n");
    return 2;
  }
  if (!velkor::OpenOwnFile(argv[1])) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  velkor::NoSetupDisplay display;
  TimedHost host(display);
  velkor::UnpackProcessState state;
  const auto start = Clock::now();
  const velkor::UnpackResult result =
      velkor::UnpackPackage(host, argv[1], argv[2], "", velkor::UnpackOptions(), state);
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  if (!result.checksum_ok || result.main_entry.empty()) {
    std::fprintf(stderr, "unpacking failed\n");
    return 1;
  }
  // One line per phase, "name<TAB>seconds", the unpack time (without the prescribed waits) first.
  double own = total - g_seconds[kWait];
  std::printf("unpacking\t%.3f\n", own);
  for (int i = 0; i < kPhaseCount; ++i) {
    std::printf("%s\t%.3f\n", kPhaseNames[i], g_seconds[i]);
    if (i != kWait) own -= g_seconds[i];
  }
  std::printf("checksum and inflating\t%.3f\n", own);
  return 0;
}
