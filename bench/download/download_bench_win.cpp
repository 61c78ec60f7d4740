// Downloads one URL into a file with the stub's HTTP client and prints the seconds it took.
// Built with the win64 tree (bench/CMakeLists.txt), run by run.sh; not a test.
#include <windows.h>

#include <cstdio>
#include <string>

#include "net/http_win.h"

namespace {

// Takes every progress call as the stub's window would and counts the steps, so that the figure
// includes the progress text made for every chunk.
struct CountingProgress final : velkor::DownloadProgress {
  void DownloadProgressProc(int kind, int, int, const std::string& text, int, int) override {
    if (kind == 1) ++steps;
    last_text_size = text.size();
  }
  long steps = 0;
  size_t last_text_size = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: download_bench URL TARGET\n");
    return 2;
  }
  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  std::string error, content;
  CountingProgress progress;
  velkor::HTTP_DownloadFile_Incremental(nullptr, argv[1], argv[2], error, &progress, content);
  QueryPerformanceCounter(&end);
  if (!error.empty()) {
    std::fprintf(stderr, "download failed: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "progress steps: %ld\n", progress.steps);
  std::printf("%.3f\n", static_cast<double>(end.QuadPart - start.QuadPart) / freq.QuadPart);
  return 0;
}
