#pragma once
// The nested message loop of the stub's own dialogs.
#include <windows.h>

#include <functional>

namespace velkor {

// A quit message that reached a dialog's loop and has to go on to the loop that runs after it.
struct PendingQuit {
  bool pending = false;
  WPARAM code = 0;
};

// Dispatches every message of the thread (after `filter`, when given, which returns true for a
// message it handled itself) until `done` is set or the thread's queue fails. A quit message that
// arrives meanwhile closes `dialog` as its Close command would (WM_CLOSE, sent) and ends the loop;
// it is returned so the caller can post it again once the dialog is gone.
PendingQuit RunDialogLoop(HWND dialog, const bool& done,
                          const std::function<bool(const MSG&)>& filter = {});

}  // namespace velkor
