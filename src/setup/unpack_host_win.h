#pragma once
// The unpacker's host on Windows: files through the system, progress on the setup display's
// bars, the stub's own message boxes, the viewer channel and waits that keep the window
// responsive.
#include "package/unpack.h"
#include "setup/setup_display_win.h"

namespace velkor {

class WinUnpackHost : public UnpackHost {
 public:
  // The display shows the progress; it must outlive the host.
  explicit WinUnpackHost(SetupDisplay& display) : display_(display) {}
  ~WinUnpackHost() override { ShowPendingSteps(); }

  std::unique_ptr<UnpackSource> OpenVolume(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::unique_ptr<UnpackTarget> OpenTarget(const std::string& path, bool append) override;
  std::unique_ptr<UnpackTarget> OpenTargetToAppend(const std::string& path, bool& created) override;
  int64_t FileSize(const std::string& path) override;
  int64_t FreeBytes(const std::string& path) override;
  bool CreateFolder(const std::string& path, std::string& error_text) override;
  void CopyFileDate(const std::string& from, const std::string& to) override;
  std::string LastErrorText() override;

  void Progress(int kind, int64_t range, int64_t position, int step) override;
  void PumpMessages() override;
  void WaitPumping(uint32_t milliseconds) override;
  uint32_t TickCount() override;
  void ErrorBox(const std::string& text, const std::string& buttons, uint8_t charset) override;
  bool OkCancelBox(const std::string& text, const std::string& caption, const std::string& buttons,
                   uint8_t charset) override;
  void EjectMedia(const std::string& path_on_drive) override;
  void RegisterAutoPlayQuery() override;
  void ViewerLine(const std::string& line) override;
  uint32_t ProcessId() override;
  std::unique_ptr<WorkerThread> NewWorkerThread() override;

 private:
  // Opens for appending or replacing; `created` tells whether the file was missing.
  std::unique_ptr<UnpackTarget> Open(const std::string& path, bool append, bool& created);
  // Shows the progress steps taken since the bars were last moved.
  void ShowPendingSteps();

  SetupDisplay& display_;
  std::string last_error_;
  uint32_t last_pump_ = 0;   // tick count of the last look at the message queue
  int pending_steps_ = 0;    // progress steps not shown on the bars yet
  uint32_t last_steps_ = 0;  // tick count of the last time the bars were moved
};

}  // namespace velkor
