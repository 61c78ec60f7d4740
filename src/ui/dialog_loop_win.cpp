/*
 * Pumps a dialog's messages until its flag is set.
 */
#include "ui/dialog_loop_win.h"

namespace velkor {

PendingQuit RunDialogLoop(HWND dialog, const bool& done,
                          const std::function<bool(const MSG&)>& filter) {
  PendingQuit quit;
  MSG msg;
  // A reference, read afresh each round, because dispatching a message is what sets it.
  while (!done) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      quit.pending = true;
      quit.code = msg.wParam;
      // Sent, so the dialog has handled it before the loop ends.
      SendMessageA(dialog, WM_CLOSE, 0, 0);
      break;
    }
    if (filter && filter(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return quit;
}

}  // namespace velkor
