/*
 * Checks the trace functions from two sides. The formatting functions are called directly with
 * tables of inputs and expected text, while the functions with side effects run against a backend
 * that keeps log appends, file moves and viewer pieces in memory. That backend also tracks file
 * sizes, so the size limit of the log can be tested without a disk. Backend, enabled flag and
 * indent are process-wide, so a test that changes them has to put them back before the next one
 * runs.
 */
#include "base/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace velkor {
namespace {

class RecordingBackend : public TraceBackend {
 public:
  std::string Stamp() override { return "01/02/05 09:05:03"; }
  std::uint32_t ThreadId() override { return thread_id; }
  std::string ProgramPath() override { return program_path; }
  // The size entry of a path not seen before starts at 0, so the first append after a move begins
  // a fresh log.
  void AppendToFile(const std::string& path, const std::string& bytes) override {
    appends.emplace_back(path, bytes);
    sizes[path] += static_cast<std::int64_t>(bytes.size());
  }
  // The files' sizes as the appends and moves left them: a small disk.
  std::int64_t FileSize(const std::string& path) override {
    // Uses find rather than the index operator, which would insert an entry for a file that was
    // only asked about and upset the count of files checked later.
    const auto found = sizes.find(path);
    return found == sizes.end() ? -1 : found->second;
  }
  // A move is recorded even when the source does not exist. Otherwise the target takes the
  // source's size, whatever it had before, and the source is gone, so its next FileSize is -1.
  void MoveReplacing(const std::string& from, const std::string& to) override {
    moves.emplace_back(from, to);
    const auto found = sizes.find(from);
    if (found == sizes.end()) return;
    sizes[to] = found->second;
    sizes.erase(from);
  }
  // Keeps one entry per call, so the pieces of one viewer line stay together.
  void SendViewerPieces(const std::vector<std::string>& pieces) override {
    viewer_lines.push_back(pieces);
  }

  std::uint32_t thread_id = 42;
  std::string program_path = "C:\\Prog\\agent.exe";
  std::vector<std::pair<std::string, std::string>> appends;
  std::vector<std::vector<std::string>> viewer_lines;
  std::map<std::string, std::int64_t> sizes;
  std::vector<std::pair<std::string, std::string>> moves;
};

// Installs a recording backend and restores the process-wide defaults afterwards.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTraceBackend(&backend_); }
  // The backend is a member of the fixture, so the global pointer to it must be cleared before the
  // fixture is destroyed.
  void TearDown() override {
    SetTraceBackend(nullptr);
    SetTracingEnabled(false);
    SetTraceIndent("   ");
  }
  RecordingBackend backend_;
};

// The thread id is right-aligned to five places after one blank, and the indent follows with
// nothing between. Id 42 therefore has four blanks before it: the separator and three of padding.
// Longer ids widen the line instead of being cut.
TEST(TraceFormat, LineLayout) {
  struct Case {
    const char* name;
    std::uint32_t thread_id;
    const char* indent;
    const char* message;
    const char* expected;
  } cases[] = {
      {"short id padded to 5", 42, "   ", "Start", "01/02/05 09:05:03    42   Start\r\n"},
      {"5-digit id unpadded", 12345, "   ", "x", "01/02/05 09:05:03 12345   x\r\n"},
      {"7-digit id not cut", 1234567, "   ", "x", "01/02/05 09:05:03 1234567   x\r\n"},
      {"transient indent", 7, " X ", "WinMain", "01/02/05 09:05:03     7 X WinMain\r\n"},
      {"empty message", 42, "   ", "", "01/02/05 09:05:03    42   \r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTraceLine("01/02/05 09:05:03", c.thread_id, c.indent, c.message), c.expected)
        << c.name;
}

// The X_ prefix is added only when the file name lacks it, so setup.exe and X_setup.exe share one
// log.
TEST(TraceFormat, LogFileNameSharedByAgentAndTransientCopy) {
  struct Case {
    const char* program;
    const char* log;
  } cases[] = {
      {"C:\\Prog\\setup.exe", "C:\\Prog\\X_setup.log"},
      {"C:\\Prog\\X_setup.exe", "C:\\Prog\\X_setup.log"},
      {"C:\\Prog\\x_setup.exe", "C:\\Prog\\X_x_setup.log"},  // the prefix test has case
      {"C:\\My.Dir\\agent", "C:\\My.Dir\\X_agent.log"},      // no extension, dotted folder
      {"C:\\Prog\\a.b.exe", "C:\\Prog\\X_a.b.log"},          // only the last extension
      {"agent.exe", "X_agent.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceLogFileNameFor(c.program), c.log) << c.program;
}

TEST(TraceFormat, FullLogIsMovedToTheOldName) {
  struct Case {
    const char* log;
    const char* old;
  } cases[] = {
      {"C:\\Prog\\X_agent.log", "C:\\Prog\\X_agent.old"},
      {"C:\\My.Dir\\X_agent", "C:\\My.Dir\\X_agent.old"},  // no extension, dotted folder
      {"C:\\Prog\\X_a.b.log", "C:\\Prog\\X_a.b.old"},
      {"X_agent.log", "X_agent.old"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceLogOldFileNameFor(c.log), c.old) << c.log;

  // A log is full when it already holds something and the new line would take it past the limit.
  // With limit - 100 bytes in it, a line of 100 still fits and one of 101 does not.
  struct Size {
    std::int64_t size;
    std::size_t line;
    bool full;
  } sizes[] = {
      {-1, 100, false},                    // no log yet, or one that cannot be asked
      {0, 2 * kTraceLogLimit, false},      // a line longer than the limit is still written
      {kTraceLogLimit - 100, 100, false},  // exactly at the limit
      {kTraceLogLimit - 100, 101, true},   // one byte past it
      {kTraceLogLimit, 1, true},
      {10 * kTraceLogLimit, 1, true},  // a log that another program let grow
  };
  for (const Size& c : sizes)
    EXPECT_EQ(TraceLogIsFull(c.size, c.line), c.full) << c.size << " + " << c.line;
}

// The line end counts as part of the text: 300 letters and a newline are 301 bytes, cut into 128,
// 128 and 45. With 128 letters the newline is left over as a piece of its own.
TEST(TraceFormat, ViewerPiecesOf128) {
  auto sizes = [](const std::string& text) {
    std::vector<std::size_t> out;
    for (const std::string& piece : CutViewerPieces(text)) out.push_back(piece.size());
    return out;
  };
  EXPECT_EQ(sizes(std::string(300, 'a') + "\n"), (std::vector<std::size_t>{128, 128, 45}));
  EXPECT_EQ(sizes(std::string(127, 'a') + "\n"), (std::vector<std::size_t>{128}));
  EXPECT_EQ(sizes(std::string(128, 'a') + "\n"), (std::vector<std::size_t>{128, 1}));
  EXPECT_EQ(sizes("\n"), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(CutViewerPieces("").empty());

  // The letters vary so that swapped pieces would show: the first starts with 'a', the second with
  // 'y', as 128 is not a multiple of 26.
  std::string line;
  for (int i = 0; i < 300; ++i) line.push_back(static_cast<char>('a' + i % 26));
  line.push_back('\n');
  std::string joined;
  for (const std::string& piece : CutViewerPieces(line)) joined += piece;
  EXPECT_EQ(joined, line);
}

TEST_F(TraceTest, DebugTraceWritesOnlyWhenEnabled) {
  DebugTrace("off");
  EXPECT_TRUE(backend_.appends.empty());

  SetTracingEnabled(true);
  SetTraceIndent(" X ");
  DebugTrace("CheckTestMode");
  ASSERT_EQ(backend_.appends.size(), 1u);
  EXPECT_EQ(backend_.appends[0].first, "C:\\Prog\\X_agent.log");
  EXPECT_EQ(backend_.appends[0].second, "01/02/05 09:05:03    42 X CheckTestMode\r\n");
}

// Months of tracing: the log never passes the limit, the older part stays under the old name,
// and nothing else is ever written.
TEST_F(TraceTest, LogIsKeptUnderItsLimitAndItsOlderPartUnderTheOldName) {
  SetTracingEnabled(true);
  const std::string message(90, 'm');
  // Measured with the same formatter and the default indent, so it equals what DebugTrace appends:
  // 17 for the stamp, 1 blank, 5 for the id, 3 of indent, 90 of message and 2 for the line end,
  // 118 bytes.
  const std::int64_t line = static_cast<std::int64_t>(
      FormatTraceLine(backend_.Stamp(), backend_.thread_id, "   ", message).size());
  // The division rounds down, so the extra line takes the total past three limits and forces the
  // third move.
  const std::int64_t lines = 3 * kTraceLogLimit / line + 1;  // three limits' worth
  std::int64_t largest = 0;
  for (std::int64_t i = 0; i < lines; ++i) {
    DebugTrace(message);
    largest = std::max(largest, backend_.FileSize("C:\\Prog\\X_agent.log"));
  }
  EXPECT_LE(largest, kTraceLogLimit);
  // At its largest the log had no room for one more line.
  EXPECT_GT(largest, kTraceLogLimit - line) << "moved aside only when full";
  ASSERT_EQ(backend_.moves.size(), 3u);
  for (const auto& move : backend_.moves) {
    EXPECT_EQ(move.first, "C:\\Prog\\X_agent.log");
    EXPECT_EQ(move.second, "C:\\Prog\\X_agent.old");
  }
  // Each move replaces the previous old part, so three moves still leave two files.
  EXPECT_EQ(backend_.sizes.size(), 2u) << "the log and its old part, nothing more";
  EXPECT_LE(backend_.FileSize("C:\\Prog\\X_agent.old"), kTraceLogLimit);
}

// The name is worked out from the program path once, so a later change of that path has no effect
// while the backend stays installed.
TEST_F(TraceTest, LogFileNameIsKeptAfterFirstUse) {
  EXPECT_EQ(TraceLogFileName(), "C:\\Prog\\X_agent.log");
  backend_.program_path = "C:\\Other\\other.exe";
  EXPECT_EQ(TraceLogFileName(), "C:\\Prog\\X_agent.log");
}

// The arguments are joined with nothing between them and a newline is added; the blanks in the
// expected text come from the arguments themselves. Nothing reaches the log file.
TEST_F(TraceTest, ViewerLinesAreWrittenWithTracingOff) {
  ViewerWriteLine(1234, " ==== STUB START ====> ", "a.exe /x", '<');
  ViewerWriteLine();
  ViewerWriteLine("EjectCD-2: ", std::string("\\\\.\\E:"), " ", 4294967295u, " ", -5);
  ASSERT_EQ(backend_.viewer_lines.size(), 3u);
  EXPECT_EQ(backend_.viewer_lines[0],
            std::vector<std::string>{"1234 ==== STUB START ====> a.exe /x<\n"});
  EXPECT_EQ(backend_.viewer_lines[1], std::vector<std::string>{"\n"});
  EXPECT_EQ(backend_.viewer_lines[2],
            std::vector<std::string>{"EjectCD-2: \\\\.\\E: 4294967295 -5\n"});
  EXPECT_TRUE(backend_.appends.empty());
}

// Uses no fixture, so no backend is installed. Tracing is switched on to show that the missing
// backend, not the flag, drops the output, and must be switched off by hand because there is no
// TearDown.
TEST(TraceWithoutBackend, OutputsAreDropped) {
  SetTracingEnabled(true);
  DebugTrace("nothing to write to");
  ViewerWriteLine("nothing to send to");
  EXPECT_EQ(TraceLogFileName(), "");
  SetTracingEnabled(false);
}

}  // namespace
}  // namespace velkor
