// Timing for the benchmarks: seconds on the performance counter, and the best of several runs.
#pragma once

#include <windows.h>

namespace bench {

inline double seconds() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The shortest of `times` runs, in seconds.
template <class Run>
double best(Run run, int times = 3) {
  double t = 1e30;
  for (int i = 0; i < times; ++i) {
    const double start = seconds();
    run();
    const double elapsed = seconds() - start;
    if (elapsed < t) t = elapsed;
  }
  return t;
}

}  // namespace bench
