/*
 * Runs work on a std::thread and pairs one mutex with one condition. Wait must be called with the
 * lock held, and its caller must recheck its condition afterwards, as waits can end spuriously.
 */
#include "std_worker_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace velkor {
namespace {

class StdWorkerThread final : public WorkerThread {
 public:
  // Destroying a joinable std::thread would terminate the process, so this blocks until the work
  // returns.
  ~StdWorkerThread() override { Join(); }

  bool Start(std::function<void()> work) override {
    thread_ = std::thread(std::move(work));
    return true;
  }
  void Join() override {
    if (thread_.joinable()) thread_.join();
  }
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  void Wait(std::uint32_t milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    if (milliseconds == kForever)
      wake_.wait(lock);
    else
      wake_.wait_for(lock, std::chrono::milliseconds(milliseconds));
    // Otherwise the destructor would unlock the mutex and the caller's own Unlock would be
    // undefined.
    lock.release();  // the caller still holds it
  }
  void Wake() override { wake_.notify_all(); }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace

std::unique_ptr<WorkerThread> NewStdWorkerThread() { return std::make_unique<StdWorkerThread>(); }

}  // namespace velkor
