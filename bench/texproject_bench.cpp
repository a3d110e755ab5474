// The project collection of \label{...} over a generated project of 1000 files (about 50 MB):
// TEXPROJECT_CREATEFILELIST and TEXPROJECT_COLLECT through zentrel.dll's exports, beside ripgrep's
// figures for the same files, measured by bench/texproject_bench.sh in the same run.
//
//   texproject_bench main.tex rg-seconds rg-matches [other zentrel.dll [its component]]
//   (another zentrel.dll, e.g. an older build's, is measured beside this build's in the same rounds,
//   with this build's regular-expression component or the one given)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchClock.h"

namespace {

constexpr double kGoal = 3.0;
constexpr double kListGoal = 2.0;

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

// What opening and reading the files costs at the least: CreateFileA and 64 KB ReadFile calls until
// the end, then CloseHandle. The number of bytes read.
long long readBare(const std::vector<std::string>& files) {
  static char block[65536];
  long long total = 0;
  for (const std::string& f : files) {
    HANDLE h = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    DWORD got = 0;
    while (ReadFile(h, block, sizeof block, &got, nullptr) && got > 0) total += got;
    CloseHandle(h);
  }
  return total;
}

// One zentrel.dll with its collection exports and its best times.
struct Library {
  Library(const std::string& path, const std::string& component) {
    dll = LoadLibraryA(path.c_str());
    if (!dll) {
      std::fprintf(stderr, "cannot load %s\n", path.c_str());
      std::exit(2);
    }
    createFileList = resolve<int(const char*)>(dll, "TEXPROJECT_CREATEFILELIST");
    getFile = resolve<const char*()>(dll, "TEXPROJECT_GETFILE");
    collect = resolve<int(const char*, const char*, const char*)>(dll, "TEXPROJECT_COLLECT");
    clear = resolve<int()>(dll, "TEXPROJECT_COLLECTCLEAR");
    size = resolve<int()>(dll, "TEXPROJECT_COLLECTGETDATASIZE");
    if (resolve<int(const char*)>(dll, "SETHMJREDLL")(component.c_str()) != 1) {
      std::fprintf(stderr, "cannot use %s\n", component.c_str());
      std::exit(2);
    }
  }
  ~Library() { FreeLibrary(dll); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // One round: the file list, the collection of \label{...}, and a pattern found nowhere (what
  // reading the files costs).
  void round(const char* mainFile) {
    const double t0 = now();
    createFileList(mainFile);
    const double t1 = now();
    clear();
    const double t2 = now();
    matches = collect("", "\\\\label\\{([^}]*)\\}", "\\1");
    const double t3 = now();
    collect("", "\\\\orivelnowhere\\{", "x");
    const double t4 = now();
    if (t1 - t0 < bestList) bestList = t1 - t0;
    if (t3 - t2 < bestCollect) bestCollect = t3 - t2;
    if (t4 - t3 < bestRead) bestRead = t4 - t3;
  }

  void report(const char* name, double bare, double rgSeconds) const {
    const double total = bestList + bestCollect;
    std::printf("%s:\n", name);
    std::printf("  TEXPROJECT_CREATEFILELIST: %.3f s, TEXPROJECT_COLLECT: %.3f s (best of 3), together %.3f s\n",
                bestList, bestCollect, total);
    std::printf("  of which reading the files through rulib::TextFile: %.3f s (a pattern found nowhere)\n", bestRead);
    const double listRatio = bare > 0 ? bestList / bare : 0;
    std::printf("  TEXPROJECT_CREATEFILELIST %.2fx of the bare loop, goal within %.0fx: %s\n", listRatio, kListGoal,
                listRatio <= kListGoal ? "met" : "NOT met");
    std::printf("  together %.2fx of the bare loop\n", bare > 0 ? total / bare : 0);
    const double ratio = rgSeconds > 0 ? total / rgSeconds : 0;
    std::printf("  ratio %.2fx of ripgrep, goal within %.0fx: %s\n", ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
  }

  HMODULE dll = nullptr;
  int (*createFileList)(const char*) = nullptr;
  const char* (*getFile)() = nullptr;
  int (*collect)(const char*, const char*, const char*) = nullptr;
  int (*clear)() = nullptr;
  int (*size)() = nullptr;
  double bestList = 1e30, bestCollect = 1e30, bestRead = 1e30;
  int matches = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: texproject_bench main.tex rg-seconds rg-matches [zentrel.dll [component.dll]]\n");
    return 2;
  }
  const char* mainFile = argv[1];
  const double rgSeconds = std::atof(argv[2]);
  const int rgMatches = std::atoi(argv[3]);

  const std::string jrecompat = windowsPath(JRECOMPAT_DLL);
  // This build's library, and another one (an older build) measured in the same rounds.
  Library own(windowsPath(ZENTREL_DLL), jrecompat);
  std::unique_ptr<Library> other;
  if (argc > 4) other = std::make_unique<Library>(argv[4], argc > 5 ? std::string(argv[5]) : jrecompat);

  own.createFileList(mainFile);
  std::vector<std::string> paths;
  for (const char* f; *(f = own.getFile());) paths.push_back(f);
  const int files = static_cast<int>(paths.size());

  // The rounds take turns, so that a change in the machine's load meets every row alike.
  double bestBare = 1e30;
  long long bytes = 0;
  for (int round = 0; round < 3; ++round) {
    own.round(mainFile);
    if (other) other->round(mainFile);
    const double t0 = now();
    bytes = readBare(paths);
    const double t = now() - t0;
    if (t < bestBare) bestBare = t;
  }
  std::printf("project: %d files, %.1f MB, TEXPROJECT_COLLECT found %d labels (%d items kept)\n", files,
              static_cast<double>(bytes) / (1 << 20), own.matches, own.size());
  std::printf("bare Win32 loop opening and reading the same files (CreateFileA, 64 KB ReadFile): %.3f s\n", bestBare);
  std::printf("ripgrep (Linux, best of 3, timed before): %.3f s, %d labels\n", rgSeconds, rgMatches);
  own.report("this build", bestBare, rgSeconds);
  if (other) other->report(argv[4], bestBare, rgSeconds);
  const bool same = own.matches == rgMatches && (!other || other->matches == rgMatches);
  if (!same) std::printf("MISMATCH: %d labels here, %d by ripgrep\n", own.matches, rgMatches);
  return same ? 0 : 1;
}
