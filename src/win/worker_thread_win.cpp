/*
 * Runs one function on a system thread, with a lock and a wake-up signal for both sides to share.
 * Start stores the function before it creates the thread, because Run may call it at once.
 */
#include "win/worker_thread_win.h"

#include <windows.h>

#include <utility>

#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

class WinWorkerThread final : public WorkerThread {
 public:
  WinWorkerThread() {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&wake_);
  }
  ~WinWorkerThread() override {
    // The thread uses this object, so it must end before the lock and work_ go.
    Join();
    DeleteCriticalSection(&lock_);
  }

  bool Start(std::function<void()> work) override {
    work_ = std::move(work);
    thread_.reset(CreateThread(nullptr, 0, &Run, this, 0, nullptr));
    return thread_.valid();
  }
  void Join() override {
    if (thread_.valid()) WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
  }
  void Lock() override { EnterCriticalSection(&lock_); }
  void Unlock() override { LeaveCriticalSection(&lock_); }
  void Wait(std::uint32_t milliseconds) override {
    // Call with the lock held: it is released during the sleep and taken again before the return.
    // Wake-ups can come without cause, so callers must recheck their condition.
    SleepConditionVariableCS(&wake_, &lock_, milliseconds == kForever ? INFINITE : milliseconds);
  }
  void Wake() override { WakeAllConditionVariable(&wake_); }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<WinWorkerThread*>(self)->work_();
    return 0;
  }

  std::function<void()> work_;
  ScopedHandle thread_;
  CRITICAL_SECTION lock_;
  CONDITION_VARIABLE wake_;
};

}  // namespace

std::unique_ptr<WorkerThread> NewWinWorkerThread() { return std::make_unique<WinWorkerThread>(); }

}  // namespace velkor
