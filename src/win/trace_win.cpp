/*
 * Feeds the portable trace code from Windows: one backend object supplies time stamps, thread
 * numbers and file operations, and carries viewer lines to another program's window.
 * InitDebugOutputs builds that object once and hands it to SetTraceBackend; until then
 * ViewerMessage gives 0. Viewer pieces go out one by one under a lock, each as a global atom whose
 * number travels in a window message.
 */
#include "win/trace_win.h"

#include <cstdint>

#include "base/trace.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/system_info_win.h"
#include "win/text_win.h"

namespace velkor {

namespace {

class WindowsTraceBackend final : public TraceBackend {
 public:
  WindowsTraceBackend() : message_(RegisterWindowMessageA(kViewerMessageName)) {
    InitializeCriticalSection(&lock_);
  }
  ~WindowsTraceBackend() override { DeleteCriticalSection(&lock_); }

  UINT message() const { return message_; }

  std::string Stamp() override { return StampText(NowDateTime()); }
  std::uint32_t ThreadId() override { return GetCurrentThreadId(); }
  std::string ProgramPath() override { return ExePath(); }
  void AppendToFile(const std::string& path, const std::string& bytes) override {
    if (!path.empty()) AppendStringToFile(path, bytes);
  }
  std::int64_t FileSize(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // -1 tells a path that is empty or cannot be queried from an empty file, whose size is 0.
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
      return -1;
    // The cast comes before the shift, since a 32-bit value cannot be shifted by 32. High 1 and
    // low 5 give 4294967301.
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  void MoveReplacing(const std::string& from, const std::string& to) override {
    MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
  }

  void SendViewerPieces(const std::vector<std::string>& pieces) override {
    // Held for the whole list, so lines of two threads do not mix; it also guards hung_viewer_.
    EnterCriticalSection(&lock_);
    for (const std::string& piece : pieces) SendPiece(piece);
    LeaveCriticalSection(&lock_);
  }

 private:
  void SendPiece(const std::string& piece) {
    HWND viewer = FindWindowA(kViewerWindowClass, nullptr);
    if (!viewer || viewer == hung_viewer_) return;
    // The atom carries a zero-terminated name: a piece is cut at its first NUL byte, and a
    // piece that starts with one has nothing to carry.
    const std::string text = piece.substr(0, piece.find('\0'));
    if (text.empty()) return;
    const ScopedGlobalAtom atom(GlobalAddAtomA(text.c_str()));
    if (!atom.valid()) return;
    DWORD_PTR result = 0;
    // A failed send marks the viewer as hung only if its window still exists; one that closed
    // meanwhile is not blamed.
    if (!SendMessageTimeoutA(viewer, message_, 1, static_cast<LPARAM>(atom.get()),
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, kViewerSendTimeoutMs, &result) &&
        IsWindow(viewer))
      hung_viewer_ = viewer;
  }

  UINT message_;
  CRITICAL_SECTION lock_;
  HWND hung_viewer_ = nullptr;
};

WindowsTraceBackend* g_backend = nullptr;

}  // namespace

void InitDebugOutputs() {
  if (g_backend) return;
  // Lives until the process ends: lines may be written up to the last moment.
  static WindowsTraceBackend backend;
  g_backend = &backend;
  SetTraceBackend(g_backend);
}

UINT ViewerMessage() { return g_backend ? g_backend->message() : 0; }

}  // namespace velkor
