#pragma once
// The pure arithmetic and texts of the HTTP download client: chunk size, progress steps, range
// and position, the progress text with its speed window, the name of the partial file, the packed
// file date of a Last-Modified header, the check of a resumed (ranged) answer and the test for an
// HTML error page delivered in place of a file. No Windows here: the client in http_win.cpp asks
// WinINet and calls these.
#include <cstdint>
#include <string>

namespace velkor {

// Largest single read of a download, in bytes.
inline constexpr int32_t kMaxDownloadChunk = 10240;

// Largest single read from the connection, in bytes. A read asks for no more than the connection
// already holds, so that it never waits for data that is still on its way; this only bounds the
// buffer.
inline constexpr int32_t kMaxDownloadPiece = 1024 * 1024;

// Bytes per progress step for a remote file of `size` bytes: a tenth of the file, at most 10240,
// and at least 1 so that tiny files (below 10 bytes) still make progress.
int32_t DownloadChunkSize(int32_t size);

// Progress steps done once `transferred` bytes of a transfer have arrived: one per whole chunk,
// and one more for the short rest once the transfer is `complete`. The steps of one read are the
// difference before and after it, so reads of any size (short ones in mid-stream included) give
// one step per chunk.
int32_t DownloadStepsDone(int32_t transferred, int32_t chunk, bool complete);

// num / den rounded to the nearest integer, halves to the even neighbour; den must be > 0.
int32_t RoundHalfEven(int64_t num, int64_t den);

// Progress range announced at the start: round(size / chunk) + 1.
int32_t DownloadProgressRange(int32_t size, int32_t chunk);
// Progress position announced at the start, for `received` bytes already on disk.
int32_t DownloadProgressPosition(int32_t received, int32_t chunk);

// Partial file of a download into `target`: target + "." + (size + date) as a signed 32-bit sum
// (wrapping; a negative sum keeps its minus sign).
std::string PartialFileName(const std::string& target, int32_t size, int32_t date);

// Whether `file_name` is a partial file of a download into a file named `target_name` (both
// without folder): the target name, ".", an optional minus sign and decimal digits, compared
// without regard to case. Nothing else beside the target may be deleted as one.
bool IsPartialFileNameOf(const std::string& file_name, const std::string& target_name);

// Progress text and the five-entry speed window: the tick counts of the last five reads and the
// byte counts they brought.
class DownloadSpeedWindow {
 public:
  // Every tick entry becomes `now_ms`, every byte entry 0.
  void Reset(uint32_t now_ms);
  // Shifts both rings by one and takes `now_ms` and `bytes` (the latest read).
  void Record(int32_t bytes, uint32_t now_ms);
  // received + "/" + size + " Bytes   " followed, when time has passed over the window, by the
  // speed in KB/s with two decimals and " KB/Sec".
  std::string Text(int32_t received, int32_t size) const;
  // Record, then Text.
  std::string Update(int32_t received, int32_t size, int32_t chunk, uint32_t now_ms);

 private:
  uint32_t ticks_[5] = {};
  int32_t bytes_[5] = {};
};

// Whether the answer to a request with "Range: bytes=<offset>-" continues the partial file: status
// 206 and a Content-Range of exactly "bytes <offset>-<size-1>/<size>". Anything else (a server
// that ignores ranges and answers 200, another range, another total) must restart the file.
bool ResumeAnswerMatches(int32_t status, const std::string& content_range, int32_t offset,
                         int32_t size);

// The total size a Content-Range value "bytes FIRST-LAST/TOTAL" gives: -1 when the value is not
// of that form (an unknown total "*" included) or the total does not fit 32 bits.
int32_t ContentRangeTotal(const std::string& content_range);

// Whether a Content-Encoding header value leaves the body as the file is: none ("") or
// "identity", without regard to case or surrounding blanks. Anything else (gzip, say, which the
// client never asks for) means the body is not the file.
bool IsIdentityEncoding(const std::string& content_encoding);

// Where a redirect from `from` (an http or https address) to `location` (the Location header)
// leads: an absolute http or https address, a path on the same server, or a reference relative
// to `from`. "" when it leads to another scheme (file:, ftp:, ...), or the location is empty or
// holds control characters.
std::string RedirectTarget(const std::string& from, const std::string& location);

// The request header that asks for the rest of a file from `offset` on.
std::string RangeRequestHeader(int32_t offset);

// Whether `data` looks like an HTML error page: a TITLE holding "404", or HTML, HEAD, TITLE and
// closing TITLE tags in this order (tags compared without regard to case).
bool IsHtmlErrorPage(const std::string& data);

// The user-facing text for an HTML error page received from `url`.
std::string HtmlErrorPageText(const std::string& url);

}  // namespace velkor
