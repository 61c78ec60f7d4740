#include "interrupts.h"

#include <csignal>
#include <cstdlib>
#include <thread>
#ifndef _WIN32
#include <pthread.h>
#endif

#include "pending_files.h"

namespace velkor::pack {

#ifndef _WIN32

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

// Waits for an interrupt on a thread of its own, where the cleanup may take locks and call
// anything: every other thread keeps the signals blocked.
void WatchForInterrupt() {
  const sigset_t set = InterruptSignals();
  int signal = 0;
  if (sigwait(&set, &signal) != 0) return;
  RemoveAllTemporaryFiles();
  // End as the signal ends a program, so a shell sees 130 after Ctrl-C.
  std::signal(signal, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
  const sigset_t set = InterruptSignals();
  // Blocked here, before any thread exists, so every thread inherits the block.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WatchForInterrupt).detach();
}

#else

namespace {

// The C library runs the handler of Ctrl-C on a thread of its own.
void OnInterrupt(int signal) {
  RemoveAllTemporaryFiles();
  std::_Exit(128 + signal);
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  std::signal(SIGBREAK, OnInterrupt);
}

#endif

}  // namespace velkor::pack
