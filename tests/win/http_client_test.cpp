// The download client against the nginx that the ctest fixture starts on 127.0.0.1 (see
// scripts/nginx-fixture.sh). Each test serves its own files from the fixture's www folder.
#include <winsock2.h>  // before <windows.h>, which the other headers bring

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/trace.h"
#include "common/test_env_win.h"
#include "net/http_win.h"
#include "net/wininet_api_win.h"

namespace velkor {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::ScratchDir;
using test::WriteWholeFile;

using test::FixtureDir;
using test::FixtureValue;

std::string Url(const std::string& path) {
  return "http://127.0.0.1:" + FixtureValue("port") + "/" + path;
}

std::string WwwPath(const std::string& name) { return FixtureDir() + "\\www\\" + name; }

// Reproducible bytes that differ per seed.
std::string Bytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

uint64_t Hash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Files in `dir` whose names start with `prefix` (the pattern "a.bin.*" also matches "a.bin").
std::vector<std::string> FilesLike(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((dir + "\\" + prefix + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && name.rfind(prefix, 0) == 0) {
      names.push_back(name);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

// nginx logs a request only after its last byte went out, which can be a moment after the client
// has read it: wait for the line (the limit only bounds a hang).
bool AccessLogHas(const std::string& line) {
  return test::WaitUntil(30000, [&] {
    return ReadWholeFile(FixtureDir() + "\\logs\\access.log").find(line) != std::string::npos;
  });
}

// What the progress procedure saw, and a hook run on every chunk.
struct ProgressLog final : DownloadProgress {
  int starts = 0, steps = 0;
  int range = -1, step = -1, position = -1;
  std::string last_text;
  std::function<void(int)> on_chunk;  // gets the number of chunks so far

  void DownloadProgressProc(int kind, int reserved, int range_arg, const std::string& text,
                            int step_arg, int position_arg) override {
    EXPECT_EQ(reserved, 0);
    last_text = text;
    if (kind == 0) {
      ++starts;
      range = range_arg;
      step = step_arg;
      position = position_arg;
    } else if (kind == 1) {
      ++steps;
      if (on_chunk) on_chunk(steps);
    }
  }

  void AbortAfterChunks(int n) {
    on_chunk = [n](int chunks) {
      if (chunks == n) SetDownloadAbort(true);
    };
  }
};

// A TCP port on 127.0.0.1 that refuses every connection for as long as the object lives: the
// socket is bound, so nothing else can take the port, but it never listens.
class RefusingPort {
 public:
  RefusingPort() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof addr;
    if (socket_ != INVALID_SOCKET &&
        bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~RefusingPort() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  // 0 when no port could be bound.
  int port() const { return port_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// Keeps what reaches the viewer channel, so the client's lines can be read back without a viewer.
class ViewerRecorder final : public TraceBackend {
 public:
  ViewerRecorder() { SetTraceBackend(this); }
  ~ViewerRecorder() override { SetTraceBackend(nullptr); }
  std::string Stamp() override { return ""; }
  std::uint32_t ThreadId() override { return 0; }
  std::string ProgramPath() override { return ""; }
  void AppendToFile(const std::string&, const std::string&) override {}
  void SendViewerPieces(const std::vector<std::string>& pieces) override {
    for (const std::string& piece : pieces) text += piece;
  }
  std::string text;
};

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FixtureValue("port").empty()) << "nginx fixture not running";
    SetDownloadAbort(false);
  }
  void TearDown() override { SetDownloadAbort(false); }

  // Downloads into `target` ("" for memory); returns the error text. The offset the transfer
  // continued from lands in resumed_from_.
  std::string Download(const std::string& url, const std::string& target,
                       std::string* content = nullptr) {
    std::string error, data;
    resumed_from_ = -1;
    HTTP_DownloadFile_Incremental(nullptr, url, target, error, &log_, data, &resumed_from_);
    if (content != nullptr) *content = data;
    return error;
  }

  ScratchDir dir_{"http"};
  ProgressLog log_;
  int32_t resumed_from_ = -1;
};

TEST_F(HttpClient, SizeQuery) {
  ASSERT_TRUE(WriteWholeFile(WwwPath("size.bin"), Bytes(12345, 1)));
  ASSERT_TRUE(WriteWholeFile(WwwPath("size.txt"), "chunked text"));
  const RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/size.bin";
  struct Case {
    std::string url;
    int32_t size;
  } const kCases[] = {
      {Url("size.bin"), 12345},
      {Url("chunked/size.txt"), -1},  // no Content-Length
      {closed, -1},                   // connection refused
      {"http://127.0.0.1:0/x", -1},
  };
  for (const Case& c : kCases) EXPECT_EQ(HTTP_GetFileSize(c.url), c.size) << c.url;
  // The size comes with the first byte (as the warm-up before it asks); the server never sends
  // the whole file for it.
  const auto log = [] { return ReadWholeFile(FixtureDir() + "\\logs\\access.log"); };
  const std::string first_byte = "GET /size.bin HTTP/1.1 \"bytes=0-0\" 206 1\n";
  EXPECT_TRUE(test::WaitUntil(30000, [&] {
    const std::string text = log();
    const size_t first = text.find(first_byte);
    return first != std::string::npos && text.find(first_byte, first + 1) != std::string::npos;
  }));
  EXPECT_EQ(log().find("GET /size.bin HTTP/1.1 \"-\""), std::string::npos);
  std::string reason = "x";
  EXPECT_TRUE(IsInternetConnected(reason));
  EXPECT_EQ(reason, "");
}

TEST_F(HttpClient, ViewerLinesGiveSizeUrlAndError) {
  ASSERT_TRUE(WriteWholeFile(WwwPath("seen.bin"), Bytes(321, 7)));
  ASSERT_TRUE(WriteWholeFile(WwwPath("seen.txt"), "served chunked"));
  ViewerRecorder viewer;
  const std::string sized = Url("seen.bin");
  const std::string chunked = Url("chunked/seen.txt");
  EXPECT_EQ(HTTP_GetFileSize(sized), 321);
  EXPECT_EQ(Download(sized, ""), "");
  EXPECT_EQ(Download(chunked, ""), chunked + "<P><P>File Not Found !");
  EXPECT_EQ(viewer.text, "HTTP_GetFileSize=321  " + sized + "\n" +
                             "HTTP_DownloadFile_Incremental FileSize=321  " + sized + "\n" +
                             "HTTP_DownloadFile_Incremental FileSize=-1  " + chunked + "\n" +
                             std::to_string(GetCurrentProcessId()) +
                             " HTTP_DownloadFile_Incremental: " + chunked +
                             "<P><P>File Not Found !\n");
}

TEST_F(HttpClient, FullDownloadIsByteIdenticalAndLeavesNoPartialFile) {
  const std::string body = Bytes(300000, 2);
  ASSERT_TRUE(WriteWholeFile(WwwPath("full.bin"), body));
  const std::string target = dir_.File("full.bin");
  EXPECT_EQ(Download(Url("full.bin"), target), "");
  EXPECT_EQ(Hash(ReadWholeFile(target)), Hash(body));
  EXPECT_EQ(FilesLike(dir_.path(), "full.bin"), std::vector<std::string>{"full.bin"});
  // 300000 / 10240 = 29.3 chunks: range 30, starting at 0, one step per chunk.
  EXPECT_EQ(log_.starts, 1);
  EXPECT_EQ(log_.range, 30);
  EXPECT_EQ(log_.step, 1);
  EXPECT_EQ(log_.position, 0);
  EXPECT_EQ(log_.steps, 30);
  EXPECT_EQ(log_.last_text.rfind("300000/300000 Bytes   ", 0), 0u) << log_.last_text;

  // The same into memory: nothing is written anywhere.
  log_ = ProgressLog();
  std::string content;
  EXPECT_EQ(Download(Url("full.bin"), "", &content), "");
  EXPECT_EQ(Hash(content), Hash(body));
  EXPECT_EQ(content.size(), body.size());
  EXPECT_EQ(FilesLike(dir_.path(), ""), std::vector<std::string>{"full.bin"});
}

TEST_F(HttpClient, TinyFilesDownloadWithOneByteChunks) {
  for (const std::string& body : {std::string("1234567"), std::string("x")}) {
    ASSERT_TRUE(WriteWholeFile(WwwPath("tiny.bin"), body));
    log_ = ProgressLog();
    const std::string target = dir_.File("tiny" + std::to_string(body.size()) + ".bin");
    EXPECT_EQ(Download(Url("tiny.bin"), target), "");
    EXPECT_EQ(ReadWholeFile(target), body);
    EXPECT_EQ(log_.range, static_cast<int>(body.size()) + 1);
    EXPECT_EQ(log_.steps, static_cast<int>(body.size()));
  }
}

TEST_F(HttpClient, AbortedDownloadResumesWithRangeToIdenticalFile) {
  const std::string body = Bytes(200000, 3);
  ASSERT_TRUE(WriteWholeFile(WwwPath("resume.bin"), body));
  const std::string target = dir_.File("resume.bin");
  ASSERT_TRUE(WriteWholeFile(target, "an older download"));

  log_.AbortAfterChunks(5);
  EXPECT_EQ(Download(Url("resume.bin"), target), "Download Aborted");
  EXPECT_EQ(resumed_from_, 0);
  EXPECT_TRUE(DownloadAborted());
  // The old file is gone and the partial file holds exactly the five chunks received.
  const auto partials = FilesLike(dir_.path(), "resume.bin.");
  ASSERT_EQ(partials.size(), 1u);
  EXPECT_FALSE(FileExists(target));
  EXPECT_EQ(ReadWholeFile(dir_.File(partials[0])), body.substr(0, 5 * 10240));

  SetDownloadAbort(false);
  log_ = ProgressLog();
  EXPECT_EQ(Download(Url("resume.bin"), target), "");
  EXPECT_EQ(resumed_from_, 5 * 10240) << "the caller learns that the beginning was kept";
  EXPECT_EQ(Hash(ReadWholeFile(target)), Hash(body));
  EXPECT_EQ(log_.position, 5);
  EXPECT_EQ(log_.steps, 15);  // the remaining 148800 bytes
  EXPECT_TRUE(FilesLike(dir_.path(), "resume.bin.").empty());
  EXPECT_TRUE(AccessLogHas("GET /resume.bin HTTP/1.1 \"bytes=51200-\" 206 148800"));
}

TEST_F(HttpClient, ServerIgnoringRangeRestartsFromTheFirstByte) {
  const std::string body = Bytes(150000, 4);
  ASSERT_TRUE(WriteWholeFile(WwwPath("norange.bin"), body));
  const std::string target = dir_.File("norange.bin");
  log_.AbortAfterChunks(3);
  EXPECT_EQ(Download(Url("norange/norange.bin"), target), "Download Aborted");
  const auto partials = FilesLike(dir_.path(), "norange.bin.");
  ASSERT_EQ(partials.size(), 1u);
  // Spoil the kept bytes: appending the rest of a 200 answer to them would keep the damage.
  const std::string partial = dir_.File(partials[0]);
  ASSERT_TRUE(WriteWholeFile(partial, std::string(ReadWholeFile(partial).size(), 'X')));

  SetDownloadAbort(false);
  log_ = ProgressLog();
  EXPECT_EQ(Download(Url("norange/norange.bin"), target), "");
  EXPECT_EQ(resumed_from_, 0) << "nothing of the spoilt partial file was kept";
  EXPECT_EQ(Hash(ReadWholeFile(target)), Hash(body));
  EXPECT_EQ(log_.position, 0);
  EXPECT_EQ(log_.steps, 15);
}

TEST_F(HttpClient, ReplacedRemoteFileDropsTheOldPartialFile) {
  ASSERT_TRUE(WriteWholeFile(WwwPath("replaced.bin"), Bytes(100000, 5)));
  const std::string target = dir_.File("replaced.bin");
  log_.AbortAfterChunks(2);
  EXPECT_EQ(Download(Url("replaced.bin"), target), "Download Aborted");
  const auto old_partials = FilesLike(dir_.path(), "replaced.bin.");
  ASSERT_EQ(old_partials.size(), 1u);

  const std::string body = Bytes(120000, 6);
  ASSERT_TRUE(WriteWholeFile(WwwPath("replaced.bin"), body));
  SetDownloadAbort(false);
  log_ = ProgressLog();
  EXPECT_EQ(Download(Url("replaced.bin"), target), "");
  EXPECT_EQ(Hash(ReadWholeFile(target)), Hash(body));
  EXPECT_EQ(log_.position, 0);
  EXPECT_EQ(FilesLike(dir_.path(), "replaced.bin"), std::vector<std::string>{"replaced.bin"});
}

TEST_F(HttpClient, OnlyTheTargetsOwnPartialFilesAreDeleted) {
  const std::string body = Bytes(5000, 8);
  ASSERT_TRUE(WriteWholeFile(WwwPath("kept.bin"), body));
  const std::string target = dir_.File("kept.bin");
  // An old partial file of another remote size goes; neighbours that only share the prefix stay.
  ASSERT_TRUE(WriteWholeFile(target + ".123", "old partial"));
  const char* neighbours[] = {"kept.bin.log", "kept.bin.12a", "kept.bin.-", "kept.binary"};
  for (const char* n : neighbours) ASSERT_TRUE(WriteWholeFile(dir_.File(n), "keep me"));
  EXPECT_EQ(Download(Url("kept.bin"), target), "");
  EXPECT_EQ(ReadWholeFile(target), body);
  EXPECT_FALSE(test::FileExists(target + ".123"));
  for (const char* n : neighbours) EXPECT_EQ(ReadWholeFile(dir_.File(n)), "keep me") << n;
}

TEST_F(HttpClient, DownloadIntoMemoryRefusesAFileLargerThanTheLimit) {
  ASSERT_TRUE(WriteWholeFile(WwwPath("big-info.bin"), Bytes(kMaxDownloadToMemory + 1, 9)));
  std::string content = "stale";
  const std::string error = Download(Url("big-info.bin"), "", &content);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_TRUE(content.empty());
  ASSERT_TRUE(WriteWholeFile(WwwPath("big-info.bin"), Bytes(kMaxDownloadToMemory, 9)));
  EXPECT_EQ(Download(Url("big-info.bin"), "", &content), "");
  EXPECT_EQ(content.size(), static_cast<size_t>(kMaxDownloadToMemory));
}

// A server that announces more than the caller takes is refused before anything is written:
// neither the target nor a partial file appears.
TEST_F(HttpClient, DownloadIntoAFileStopsAtTheCallersLimit) {
  ASSERT_TRUE(WriteWholeFile(WwwPath("capped.bin"), Bytes(5000, 4)));
  struct Case {
    int64_t max_size;
    bool taken;
  } const cases[] = {{4999, false}, {0, false}, {5000, true}, {-1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_size);
    const std::string target = dir_.File("capped.bin");
    DeleteFileA(target.c_str());
    std::string error, data;
    HTTP_DownloadFile_Incremental(nullptr, Url("capped.bin"), target, error, &log_, data, nullptr,
                                  c.max_size);
    if (c.taken) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(FilesLike(dir_.path(), "capped.bin"), std::vector<std::string>{"capped.bin"});
    } else {
      EXPECT_NE(error.find("File larger than announced (5000 > " + std::to_string(c.max_size)),
                std::string::npos)
          << error;
      EXPECT_TRUE(FilesLike(dir_.path(), "capped.bin").empty());
    }
  }
}

TEST_F(HttpClient, DroppedConnectionIsAnIncompleteDownloadThatResumes) {
  const std::string body = Bytes(400000, 7);
  const std::string served = WwwPath("dropped.bin");
  ASSERT_TRUE(WriteWholeFile(served, body));
  FILETIME stamp = {};
  {
    HANDLE h = CreateFileA(served.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    GetFileTime(h, nullptr, nullptr, &stamp);
    CloseHandle(h);
  }
  // Truncating the file while nginx sends it makes nginx close the connection early.
  log_.on_chunk = [&](int chunks) {
    if (chunks == 2) WriteWholeFile(served, "");
  };
  const std::string target = dir_.File("dropped.bin");
  const std::string url = Url("slow/dropped.bin");
  const std::string error = Download(url, target);
  EXPECT_EQ(error.rfind("Download Incomplete (", 0), 0u) << error;
  EXPECT_NE(error.find("/400000 Bytes) <P>URL: " + url), std::string::npos) << error;
  EXPECT_FALSE(FileExists(target));
  const auto partials = FilesLike(dir_.path(), "dropped.bin.");
  ASSERT_EQ(partials.size(), 1u);
  const std::string kept = ReadWholeFile(dir_.File(partials[0]));
  EXPECT_GE(kept.size(), 2u * 10240);
  EXPECT_LT(kept.size(), body.size());
  EXPECT_EQ(kept, body.substr(0, kept.size()));

  // The same file is back (same date): the next call continues where the transfer broke off.
  ASSERT_TRUE(WriteWholeFile(served, body));
  {
    HANDLE h = CreateFileA(served.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &stamp);
    CloseHandle(h);
  }
  log_ = ProgressLog();
  EXPECT_EQ(Download(Url("dropped.bin"), target), "");
  EXPECT_EQ(Hash(ReadWholeFile(target)), Hash(body));
  EXPECT_GT(log_.position, 0);
}

TEST_F(HttpClient, NotFoundPageIsRecognisedAfterTheDownload) {
  const std::string url = Url("no-such-file.exe");
  const std::string target = dir_.File("setup.exe");
  // The server's error page arrives like any file; callers then recognise it.
  EXPECT_EQ(Download(url, target), "");
  ASSERT_TRUE(FileExists(target));
  EXPECT_EQ(DescribeHtmlErrorPage(target, "", url, "Bad Secret Token!"),
            "<B>404 File Not Found...</B><P><P>URL:  " + url +
                ".<P><P>Please make sure the file is available and access is allowed to this "
                "file.");
  std::string content;
  EXPECT_EQ(Download(url, "", &content), "");
  EXPECT_NE(DescribeHtmlErrorPage("", content, url, "dflt"), "dflt");

  // A real file is not a page; a missing file falls back to the content.
  ASSERT_TRUE(WriteWholeFile(dir_.File("ok.exe"), "MZ not a page"));
  EXPECT_EQ(DescribeHtmlErrorPage(dir_.File("ok.exe"), content, url, "dflt"), "dflt");
  EXPECT_NE(DescribeHtmlErrorPage(dir_.File("missing.exe"), content, url, "dflt"), "dflt");
}

TEST_F(HttpClient, ChunkedAnswerWithoutLengthIsFileNotFound) {
  ASSERT_TRUE(WriteWholeFile(WwwPath("chunked.txt"), "some text served chunked"));
  const std::string url = Url("chunked/chunked.txt");
  const std::string target = dir_.File("chunked.txt");
  ASSERT_TRUE(WriteWholeFile(target, "kept"));
  EXPECT_EQ(Download(url, target), url + "<P><P>File Not Found !");
  EXPECT_EQ(ReadWholeFile(target), "kept");
  EXPECT_EQ(FilesLike(dir_.path(), ""), std::vector<std::string>{"chunked.txt"});
  EXPECT_EQ(log_.starts, 0);
}

TEST_F(HttpClient, ConnectionRefusedLeavesFilesAlone) {
  const RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/setup.exe";
  const std::string target = dir_.File("setup.exe");
  ASSERT_TRUE(WriteWholeFile(target, "kept"));
  std::string content = "stale";
  std::string error;
  HTTP_DownloadFile_Incremental(nullptr, url, target, error, &log_, content);
  EXPECT_EQ(error, "Unable to open Internet Connection <P>URL: " + url);
  EXPECT_EQ(content, "");
  EXPECT_EQ(ReadWholeFile(target), "kept");
}

TEST_F(HttpClient, MissingLibraryCannotInitialise) {
  wininet::UseLibraryForTesting("velkor-missing-inet.dll");
  std::string error, content, reason;
  HTTP_DownloadFile_Incremental(nullptr, Url("x"), dir_.File("x"), error, nullptr, content);
  const int32_t size = HTTP_GetFileSize(Url("x"));
  const bool connected = IsInternetConnected(reason);
  wininet::UseLibraryForTesting("WinINet.dll");
  EXPECT_EQ(error, "Unable to initialize \"WinINet.dll\"");
  EXPECT_EQ(size, -1);
  EXPECT_FALSE(connected);
  EXPECT_FALSE(FileExists(dir_.File("x")));
  // Bound again by name on the next use.
  EXPECT_TRUE(IsInternetConnected());
}

// A window whose timer sets the abort flag, as the main window's close handling does: the flag
// must be seen while a slow transfer runs, which needs the messages dispatched during it. The
// window notes in its progress log how many chunks had arrived when it set the flag.
struct AbortingWindowLog {
  ProgressLog* log = nullptr;
  int steps_at_abort = -1;
};

LRESULT CALLBACK AbortingWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    KillTimer(hwnd, wp);
    auto* seen = reinterpret_cast<AbortingWindowLog*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (seen != nullptr && seen->steps_at_abort < 0) seen->steps_at_abort = seen->log->steps;
    SetDownloadAbort(true);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// The window of AbortingWndProc, for as long as the object lives.
class AbortingWindow {
 public:
  explicit AbortingWindow(AbortingWindowLog* seen) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = AbortingWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    window_ = CreateWindowA(kClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                            nullptr);
    if (window_ != nullptr)
      SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(seen));
  }
  ~AbortingWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassA(kClass, GetModuleHandleA(nullptr));
  }
  AbortingWindow(const AbortingWindow&) = delete;
  AbortingWindow& operator=(const AbortingWindow&) = delete;

  HWND get() const { return window_; }

 private:
  static constexpr char kClass[] = "VelkorHttpAbortTest";
  HWND window_ = nullptr;
};

TEST_F(HttpClient, AbortFlagSetByAWindowStopsASlowTransfer) {
  const std::string body = Bytes(2000000, 8);  // about 30 s at the slow location's rate
  ASSERT_TRUE(WriteWholeFile(WwwPath("slow.bin"), body));
  AbortingWindowLog seen;
  seen.log = &log_;
  const AbortingWindow window(&seen);
  HWND hwnd = window.get();
  ASSERT_NE(hwnd, nullptr);
  // The timer fires once the transfer has started and pumps messages.
  log_.on_chunk = [hwnd](int chunks) {
    if (chunks == 1) SetTimer(hwnd, 1, 10, nullptr);
  };

  const std::string target = dir_.File("slow.bin");
  std::string error, content;
  HTTP_DownloadFile_Incremental(hwnd, Url("slow/slow.bin"), target, error, &log_, content);
  EXPECT_TRUE(IsWindowVisible(hwnd));  // the owner window is shown while it runs

  EXPECT_EQ(error, "Download Aborted");
  // The flag was set during the transfer, and no chunk arrived after it was seen.
  ASSERT_GE(seen.steps_at_abort, 1);
  EXPECT_EQ(log_.steps, seen.steps_at_abort);
  EXPECT_FALSE(FileExists(target));
  const auto partials = FilesLike(dir_.path(), "slow.bin.");
  ASSERT_EQ(partials.size(), 1u);
  const std::string kept = ReadWholeFile(dir_.File(partials[0]));
  // Every byte received is kept, and nothing after the abort: one step was seen for every whole
  // chunk kept.
  EXPECT_GE(kept.size(), static_cast<size_t>(log_.steps) * 10240);
  EXPECT_LT(kept.size(), (static_cast<size_t>(log_.steps) + 1) * 10240);
  EXPECT_EQ(kept, body.substr(0, kept.size()));
}

// A server that sends the first megabyte at full speed and then slows to 2 KB/s: however large
// the reads had grown, the flag set by a window after the slowdown ends the transfer at the next
// pump, and what arrived is kept for a fresh start that resumes to the identical file. A read
// sized for the fast part would hold the loop for minutes at that rate, so the limit below only
// bounds that hang and leaves a loaded machine all the time it needs.
TEST_F(HttpClient, AbortIsSeenAtOnceWhenTheServerSlowsDown) {
  const std::string body = Bytes(1536 * 1024, 12);
  ASSERT_TRUE(WriteWholeFile(WwwPath("slowing.bin"), body));
  AbortingWindowLog seen;
  seen.log = &log_;
  const AbortingWindow window(&seen);
  HWND hwnd = window.get();
  ASSERT_NE(hwnd, nullptr);
  // The window's timer runs out a second after the first chunk: the first megabyte takes a
  // fraction of that, so the flag is set while the transfer crawls (and a read begun in the fast
  // part, sized for it, would still be waiting for its bytes).
  DWORD armed = 0;
  log_.on_chunk = [hwnd, &armed](int chunks) {
    if (chunks != 1) return;
    armed = GetTickCount();
    SetTimer(hwnd, 1, 1000, nullptr);
  };

  const std::string target = dir_.File("slowing.bin");
  std::string error, content;
  HTTP_DownloadFile_Incremental(hwnd, Url("slowing/slowing.bin"), target, error, &log_, content);
  const DWORD returned = GetTickCount();

  EXPECT_EQ(error, "Download Aborted");
  ASSERT_GE(seen.steps_at_abort, 1);
  // Counted from when the timer was due: a loop held by a read sees the timer late.
  EXPECT_LT(returned - armed, 1000u + 30000u) << "the abort waited for a read";
  const auto partials = FilesLike(dir_.path(), "slowing.bin.");
  ASSERT_EQ(partials.size(), 1u);
  const size_t kept = ReadWholeFile(dir_.File(partials[0])).size();
  EXPECT_GE(kept, static_cast<size_t>(seen.steps_at_abort) * 10240);

  log_ = ProgressLog();
  SetDownloadAbort(false);
  EXPECT_EQ(Download(Url("slowing/slowing.bin"), target), "");
  EXPECT_EQ(resumed_from_, static_cast<int32_t>(kept));
  EXPECT_EQ(ReadWholeFile(target), body);
  EXPECT_TRUE(FilesLike(dir_.path(), "slowing.bin.").empty());
}

}  // namespace
}  // namespace velkor
