#pragma once
// The worker thread of the tools and the tests: the C++ library's thread, mutex and condition.
#include <memory>

#include "base/worker_thread.h"

namespace velkor {

std::unique_ptr<WorkerThread> NewStdWorkerThread();

}  // namespace velkor
