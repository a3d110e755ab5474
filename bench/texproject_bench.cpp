// The project collection of \label{...} over a generated project of 1000 files (about 50 MB):
// TEXPROJECT_CREATEFILELIST and TEXPROJECT_COLLECT through zentrel.dll's exports, beside ripgrep's
// figures for the same files, measured by bench/texproject_bench.sh in the same run.
//
//   texproject_bench main.tex rg-seconds rg-matches
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchClock.h"

namespace {

constexpr double kGoal = 3.0;

double now() { return bench::seconds(); }

template <class Fn>
Fn* resolve(HMODULE dll, const char* name) {
  FARPROC proc = GetProcAddress(dll, name);
  if (!proc) {
    std::fprintf(stderr, "missing export %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(proc));
}

// A Linux path as this program under Wine names it.
std::string windowsPath(const char* unixPath) {
  std::string out = "Z:";
  for (const char* p = unixPath; *p; ++p) out += *p == '/' ? '\\' : *p;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: texproject_bench main.tex rg-seconds rg-matches\n");
    return 2;
  }
  const char* mainFile = argv[1];
  const double rgSeconds = std::atof(argv[2]);
  const int rgMatches = std::atoi(argv[3]);

  const std::string zentrel = windowsPath(ZENTREL_DLL), jrecompat = windowsPath(JRECOMPAT_DLL);
  HMODULE dll = LoadLibraryA(zentrel.c_str());
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", zentrel.c_str());
    return 2;
  }
  auto setComponent = resolve<int(const char*)>(dll, "SETHMJREDLL");
  auto createFileList = resolve<int(const char*)>(dll, "TEXPROJECT_CREATEFILELIST");
  auto getFile = resolve<const char*()>(dll, "TEXPROJECT_GETFILE");
  auto collect = resolve<int(const char*, const char*, const char*)>(dll, "TEXPROJECT_COLLECT");
  auto clear = resolve<int()>(dll, "TEXPROJECT_COLLECTCLEAR");
  auto size = resolve<int()>(dll, "TEXPROJECT_COLLECTGETDATASIZE");
  if (setComponent(jrecompat.c_str()) != 1) {
    std::fprintf(stderr, "cannot use %s\n", jrecompat.c_str());
    return 2;
  }

  double bestList = 1e30, bestCollect = 1e30, bestRead = 1e30;
  int files = 0, matches = 0;
  for (int round = 0; round < 3; ++round) {
    double t0 = now();
    createFileList(mainFile);
    double t1 = now();
    clear();
    double t2 = now();
    matches = collect("", "\\\\label\\{([^}]*)\\}", "\\1");
    double t3 = now();
    // A pattern found nowhere: what reading the files costs.
    const double t4 = now();
    collect("", "\\\\orivelnowhere\\{", "x");
    const double t5 = now();
    if (t5 - t4 < bestRead) bestRead = t5 - t4;
    if (t1 - t0 < bestList) bestList = t1 - t0;
    if (t3 - t2 < bestCollect) bestCollect = t3 - t2;
  }
  for (files = 0; *getFile(); ++files) {
  }
  const double total = bestList + bestCollect;
  std::printf("project: %d files, TEXPROJECT_COLLECT found %d labels (%d items kept)\n", files, matches, size());
  std::printf("TEXPROJECT_CREATEFILELIST: %.3f s, TEXPROJECT_COLLECT: %.3f s (best of 3), together %.3f s\n", bestList,
              bestCollect, total);
  std::printf("of which reading the files through rulib::TextFile: %.3f s (a pattern found nowhere)\n", bestRead);
  std::printf("ripgrep (Linux, best of 3): %.3f s, %d labels\n", rgSeconds, rgMatches);
  const double ratio = rgSeconds > 0 ? total / rgSeconds : 0;
  std::printf("ratio %.2fx of ripgrep, goal within %.0fx: %s\n", ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
  if (matches != rgMatches) std::printf("MISMATCH: %d labels here, %d by ripgrep\n", matches, rgMatches);
  FreeLibrary(dll);
  return matches == rgMatches ? 0 : 1;
}
