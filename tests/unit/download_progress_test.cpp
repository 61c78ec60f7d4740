#include "net/download_progress.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_date.h"

namespace velkor {
namespace {

TEST(DownloadChunk, SizeRangeAndPosition) {
  struct Case {
    int32_t size, received;
    int32_t chunk, range, position;
  } const kCases[] = {
      {1, 0, 1, 2, 0},  // tiny files still read at least one byte at a time
      {9, 4, 1, 10, 4},
      {10, 0, 1, 11, 0},
      {25, 5, 2, 13, 2},  // 25/2 = 12.5 -> 12 (even); 5/2 = 2.5 -> 2
      {35, 7, 3, 13, 2},  // 35/3 = 11.67 -> 12; 7/3 = 2.33 -> 2
      {30, 9, 3, 11, 3},
      {102400, 51200, 10240, 11, 5},   // exactly ten full chunks
      {102401, 15360, 10240, 11, 2},   // 15360/10240 = 1.5 -> 2 (even)
      {1000000, 25600, 10240, 99, 2},  // 97.66 -> 98; 2.5 -> 2
      {0x7FFFFFFF, 0, 10240, 209716, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    const int32_t chunk = DownloadChunkSize(c.size);
    EXPECT_EQ(chunk, c.chunk);
    EXPECT_EQ(DownloadProgressRange(c.size, chunk), c.range);
    EXPECT_EQ(DownloadProgressPosition(c.received, chunk), c.position);
  }
}

TEST(DownloadChunk, RoundHalfEvenIncludingNegatives) {
  struct Case {
    int64_t num, den;
    int32_t expected;
  } const kCases[] = {{1, 2, 0},   {3, 2, 2},   {5, 2, 2}, {7, 2, 4}, {-1, 2, 0},
                      {-3, 2, -2}, {-5, 4, -1}, {2, 3, 1}, {0, 7, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(RoundHalfEven(c.num, c.den), c.expected) << c.num << "/" << c.den;
  }
}

TEST(PartialFile, NameIsTargetPlusWrappedSum) {
  struct Case {
    int32_t size, date;
    const char* expected;
  } const kCases[] = {
      {1000, 0, "C:\\t\\setup.exe.1000"},
      {1000, 1482381312, "C:\\t\\setup.exe.1482382312"},
      {0x7FFFFFFF, 1, "C:\\t\\setup.exe.-2147483648"},  // the sum wraps
      {-1, 0, "C:\\t\\setup.exe.-1"},
      {2000000000, 2000000000, "C:\\t\\setup.exe.-294967296"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(PartialFileName("C:\\t\\setup.exe", c.size, c.date), c.expected);
  }
}

TEST(PartialFile, PackedFileDate) {
  const auto packed = [](int year, int month, int day, int hour, int minute, int second) {
    return static_cast<int32_t>(DosDateTime(year, month, day, hour, minute, second));
  };
  // 2024-03-15 13:45:58: date word (44<<9)|(3<<5)|15, time word (13<<11)|(45<<5)|29.
  EXPECT_EQ(packed(2024, 3, 15, 13, 45, 58),
            static_cast<int32_t>((((44u << 9) | (3u << 5) | 15u) << 16) |
                                 ((13u << 11) | (45u << 5) | 29u)));
  EXPECT_EQ(packed(2024, 3, 15, 13, 45, 59), packed(2024, 3, 15, 13, 45, 58));
  EXPECT_EQ(packed(1980, 1, 1, 0, 0, 0), (((0 << 9) | (1 << 5) | 1) << 16));
  EXPECT_LT(packed(2050, 1, 1, 0, 0, 0), 0);  // years from 2044 set the sign bit
  EXPECT_EQ(packed(1979, 12, 31, 23, 59, 59), 0);
  EXPECT_EQ(packed(2108, 1, 1, 0, 0, 0), 0);
  // An hour out of its range stays in the time half and leaves the date alone.
  EXPECT_EQ(packed(1980, 1, 1, 32, 0, 0), packed(1980, 1, 1, 0, 0, 0));
}

TEST(DownloadSpeed, TextAndFiveEntryWindow) {
  DownloadSpeedWindow w;
  w.Reset(5000);
  // Right after the reset no time has passed over the window: no speed yet.
  EXPECT_EQ(w.Update(0, 102400, 0, 5000), "0/102400 Bytes   ");
  EXPECT_EQ(w.Update(10240, 102400, 10240, 5500), "10240/102400 Bytes   20.00 KB/Sec");
  EXPECT_EQ(w.Update(20480, 102400, 10240, 6000), "20480/102400 Bytes   20.00 KB/Sec");
  EXPECT_EQ(w.Update(30720, 102400, 10240, 6500), "30720/102400 Bytes   20.00 KB/Sec");
  EXPECT_EQ(w.Update(40960, 102400, 10240, 7000), "40960/102400 Bytes   20.00 KB/Sec");
  // From here the oldest entries drop out: 4 * 10240 + 2048 bytes over 5500..9000,
  EXPECT_EQ(w.Update(43008, 102400, 2048, 9000), "43008/102400 Bytes   12.00 KB/Sec");
  // then 3 * 10240 + 2048 + 0 bytes over 6000..9500.
  EXPECT_EQ(w.Update(43008, 102400, 0, 9500), "43008/102400 Bytes   9.14 KB/Sec");
}

TEST(DownloadSpeed, OneRecordPerReadServesTheTextOfEachStep) {
  // A read of 40960 bytes brings four steps: their texts count the bytes up to each step and all
  // show the speed of the window as the read left it.
  DownloadSpeedWindow w;
  w.Reset(1000);
  w.Record(0, 1000);
  EXPECT_EQ(w.Text(0, 102400), "0/102400 Bytes   ");
  w.Record(40960, 1500);
  EXPECT_EQ(w.Text(10240, 102400), "10240/102400 Bytes   80.00 KB/Sec");
  EXPECT_EQ(w.Text(40960, 102400), "40960/102400 Bytes   80.00 KB/Sec");
  EXPECT_EQ(w.Update(51200, 102400, 10240, 2000), "51200/102400 Bytes   50.00 KB/Sec");
}

TEST(DownloadSteps, OnePerWholeChunkAndTheRestAtTheEnd) {
  struct Case {
    int32_t transferred, chunk;
    bool complete;
    int32_t steps;
  } const kCases[] = {
      {0, 10240, false, 0},     {0, 10240, true, 0},      {-5, 10240, true, 0},
      {10239, 10240, false, 0}, {10239, 10240, true, 1},  {10240, 10240, false, 1},
      {10240, 10240, true, 1},  {10241, 10240, false, 1}, {10241, 10240, true, 2},
      {7, 1, false, 7},         {7, 0, true, 7},  // a nonsense chunk is taken as 1
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DownloadStepsDone(c.transferred, c.chunk, c.complete), c.steps)
        << c.transferred << " " << c.chunk << " " << c.complete;
  }
}

// Reads of any size, short ones in mid-stream included, give one step per chunk and the whole
// download exactly the steps its range leaves after the starting position.
TEST(DownloadSteps, ReadsOfAnySizeStayWithinTheRange) {
  const int32_t size = 1000000;
  const int32_t chunk = DownloadChunkSize(size);
  for (const int32_t read : {1, 1460, 8192, 10240, 10241, 65536, 1048576}) {
    int32_t steps = 0;
    for (int32_t done = 0; done < size;) {
      const int32_t after = std::min(size, done + read);
      steps +=
          DownloadStepsDone(after, chunk, after == size) - DownloadStepsDone(done, chunk, false);
      done = after;
    }
    EXPECT_EQ(steps, 98) << read;  // 97 whole chunks and the rest
    EXPECT_LE(steps, DownloadProgressRange(size, chunk)) << read;
  }
}

TEST(DownloadSpeed, TickCountWrapAndReset) {
  DownloadSpeedWindow w;
  w.Reset(0xFFFFFF00u);
  // 0x100 + 0x300 ms later across the wrap of the tick counter: 2048 bytes in 1.024 s.
  EXPECT_EQ(w.Update(2048, 4096, 2048, 0x300u), "2048/4096 Bytes   1.95 KB/Sec");
  w.Reset(100);
  EXPECT_EQ(w.Update(0, 4096, 0, 100), "0/4096 Bytes   ");
}

TEST(ResumeAnswer, OnlyTheExactRangeContinuesThePartialFile) {
  struct Case {
    int32_t status;
    const char* range;
    int32_t offset, size;
    bool accepted;
  } const kCases[] = {
      {206, "bytes 100-999/1000", 100, 1000, true},
      {200, "", 100, 1000, false},  // server ignored the range
      {200, "bytes 100-999/1000", 100, 1000, false},
      {206, "bytes 0-999/1000", 100, 1000, false},     // another start
      {206, "bytes 100-998/1000", 100, 1000, false},   // not up to the end
      {206, "bytes 100-1999/2000", 100, 1000, false},  // file grew
      {206, "bytes 100-999/*", 100, 1000, false},
      {206, "bytes 100-999/1000 ", 100, 1000, false},
      {206, "bytes 100-999/10000", 100, 1000, false},
      {206, "bytes 100-99999999999/1000", 100, 1000, false},
      {206, "items 100-999/1000", 100, 1000, false},
      {206, "bytes -999/1000", 100, 1000, false},
      {206, "", 100, 1000, false},
      {206, "bytes 0-999/1000", 0, 1000, false},  // nothing to resume from
      {206, "bytes 1000-999/1000", 1000, 1000, false},
      {416, "bytes */1000", 1000, 1000, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ResumeAnswerMatches(c.status, c.range, c.offset, c.size), c.accepted)
        << c.status << " [" << c.range << "] at " << c.offset;
  }
  EXPECT_EQ(RangeRequestHeader(4096), "Range: bytes=4096-\r\n");
}

TEST(ResumeAnswer, TotalOfAContentRange) {
  EXPECT_EQ(ContentRangeTotal("bytes 0-0/12345"), 12345);
  EXPECT_EQ(ContentRangeTotal("bytes 0-99/100"), 100);
  EXPECT_EQ(ContentRangeTotal("bytes 0-0/2147483647"), 2147483647);
  EXPECT_EQ(ContentRangeTotal("bytes 0-0/2147483648"), -1);  // beyond the client's range
  EXPECT_EQ(ContentRangeTotal("bytes 0-0/*"), -1);
  EXPECT_EQ(ContentRangeTotal("bytes 0-0/0"), -1);  // a byte of an empty file
  EXPECT_EQ(ContentRangeTotal("bytes 5-2/10"), -1);
  EXPECT_EQ(ContentRangeTotal("bytes 0-0/10 "), -1);
  EXPECT_EQ(ContentRangeTotal("items 0-0/10"), -1);
  EXPECT_EQ(ContentRangeTotal(""), -1);
}

TEST(Redirect, OnlyWebAddressesAreFollowed) {
  const std::string from = "http://example.test:8080/updates/tool.info?x=1";
  struct Case {
    const char* location;
    const char* target;
  } const kCases[] = {
      {"http://other.test/a.bin", "http://other.test/a.bin"},
      {"HTTPS://other.test/a.bin", "HTTPS://other.test/a.bin"},
      {"//cdn.test/a.bin", "http://cdn.test/a.bin"},
      {"/moved/a.bin", "http://example.test:8080/moved/a.bin"},
      {"b.bin", "http://example.test:8080/updates/b.bin"},
      {"file:///C:/windows/win.ini", ""},
      {"FILE://server/share/a.bin", ""},
      {"ftp://example.test/a.bin", ""},
      {"javascript:alert(1)", ""},
      {"", ""},
      {"/a\r\nSet-Cookie: x", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(RedirectTarget(from, c.location), c.target) << c.location;
  EXPECT_EQ(RedirectTarget("http://example.test", "a.bin"), "http://example.test/a.bin");
  EXPECT_EQ(RedirectTarget("file:///C:/x", "/a.bin"), "");
}

TEST(ContentEncoding, OnlyNoneOrIdentityLeavesTheBodyAsTheFile) {
  EXPECT_TRUE(IsIdentityEncoding(""));
  EXPECT_TRUE(IsIdentityEncoding("  "));
  EXPECT_TRUE(IsIdentityEncoding("identity"));
  EXPECT_TRUE(IsIdentityEncoding(" Identity\t"));
  EXPECT_FALSE(IsIdentityEncoding("gzip"));
  EXPECT_FALSE(IsIdentityEncoding("identity, gzip"));
  EXPECT_FALSE(IsIdentityEncoding("br"));
  EXPECT_FALSE(IsIdentityEncoding("?"));
}

TEST(HtmlErrorPage, Recognition) {
  struct Case {
    const char* data;
    bool page;
  } const kCases[] = {
      {"<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>...", true},
      {"<TITLE>Error 404</TITLE>", true},
      {"<title id=x>Not here: 404</title>", true},
      {"<Html><HEAD><Title>Moved</tITle></head>", true},  // tag order alone is enough
      {"<html><title>Moved</title><head></head>", false},
      {"<html><head><title>Moved</head>", false},
      {"404 <title>x</title>", false},  // 404 outside the title
      {"<title>x</title> 404", false},
      {"", false},
      {"MZ\x90 binary <TITL", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsHtmlErrorPage(c.data), c.page) << c.data;
  }
  EXPECT_EQ(
      HtmlErrorPageText("http://h/a.exe"),
      "<B>404 File Not Found...</B><P><P>URL:  http://h/a.exe.<P><P>Please make sure the file "
      "is available and access is allowed to this file.");
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

TEST(PartialFileName, OnlyTheTargetsNumberedPartialFilesMatch) {
  struct Case {
    const char* file;
    bool partial;
  } cases[] = {
      {"setup.exe.12345", true}, {"SETUP.EXE.-42", true}, {"setup.exe.0", true},
      {"setup.exe.", false},     {"setup.exe.-", false},  {"setup.exe.12a", false},
      {"setup.exe.log", false},  {"setup.exe", false},    {"setup.exe.1.2", false},
      {"setup.exeX12", false},   {"other.exe.12", false}, {"setup.ex.12", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(IsPartialFileNameOf(c.file, "setup.exe"), c.partial);
  }
  // A wildcard in the target is no wildcard here.
  EXPECT_FALSE(IsPartialFileNameOf("agent.exe.1", "*"));
  EXPECT_FALSE(IsPartialFileNameOf("a.1", ""));
}

}  // namespace
}  // namespace velkor
