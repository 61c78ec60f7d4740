/*
 * Moves blocks through a ring of four slots between one writing thread and one worker. Three
 * growing counters, with taken_ <= done_ <= queued_, decide who owns a slot: jobs from done_ up to
 * queued_ are the worker's, those from taken_ up to done_ the writing thread's. The lock guards
 * the counters and flags but not the buffers, so inflating does not hold up queueing.
 */
#include "package/inflate_queue.h"

#include <utility>

namespace velkor {
namespace {

// How long the writing thread waits for the worker between two looks at its message queue.
constexpr std::uint32_t kPumpEveryMs = 5;

}  // namespace

InflateQueue::InflateQueue(std::unique_ptr<WorkerThread> thread) : thread_(std::move(thread)) {
  running_ = thread_ && thread_->Start([this] { Work(); });
}

InflateQueue::~InflateQueue() {
  if (!running_) return;
  thread_->Lock();
  cancelled_ = true;
  quit_ = true;
  thread_->Wake();
  thread_->Unlock();
  thread_->Join();
}

char* InflateQueue::NextInput() {
  // With queued_ at 5 this is slot 1; its buffers are made on first use and kept for later blocks.
  Job& job = jobs_[queued_ % kSlots];
  if (!job.in) {
    job.in.reset(new char[kWholeBlockBound]);
    job.out.reset(new char[kWholeBlockBound]);
  }
  return job.in.get();
}

void InflateQueue::Queue(std::int64_t offset, std::int64_t length) {
  Job& job = jobs_[queued_ % kSlots];
  job.offset = offset;
  job.length = length;
  job.out_size = 0;
  job.inflated = false;
  // The job is filled in before queued_ grows, because the worker may read it as soon as the count
  // covers it.
  thread_->Lock();
  ++queued_;
  thread_->Wake();
  thread_->Unlock();
}

InflateQueue::Job& InflateQueue::Oldest(const std::function<void()>& pump) {
  thread_->Lock();
  while (done_ <= taken_) {
    thread_->Wait(kPumpEveryMs);
    if (done_ > taken_) break;
    thread_->Unlock();
    pump();
    thread_->Lock();
  }
  thread_->Unlock();
  return jobs_[taken_ % kSlots];
}

void InflateQueue::Release() { ++taken_; }

void InflateQueue::Cancel() {
  thread_->Lock();
  cancelled_ = true;
  thread_->Unlock();
}

// The worker: inflates the queued blocks one after the other until told to quit.
void InflateQueue::Work() {
  thread_->Lock();
  for (;;) {
    while (!quit_ && done_ == queued_) thread_->Wait(WorkerThread::kForever);
    if (quit_) break;
    Job& job = jobs_[done_ % kSlots];
    // A skipped job still counts as done, so Oldest() does not wait for it forever.
    const bool skip = cancelled_;
    thread_->Unlock();
    if (!skip) {
      job.inflated = inflater_.Inflate(
          reinterpret_cast<const unsigned char*>(job.in.get()), std::size_t(job.length),
          reinterpret_cast<unsigned char*>(job.out.get()), kWholeBlockBound, &job.out_size);
    }
    thread_->Lock();
    ++done_;
    thread_->Wake();
  }
  thread_->Unlock();
}

}  // namespace velkor
