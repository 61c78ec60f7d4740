#pragma once
// The worker thread on Windows: the system's thread, critical section and condition variable.
#include <memory>

#include "base/worker_thread.h"

namespace velkor {

std::unique_ptr<WorkerThread> NewWinWorkerThread();

}  // namespace velkor
