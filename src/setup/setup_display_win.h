#pragma once
// What a setup run shows while it works: the status line, the progress bars and the window that
// holds them. The setup run, the internet download and the unpacker report through it; the
// stub's main window implements it, and tests put a recorder in its place.
#include <windows.h>

#include <string>

namespace velkor {

class SetupDisplay {
 public:
  virtual ~SetupDisplay() = default;

  // The status line's text in the given font; charsets 177 and 178 read right to left.
  virtual void SetStatusText(const std::string& text, const std::string& face, int size,
                             int charset) = 0;
  // Starts a run of progress steps: the main bar goes from 0 to `range`, stands at `position`
  // and moves `step` at each StepProgress; the activity bar starts over.
  virtual void SetProgressRange(int range, int position, int step) = 0;
  // One step on both bars.
  virtual void StepProgress() = 0;
  // `steps` steps at once: the bars end where as many StepProgress calls leave them.
  virtual void StepProgressBy(int steps) {
    for (int i = 0; i < steps; ++i) StepProgress();
  }
  // Shows the activity bar beside the status line (the package asks for it).
  virtual void ShowActivityBar() = 0;
  // Shows or hides the window that holds the status line and the bars.
  virtual void Show(bool visible) = 0;
  // That window, as the owner of what the run shows on top of it; nullptr when there is none.
  virtual HWND OwnerWindow() = 0;
};

// Shows nothing: for work done with no window open.
class NoSetupDisplay : public SetupDisplay {
 public:
  void SetStatusText(const std::string&, const std::string&, int, int) override {}
  void SetProgressRange(int, int, int) override {}
  void StepProgress() override {}
  void ShowActivityBar() override {}
  void Show(bool) override {}
  HWND OwnerWindow() override { return nullptr; }
};

}  // namespace velkor
