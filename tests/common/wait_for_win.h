#pragma once
// The one wait of the tests that run whole programs: until an event has happened (a file, a
// window, a notification, a process end), with a generous limit that only bounds a hang.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace velkor::test {

// Long enough for the slowest event seen under a loaded Wine; reached only when something hangs.
inline constexpr DWORD kEventLimitMs = 90000;

// Dispatches every message waiting in this thread's queue.
inline void DispatchPendingMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Waits until `done` holds, dispatching this thread's messages meanwhile (the test's own windows,
// a listener say, go on receiving) and waking on each new message. When the limit passes first,
// the failure names `what` was waited for, as in ASSERT_TRUE(WaitFor("the agent's end", ...)).
// Once `done` holds, the messages posted to this thread before the event are dispatched too: a
// program that posts a notification and then writes the line waited for must not have the
// notification found missing because the line came between two looks at the queue.
inline ::testing::AssertionResult WaitFor(const std::string& what,
                                          const std::function<bool()>& done,
                                          DWORD limit_ms = kEventLimitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    DispatchPendingMessages();
    if (done()) {
      DispatchPendingMessages();
      return ::testing::AssertionSuccess();
    }
    // Unsigned difference: right across the tick counter's wrap.
    if (GetTickCount() - start > limit_ms) {
      return ::testing::AssertionFailure()
             << "gave up waiting for " << what << " after " << limit_ms / 1000 << " s";
    }
    // The next message or the next look, whichever comes first; not a wait for anything.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

}  // namespace velkor::test
