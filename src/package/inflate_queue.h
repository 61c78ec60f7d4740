#pragma once
// Whole blocks inflated on a worker thread ahead of the thread that writes them. The writing
// thread reads each block into a free slot and queues it; the worker inflates the queued blocks
// in order; the writing thread takes them back in the same order, writes their files and frees
// their slots. A few slots bound the memory and the work done ahead. Everything the user sees
// (files, progress, boxes) stays with the writing thread; the worker only turns bytes into bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/worker_thread.h"
#include "package/block_inflate.h"

namespace velkor {

class InflateQueue {
 public:
  static constexpr int kSlots = 4;

  // A queued block and, once the worker is through with it, its inflated bytes.
  struct Job {
    std::int64_t offset = 0;  // of the block's data in the volume
    std::int64_t length = 0;
    std::unique_ptr<char[]> in;   // kWholeBlockBound bytes, made with the slot
    std::unique_ptr<char[]> out;  // kWholeBlockBound bytes, made with the slot
    std::size_t out_size = 0;
    bool inflated = false;  // false: refused, or skipped after Cancel(); see WholeBlockInflater
  };

  // Starts the worker on `thread`; ready() tells whether it runs.
  explicit InflateQueue(std::unique_ptr<WorkerThread> thread);
  // Stops the worker at the next block and waits for its thread to end.
  ~InflateQueue();
  InflateQueue(const InflateQueue&) = delete;
  InflateQueue& operator=(const InflateQueue&) = delete;

  bool ready() const { return running_; }
  bool empty() const { return queued_ == taken_; }
  bool full() const { return queued_ - taken_ == kSlots; }

  // The input buffer of the next free slot (not full()), for a block of up to kWholeBlockBound
  // bytes; Queue() then hands it to the worker.
  char* NextInput();
  void Queue(std::int64_t offset, std::int64_t length);

  // Waits for the oldest queued block (not empty()), calling `pump` every few milliseconds while
  // it waits; the job stays valid until Release().
  Job& Oldest(const std::function<void()>& pump);
  // Frees the oldest block's slot.
  void Release();

  // The worker skips every block it has not started; what it skips comes back not inflated.
  void Cancel();

 private:
  void Work();

  std::unique_ptr<WorkerThread> thread_;
  bool running_ = false;
  Job jobs_[kSlots];
  // Counts of blocks: queued, taken back by the writing thread (its own), and finished by the
  // worker. queued_, done_, cancelled_ and quit_ are shared under the lock.
  std::uint64_t queued_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t done_ = 0;
  bool cancelled_ = false;
  bool quit_ = false;
  WholeBlockInflater inflater_;  // the worker's own
};

}  // namespace velkor
