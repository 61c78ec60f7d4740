/*
 * Builds trace lines and appends them to a log file through an installed backend, first moving
 * aside a log that would outgrow its limit. One shared state holds backend, switch, indent and log
 * name. DebugTrace does nothing until a backend is set and tracing is on; ViewerWriteText needs
 * only the backend.
 */
#include "base/trace.h"

#include "base/text.h"

#include <utility>

namespace velkor {

namespace {

struct TraceState {
  TraceBackend* backend = nullptr;
  bool enabled = false;
  std::string indent = "   ";
  std::string log_file;  // empty until first use
};

// Built on the first call, so its strings exist even when another static object's constructor
// traces.
TraceState& State() {
  static TraceState state;
  return state;
}

}  // namespace

// Forgets the log name so that it is derived again from the new backend; a name given by
// SetTraceLogProgram must therefore be set after this call.
void SetTraceBackend(TraceBackend* backend) {
  State().backend = backend;
  State().log_file.clear();
}

bool TracingEnabled() { return State().enabled; }
void SetTracingEnabled(bool enabled) { State().enabled = enabled; }

void SetTraceIndent(const std::string& indent) { State().indent = indent; }
const std::string& TraceIndent() { return State().indent; }

std::string TraceLogFileName() {
  TraceState& s = State();
  if (s.log_file.empty() && s.backend) s.log_file = TraceLogFileNameFor(s.backend->ProgramPath());
  return s.log_file;
}

void SetTraceLogProgram(const std::string& program_path) {
  State().log_file = TraceLogFileNameFor(program_path);
}

void DebugTrace(const std::string& text) {
  TraceState& s = State();
  if (!s.enabled || !s.backend) return;
  std::string line = FormatTraceLine(s.backend->Stamp(), s.backend->ThreadId(), s.indent, text);
  const std::string log = TraceLogFileName();
  if (TraceLogIsFull(s.backend->FileSize(log), line.size()))
    s.backend->MoveReplacing(log, TraceLogOldFileNameFor(log));
  s.backend->AppendToFile(log, line);
}

bool TraceLogIsFull(std::int64_t size, std::size_t line_size) {
  // An empty log is never full, so a line longer than the limit is still written. The test also
  // keeps a negative size from becoming huge in the cast.
  return size > 0 &&
         static_cast<std::uint64_t>(size) + line_size > static_cast<std::uint64_t>(kTraceLogLimit);
}

void ViewerWriteText(std::string line) {
  TraceBackend* backend = State().backend;
  if (!backend) return;
  line.push_back('\n');
  backend->SendViewerPieces(CutViewerPieces(line));
}

std::string FormatTraceLine(const std::string& stamp, std::uint32_t thread_id,
                            const std::string& indent, const std::string& message) {
  std::string id = std::to_string(thread_id);
  if (id.size() < 5) id.insert(0, 5 - id.size(), ' ');
  std::string line;
  line.reserve(stamp.size() + 1 + id.size() + indent.size() + message.size() + 2);
  line.append(stamp).append(" ").append(id).append(indent).append(message).append("\r\n");
  return line;
}

std::string TraceLogFileNameFor(const std::string& program_path) {
  std::string name = FileTitlePart(program_path, false);
  // "C:\a\setup.exe" gives "C:\a\X_setup.log"; a name that already has the prefix does not get it
  // twice.
  if (name.compare(0, 2, "X_") != 0) name.insert(0, "X_");
  return FolderPart(program_path) + name + ".log";
}

std::string TraceLogOldFileNameFor(const std::string& log_file) {
  const std::size_t name = log_file.find_last_of("\\/:") + 1;  // npos + 1 is 0
  const std::size_t dot = log_file.rfind('.');
  // A dot before the name belongs to a folder: "C:\a.b\log" becomes "C:\a.b\log.old".
  const std::size_t end = dot == std::string::npos || dot < name ? log_file.size() : dot;
  return log_file.substr(0, end) + ".old";
}

std::vector<std::string> CutViewerPieces(const std::string& text) {
  std::vector<std::string> pieces;
  // The last piece may be shorter; empty text gives no pieces.
  for (std::size_t at = 0; at < text.size(); at += kViewerPieceSize)
    pieces.push_back(text.substr(at, kViewerPieceSize));
  return pieces;
}

}  // namespace velkor
