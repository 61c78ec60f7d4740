// How long the stub's pumping waits last against what they were asked for, measured with the
// performance counter: tests check what a wait does, this tells how long it takes. Built with the
// win64 tree (bench/CMakeLists.txt), run by run.sh; not a test.
#include <windows.h>

#include <cstdio>

#include "win/ui_thread_win.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& freq) {
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(freq.QuadPart);
}

}  // namespace

int main() {
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  const DWORD asked[] = {0, 10, 60, 250, 1000};
  const int rounds = 5;
  std::printf("%-10s %10s %10s %10s\n", "asked ms", "min ms", "mean ms", "max ms");
  for (DWORD ms : asked) {
    double low = 1e9, high = 0, sum = 0;
    for (int i = 0; i < rounds; ++i) {
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      velkor::WaitPumping(ms);
      QueryPerformanceCounter(&end);
      const double took = 1000 * Seconds(start, end, freq);
      low = took < low ? took : low;
      high = took > high ? took : high;
      sum += took;
    }
    std::printf("%-10lu %10.1f %10.1f %10.1f\n", static_cast<unsigned long>(ms), low, sum / rounds,
                high);
  }
  return 0;
}
