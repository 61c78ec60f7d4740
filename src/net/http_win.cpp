#include "net/http_win.h"

#include <algorithm>
#include <vector>

#include "base/file_date.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/download_progress.h"
#include "net/wininet_api_win.h"
#include "win/files_win.h"
#include "win/scoped_handle_win.h"
#include "win/system_info_win.h"
#include "win/ui_thread_win.h"

namespace velkor {
namespace {

using wininet::InternetHandle;

// Process-wide state of the client.
struct HttpState {
  bool abort = false;
  DownloadSpeedWindow speed;
};

HttpState& State() {
  static HttpState state;
  return state;
}

// Asks the server to check its copy against any cached one rather than trusting the cache.
constexpr DWORD kResynchronize = INTERNET_FLAG_RESYNCHRONIZE;

// Longest time between two looks at the message queue during a transfer, in milliseconds.
constexpr DWORD kPumpInterval = 5;

HINTERNET OpenInternet(const char* agent) {
  return wininet::InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, "", nullptr, 0);
}

// Redirects followed for one request; a server that sends the client round for longer is
// refused.
constexpr int kMaxRedirects = 10;

int32_t QueryNumber(const InternetHandle& request, DWORD level, int32_t fallback);

// The Location of a redirect, "" when there is none or it is longer than any address we follow.
std::string QueryLocation(const InternetHandle& request) {
  char buffer[2048];
  DWORD length = sizeof buffer;
  DWORD index = 0;
  if (!wininet::HttpQueryInfoA(request.get(), HTTP_QUERY_LOCATION, buffer, &length, &index))
    return "";
  return std::string(buffer, std::min<DWORD>(length, sizeof buffer));
}

bool IsRedirectStatus(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Opens `url`, following redirects ourselves rather than leaving them to WinINet, which follows
// them to other schemes and sets no limit we could rely on. Only http and https addresses are
// followed, and at most kMaxRedirects of them; null when the address or a redirect cannot be
// opened, leads elsewhere or goes on for longer.
HINTERNET OpenUrl(const InternetHandle& internet, const std::string& url,
                  const std::string& headers, DWORD flags) {
  std::string current = url;
  for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
    InternetHandle request(wininet::InternetOpenUrlA(
        internet.get(), current.c_str(), headers.empty() ? nullptr : headers.c_str(),
        static_cast<DWORD>(headers.size()), flags | INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
    if (!request || !IsRedirectStatus(QueryNumber(request, HTTP_QUERY_STATUS_CODE, 0)))
      return request.release();
    const std::string location = QueryLocation(request);
    const std::string next = RedirectTarget(current, location);
    if (next.empty()) {
      ViewerWriteLine("HTTP redirect refused: ", current, " -> ", location);
      return nullptr;
    }
    current = next;
  }
  ViewerWriteLine("HTTP redirects refused after ", kMaxRedirects, ": ", url);
  return nullptr;
}

int32_t QueryNumber(const InternetHandle& request, DWORD level, int32_t fallback) {
  DWORD value = 0;
  DWORD length = sizeof value;
  DWORD index = 0;
  if (!wininet::HttpQueryInfoA(request.get(), level | HTTP_QUERY_FLAG_NUMBER, &value, &length,
                               &index)) {
    return fallback;
  }
  return static_cast<int32_t>(value);
}

std::string QueryText(const InternetHandle& request, DWORD level) {
  char buffer[256];
  DWORD length = sizeof buffer;
  DWORD index = 0;
  if (!wininet::HttpQueryInfoA(request.get(), level, buffer, &length, &index)) return "";
  return std::string(buffer, std::min<DWORD>(length, sizeof buffer));
}

// The Content-Encoding of the answer, "" when it has none. A value too long for the buffer comes
// back as "?", which no identity is.
std::string QueryContentEncoding(const InternetHandle& request) {
  char buffer[64];
  DWORD length = sizeof buffer;
  DWORD index = 0;
  if (wininet::HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_ENCODING, buffer, &length, &index))
    return std::string(buffer, std::min<DWORD>(length, sizeof buffer));
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? "?" : "";
}

int32_t QueryRemoteSize(const InternetHandle& request) {
  return QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH, -1);
}

int32_t QueryRemoteDate(const InternetHandle& request) {
  SYSTEMTIME st = {};
  DWORD length = sizeof st;
  DWORD index = 0;
  if (!wininet::HttpQueryInfoA(request.get(), HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME,
                               &st, &length, &index)) {
    return 0;
  }
  return static_cast<int32_t>(
      DosDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond));
}

// A throw-away request before the real one: it lets a dial-up connection or the proxy set-up come
// up before the request whose answer counts. Failures are ignored; the real request reports its
// own. It asks for the first byte only: closing a request while a large body is still on its way
// slows every later transfer of the process to a crawl (seen with WinINet under Wine: 2 MB/s
// instead of 25), and the warm-up has no use for the body anyway.
void WarmUp(const std::string& url) {
  InternetHandle internet(OpenInternet("HTTP_Connect_2"));
  if (!internet) return;
  InternetHandle request(OpenUrl(internet, url, "Range: bytes=0-0\r\n", 0));
}

// Deletes the partial files that earlier downloads into `target` left (target + "." + number),
// and nothing else that a wider mask would also match.
void DeletePartialFiles(const std::string& target) {
  const std::string folder = FolderPart(target);
  const std::string name = FileNamePart(target);
  std::vector<std::string> partials;
  {
    WIN32_FIND_DATAA data;
    const ScopedFindHandle find(FindFirstFileA((target + ".*").c_str(), &data));
    if (!find.valid()) return;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          IsPartialFileNameOf(data.cFileName, name)) {
        partials.push_back(folder + data.cFileName);
      }
    } while (FindNextFileA(find.get(), &data));
  }
  for (const std::string& partial : partials) DeleteFileA(partial.c_str());
}

std::string WriteErrorText(const std::string& file) {
  return "Unable to write file <P>File: " + file;
}

// The remote file as the first answer describes it.
struct RemoteFile {
  int32_t size = -1;
  int32_t date = 0;
};

// Resume negotiation for a partial file of `have` bytes (0 < have < size): asks for the rest only.
// The answer continues the partial file only when the server confirms exactly that range of the
// same file; a server that ignores ranges sends the whole file with 200, which then restarts the
// partial file from its first byte. A usable answer replaces `request`. Returns the offset the
// transfer continues from, 0 for the first byte.
int32_t NegotiateResume(const InternetHandle& internet, const std::string& url, DWORD flags,
                        const RemoteFile& remote, int32_t have, InternetHandle& request) {
  InternetHandle ranged(OpenUrl(internet, url, RangeRequestHeader(have), flags));
  if (!ranged) return 0;
  const int32_t status = QueryNumber(ranged, HTTP_QUERY_STATUS_CODE, 0);
  const std::string range = QueryText(ranged, HTTP_QUERY_CONTENT_RANGE);
  if (QueryRemoteDate(ranged) != remote.date) return 0;
  if (ResumeAnswerMatches(status, range, have, remote.size)) {
    request = std::move(ranged);
    return have;
  }
  if (status == 200 && QueryRemoteSize(ranged) == remote.size) request = std::move(ranged);
  return 0;
}

ScopedHandle OpenPartialFile(const std::string& name, DWORD disposition) {
  return ScopedHandle(CreateFileA(name.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The partial file of a download into a file, open for writing at `received`.
struct PartialFile {
  std::string name;
  ScopedHandle handle;
  int32_t received = 0;
};

// Partial-file set-up: removes the old target, keeps a partial file of this remote file when the
// server continues it (negotiating the resume, which may replace `request`), and otherwise starts
// a new one. Returns the error text, "" when `partial` is ready.
std::string SetUpPartialFile(const InternetHandle& internet, const std::string& url,
                             const std::string& target, DWORD flags, const RemoteFile& remote,
                             InternetHandle& request, PartialFile& partial) {
  partial.name = PartialFileName(target, remote.size, remote.date);
  // Whatever lies under the target name is older than the file on the server now. It goes
  // before the transfer starts, so that a failed transfer can never leave it to be run.
  DeleteFileA(target.c_str());
  if (FileExists(partial.name)) {
    const int64_t have = FileSizeOf(partial.name);
    if (have > 0 && have < remote.size) {
      partial.received =
          NegotiateResume(internet, url, flags, remote, static_cast<int32_t>(have), request);
    }
    if (partial.received > 0) {
      partial.handle = OpenPartialFile(partial.name, OPEN_EXISTING);
      if (partial.handle.valid() &&
          FileSeek64(partial.handle.get(), partial.received, 0) != partial.received) {
        partial.handle.Close();
      }
    }
  } else {
    // Partial files kept for other sizes or dates of the remote file are of no use any more.
    DeletePartialFiles(target);
  }
  if (!partial.handle.valid()) {
    partial.received = 0;
    partial.handle = OpenPartialFile(partial.name, CREATE_ALWAYS);
    if (!partial.handle.valid()) return WriteErrorText(partial.name);
  }
  return "";
}

// Size of the next read: what the connection already holds, so that the read returns at once
// however slow the server has become (the wait for data happens in the query, which returns as
// soon as any has arrived), within the buffer's bound and the bytes still expected. When the
// query fails, one chunk.
int32_t NextReadSize(const InternetHandle& request, int32_t chunk, int32_t remaining) {
  const int32_t most = std::min(kMaxDownloadPiece, remaining);
  DWORD available = 0;
  if (!wininet::InternetQueryDataAvailable(request.get(), &available, 0, 0)) {
    return std::min(chunk, most);
  }
  // 0 means the data has ended; the read then confirms it.
  if (available == 0) return std::min(chunk, most);
  return static_cast<int32_t>(std::min<DWORD>(available, static_cast<DWORD>(most)));
}

// The transfer loop: reads the body from `received` on up to `size` bytes, into the partial file
// when one is given (written straight through after every read, so an interrupted transfer keeps
// what it received) or else onto `content`. The progress hears of one step per chunk of `chunk`
// bytes, counted from where this transfer began, and never more steps than the range announced
// leaves. Returns the error text of a failed write or an abort; `received` ends at the bytes kept.
std::string ReceiveBody(const InternetHandle& request, int32_t size, int32_t chunk,
                        PartialFile* partial, std::string& content, DownloadProgress* progress,
                        int32_t& received) {
  HttpState& state = State();
  const int32_t start = received;
  int32_t steps_left = DownloadProgressRange(size, chunk) - DownloadProgressPosition(start, chunk);
  std::vector<char> buffer;
  DWORD last_pump = GetTickCount() - kPumpInterval;
  for (;;) {
    // Keep the windows alive without slowing the transfer down: no sleeping, and the queue is
    // looked at once every few milliseconds rather than after every read (each look is a round
    // trip to the window system).
    if (GetTickCount() - last_pump >= kPumpInterval) {
      PumpAndSleep(0);
      last_pump = GetTickCount();
    }
    if (state.abort) break;
    // Never ask for more than the remote size: a server sending more must not grow the file.
    if (size - received <= 0) break;
    const int32_t want = NextReadSize(request, chunk, size - received);
    if (buffer.size() < static_cast<size_t>(want)) buffer.resize(want);
    DWORD n = 0;
    if (!wininet::InternetReadFile(request.get(), buffer.data(), static_cast<DWORD>(want), &n) ||
        n > static_cast<DWORD>(want)) {
      n = 0;
    }
    state.speed.Record(static_cast<int32_t>(n), GetTickCount());
    if (n == 0) break;

    // The steps whose ends this read reached; a step that sets the abort flag keeps the bytes up
    // to its own end, as if the read had stopped there.
    const auto got = static_cast<int32_t>(n);
    const int32_t before = received - start;
    const int32_t after = before + got;
    const int32_t first = DownloadStepsDone(before, chunk, false) + 1;
    const int32_t last = DownloadStepsDone(after, chunk, received + got >= size);
    int32_t kept = got;
    for (int32_t step = first; step <= last && steps_left > 0; ++step, --steps_left) {
      const int32_t upto = std::min(after, step * std::max<int32_t>(1, chunk)) - before;
      if (progress != nullptr) {
        progress->DownloadProgressProc(1, 0, 0, state.speed.Text(received + upto, size), 0, 0);
      }
      if (state.abort) {
        kept = upto;
        break;
      }
    }
    if (partial != nullptr) {
      DWORD written = 0;
      if (!WriteFile(partial->handle.get(), buffer.data(), static_cast<DWORD>(kept), &written,
                     nullptr) ||
          written != static_cast<DWORD>(kept)) {
        return WriteErrorText(partial->name);
      }
    } else {
      content.append(buffer.data(), static_cast<size_t>(kept));
    }
    received += kept;
  }
  return state.abort ? "Download Aborted" : "";
}

// The whole download; returns the error text ("" when the whole file arrived).
std::string Download(HWND window, const std::string& url, const std::string& target,
                     DownloadProgress* progress, std::string& content, int32_t& resumed_from,
                     int64_t max_size) {
  HttpState& state = State();
  InternetHandle internet(OpenInternet("HTTP_Connect_3"));
  if (!internet) return "Unable to initialize \"WinINet.dll\"";
  const DWORD flags = target.empty() ? 0 : kResynchronize;
  InternetHandle request(OpenUrl(internet, url, "", flags));
  if (!request) return "Unable to open Internet Connection <P>URL: " + url;

  RemoteFile remote;
  remote.size = QueryRemoteSize(request);
  remote.date = QueryRemoteDate(request);
  ViewerWriteLine("HTTP_DownloadFile_Incremental FileSize=", remote.size, "  ", url);
  if (remote.size <= 0) return url + "<P><P>File Not Found !";
  // Data kept in memory are small files; what a server claims beyond that is never taken.
  if (target.empty() && remote.size > kMaxDownloadToMemory) return url + "<P><P>File too large !";
  // A body in an encoding the client never asked for (a server compressing on its own) is not
  // the file: taken as it is, it would stand for the file and its length continue a partial one.
  if (!IsIdentityEncoding(QueryContentEncoding(request))) {
    return url + "<P><P>Unexpected Content-Encoding !";
  }
  if (max_size >= 0 && remote.size > max_size) {
    return url + "<P><P>File larger than announced (" + std::to_string(remote.size) + " > " +
           std::to_string(max_size) + " Bytes) !";
  }
  if (window != nullptr) ShowWindow(window, SW_SHOW);

  PartialFile partial;
  if (!target.empty()) {
    const std::string error =
        SetUpPartialFile(internet, url, target, flags, remote, request, partial);
    if (!error.empty()) return error;
  }
  resumed_from = partial.received;

  const int32_t size = remote.size;
  const int32_t chunk = DownloadChunkSize(size);
  int32_t received = partial.received;
  state.speed.Reset(GetTickCount());
  state.speed.Record(0, GetTickCount());
  if (progress != nullptr) {
    progress->DownloadProgressProc(0, 0, DownloadProgressRange(size, chunk),
                                   state.speed.Text(received, size), 1,
                                   DownloadProgressPosition(received, chunk));
  }
  std::string error = ReceiveBody(request, size, chunk, target.empty() ? nullptr : &partial,
                                  content, progress, received);

  if (!target.empty()) {
    partial.handle.Close();
    if (received == size) {
      DeleteFileA(target.c_str());
      if (!MoveFileA(partial.name.c_str(), target.c_str()) && error.empty()) {
        error = WriteErrorText(target);
      }
    }
  }
  if (error.empty() && received != size) {
    // The connection ended early or a read failed. The partial file stays for a later resume;
    // the caller must not take the target for the file.
    error = "Download Incomplete (" + std::to_string(received) + "/" + std::to_string(size) +
            " Bytes) <P>URL: " + url;
  }
  return error;
}

}  // namespace

bool IsInternetConnected(std::string& reason) {
  DWORD flags = 0;
  if (wininet::InternetGetConnectedState(&flags, 0)) {
    reason.clear();
    return true;
  }
  reason = LastErrorText();
  return false;
}

bool IsInternetConnected() {
  std::string reason;
  return IsInternetConnected(reason);
}

int32_t HTTP_GetFileSize(const std::string& url) {
  WarmUp(url);
  InternetHandle internet(OpenInternet("HTTP_Connect_2"));
  if (!internet) return -1;
  // Only the first byte is asked for, and the size read from Content-Range: a plain request would
  // have the server send the whole file, to be dropped unread, before every download of it. A
  // server that ignores ranges answers with the whole file and its size in Content-Length.
  InternetHandle request(OpenUrl(internet, url, "Range: bytes=0-0\r\n", 0));
  if (!request) return -1;
  const int32_t size = QueryNumber(request, HTTP_QUERY_STATUS_CODE, 0) == 206
                           ? ContentRangeTotal(QueryText(request, HTTP_QUERY_CONTENT_RANGE))
                           : QueryRemoteSize(request);
  ViewerWriteLine("HTTP_GetFileSize=", size, "  ", url);
  return size;
}

void HTTP_DownloadFile_Incremental(HWND window, const std::string& url, const std::string& target,
                                   std::string& error, DownloadProgress* progress,
                                   std::string& content, int32_t* resumed_from, int64_t max_size) {
  WaitPumping(100, 10);
  error.clear();
  content.clear();
  int32_t resumed = 0;
  WarmUp(url);
  error = Download(window, url, target, progress, content, resumed, max_size);
  if (resumed_from != nullptr) *resumed_from = resumed;
  if (!error.empty()) {
    content.clear();
    ViewerWriteLine(GetCurrentProcessId(), " HTTP_DownloadFile_Incremental: ", error);
  }
}

void SetDownloadAbort(bool flag) { State().abort = flag; }

bool DownloadAborted() { return State().abort; }

void UnloadWinInet() { wininet::Unload(); }

std::string DescribeHtmlErrorPage(const std::string& file, const std::string& content,
                                  const std::string& url, const std::string& deflt) {
  const std::string data =
      !file.empty() && FileExists(file) ? ReadFileToString(file, 10000) : content;
  return IsHtmlErrorPage(data) ? HtmlErrorPageText(url) : deflt;
}

}  // namespace velkor
