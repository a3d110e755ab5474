// WINDOW_ENUMWINDOW over all top-level windows (1000 of this program's own besides the session's),
// beside a bare Win32 loop in the same run: EnumWindows, GetClassNameA into a buffer of the same
// size and a plain search of the class name. Each figure is the best of several runs.
// Run as: window_bench [zentrel.dll [jrecompat.dll]] (by default the ones of this build).
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BenchClock.h"

namespace {

constexpr int kWindows = 1000;

// A file of this build, as Wine names it.
std::string windowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

constexpr int kRuns = 20;
const char kClass[] = "OrivelBenchWindow";

struct Bare {
  std::vector<HWND> found;
  int visited = 0;
};

BOOL CALLBACK bareVisit(HWND window, LPARAM param) {
  auto& bare = *reinterpret_cast<Bare*>(param);
  ++bare.visited;
  char name[4095];
  if (GetClassNameA(window, name, sizeof name) > 0 && std::strstr(name, "BenchWindow")) bare.found.push_back(window);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string zentrel = argc > 1 ? argv[1] : windowsPath(ZENTREL_DLL);
  const std::string jre = argc > 2 ? argv[2] : windowsPath(JRECOMPAT_DLL);
  HMODULE dll = LoadLibraryA(zentrel.c_str());
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", zentrel.c_str());
    return 2;
  }
  auto setJre = reinterpret_cast<int (*)(const char*)>(GetProcAddress(dll, "SETHMJREDLL"));
  auto enumWindow = reinterpret_cast<int (*)(const char*, int)>(GetProcAddress(dll, "WINDOW_ENUMWINDOW"));
  if (!setJre || !enumWindow || setJre(jre.c_str()) != 1) {
    std::fprintf(stderr, "zentrel.dll lacks the exports or cannot load %s\n", jre.c_str());
    return 2;
  }

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  std::vector<HWND> windows;
  for (int i = 0; i < kWindows; ++i) {
    HWND w = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    if (w) windows.push_back(w);
  }

  Bare bare;
  int found = 0;
  // Regular search through the component, as macros use it; and the same run by every window.
  const double library = bench::best(
      [&] {
        for (int r = 0; r < kRuns; ++r) found = enumWindow("BenchWindow", 0);
      },
      5) / kRuns;
  const double plain = bench::best(
      [&] {
        for (int r = 0; r < kRuns; ++r) {
          bare = Bare{};
          EnumWindows(&bareVisit, reinterpret_cast<LPARAM>(&bare));
        }
      },
      5) / kRuns;

  std::printf("top-level windows: %d (%zu of them this program's)\n", bare.visited, windows.size());
  std::printf("WINDOW_ENUMWINDOW(\"BenchWindow\", 0): %8.3f ms per enumeration, %d found\n", library * 1e3, found);
  std::printf("bare EnumWindows + GetClassNameA + strstr: %8.3f ms per enumeration, %zu found\n", plain * 1e3,
              bare.found.size());
  std::printf("ratio: %.2f\n", plain > 0 ? library / plain : 0.0);
  for (HWND w : windows) DestroyWindow(w);
  FreeLibrary(dll);
  return found == static_cast<int>(bare.found.size()) ? 0 : 1;
}
