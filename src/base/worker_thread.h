#pragma once
// One thread beside the main one, with the lock and the wake-up the two share. Each platform
// gives its own (win/worker_thread_win.h; the tools take the C++ library's).

#include <cstdint>
#include <functional>

namespace velkor {

class WorkerThread {
 public:
  virtual ~WorkerThread() = default;
  // Runs `work` on a new thread; false when none could be started.
  virtual bool Start(std::function<void()> work) = 0;
  // Waits until the thread has ended.
  virtual void Join() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // With the lock held: lets it go, sleeps until Wake() or `milliseconds` (kForever: no limit),
  // and takes it again.
  static constexpr std::uint32_t kForever = 0xFFFFFFFF;
  virtual void Wait(std::uint32_t milliseconds) = 0;
  // Wakes every thread in Wait().
  virtual void Wake() = 0;
};

}  // namespace velkor
