// ISPELL_CHECKDOWN over the lines of an English text, one call per line: first with the
// benchmark's own checker (ispell_checker.exe, which answers at once) beside bare WriteFile/ReadFile
// round trips with it, then with Debian's ispell behind the unixtools relay: lines per second, best
// of three passes over the text.
// Beside it, interleaved with those passes, the relay's own round trip: the same lines written
// one at a time to a relayed ispell over plain pipes, each answer awaited by a blocking ReadFile
// (no DLL, no polling) -- the most any caller of the relay can get.
//
//   ispell_bench.exe TEXT [LINUX_LINES_PER_SECOND LINUX_MISSES]
//
// bench/ispell_bench.sh runs it after it has piped the same lines through `ispell -a` directly on
// Linux, and passes that figure and the number of lines with a misspelling found there; this
// program prints its own figure beside it with the goal (at least half the direct rate) and
// checks that both found misspellings in the same number of lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchClock.h"

namespace {

constexpr double kGoal = 0.50;
constexpr double kOwnGoal = 0.50;
// The rows with the benchmark's own checker take a moment each: more passes even out the load.
constexpr int kOwnPasses = 7;
constexpr int kPasses = 3;

std::string windowsPath(const char* unixPath) {
  std::string result = "Z:";
  for (const char* p = unixPath; *p; ++p) result += (*p == '/') ? '\\' : *p;
  return result;
}

using bench::seconds;

// One pass of bare round trips with a checker started by commandLine: each line written, its
// answer awaited by a blocking ReadFile. Lines per second; 0 when the checker cannot be run.
double bareRoundTrip(const std::vector<std::string>& lines, std::string command) {
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  if (!CreatePipe(&inRead, &inWrite, &security, 65536)) return 0;
  if (!CreatePipe(&outRead, &outWrite, &security, 65536)) {
    CloseHandle(inRead);
    CloseHandle(inWrite);
    return 0;
  }
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = startup.hStdError = outWrite;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &info);
  CloseHandle(inRead);
  CloseHandle(outWrite);
  double rate = 0;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    std::string reply;
    bool ok = true;
    while (ok && reply.find("\r\n") == std::string::npos) {
      ok = ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0;
      reply.append(buffer, got);
    }
    const double t0 = seconds();
    for (std::size_t i = 0; ok && i < lines.size(); ++i) {
      const std::string text = lines[i] + "\n";
      DWORD written = 0;
      ok = WriteFile(inWrite, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
      reply.clear();
      while (ok && reply.compare(0, 2, "\r\n") != 0 && reply.find("\r\n\r\n") == std::string::npos) {
        ok = ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0;
        reply.append(buffer, got);
      }
    }
    if (ok) rate = static_cast<double>(lines.size()) / (seconds() - t0);
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, 5000);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(inWrite);
  CloseHandle(outRead);
  return rate;
}

using Check = int(const char*);
using Error = const char*();

// One pass of ISPELL_CHECKDOWN over the lines, one call each: the number of lines with a
// misspelling and the lines per second; -1 when the checker did not answer (the reason printed).
int checkPass(Check* checkDown, Error* lastError, const std::vector<std::string>& lines, double& rate) {
  int found = 0;
  const double t0 = seconds();
  for (const std::string& line : lines) {
    const int r = checkDown(line.c_str());
    if (r == -2) {
      std::fprintf(stderr, "no answer: %s\n", lastError());
      return -1;
    }
    if (r >= 0) ++found;
  }
  rate = static_cast<double>(lines.size()) / (seconds() - t0);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ispell_bench TEXT [LINUX_LINES_PER_SECOND LINUX_MISSES]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }

  const std::string dllPath = windowsPath(ZENTREL_DLL), ispellPath = windowsPath(ISPELL_EXE);
  HMODULE dll = LoadLibraryA(dllPath.c_str());
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", dllPath.c_str());
    return 2;
  }
  using Init = int(const char*, const char*, const char*);
  auto init = reinterpret_cast<Init*>(reinterpret_cast<void*>(GetProcAddress(dll, "ISPELL_INIT")));
  auto uninit = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "ISPELL_UNINIT")));
  auto checkDown = reinterpret_cast<Check*>(reinterpret_cast<void*>(GetProcAddress(dll, "ISPELL_CHECKDOWN")));
  auto lastError = reinterpret_cast<Error*>(reinterpret_cast<void*>(GetProcAddress(dll, "GETLASTERROR")));
  if (!init || !uninit || !checkDown || !lastError) {
    std::fprintf(stderr, "missing ISPELL_ exports\n");
    return 2;
  }
  // The benchmark's own checker answers at once: beside bare round trips with it, the figure is
  // what the exchange through the exports costs.
  {
    const std::string checkerPath = windowsPath(ISPELL_CHECKER);
    if (init(checkerPath.c_str(), "", "") != 1) {
      std::fprintf(stderr, "ISPELL_INIT of the benchmark's checker failed: %s\n", lastError());
      return 1;
    }
    double own = 0, bare = 0;
    int found = 0;
    for (int pass = 0; pass < kOwnPasses; ++pass) {
      bare = std::max(bare, bareRoundTrip(lines, "\"" + checkerPath + "\" -a"));
      double rate = 0;
      found = checkPass(checkDown, lastError, lines, rate);
      if (found < 0) return 1;
      own = std::max(own, rate);
    }
    uninit();
    int expected = 0;  // lines with a word of twelve letters or more
    for (const std::string& line : lines) {
      std::size_t run = 0, longest = 0;
      for (char c : line) {
        run = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      if (longest >= 12) ++expected;
    }
    const double ratio = bare > 0 ? own / bare : 0;
    std::printf("the benchmark's own checker (answers at once), best of %d: ISPELL_CHECKDOWN %.0f lines/s, "
                "bare WriteFile/ReadFile round trip %.0f lines/s\n",
                kOwnPasses, own, bare);
    std::printf("exchange %.0f %% of the bare round trip (goal >= %.0f %%): %s\n", ratio * 100, kOwnGoal * 100,
                ratio >= kOwnGoal ? "met" : "NOT met");
    if (found != expected) {
      std::printf("misspellings in %d lines, the checker's rule gives %d\n", found, expected);
      return 1;
    }
  }

  if (init(ispellPath.c_str(), "-d american", "") != 1) {
    std::fprintf(stderr, "ISPELL_INIT failed: %s\n", lastError());
    return 1;
  }

  double best = 0, relay = 0;
  int misses = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const double alone = bareRoundTrip(lines, "\"" + ispellPath + "\" -d american -a");
    if (alone > relay) relay = alone;
    double rate = 0;
    misses = checkPass(checkDown, lastError, lines, rate);
    if (misses < 0) return 1;
    best = std::max(best, rate);
  }
  uninit();
  FreeLibrary(dll);

  std::printf("ISPELL_CHECKDOWN, %u lines, best of %d: %.0f lines/s, %d lines with a misspelling\n",
              static_cast<unsigned>(lines.size()), kPasses, best, misses);
  std::printf("relay round trip alone (blocking ReadFile, no DLL), best of %d: %.0f lines/s; "
              "ISPELL_CHECKDOWN reaches %.0f %% of it\n",
              kPasses, relay, relay > 0 ? best / relay * 100 : 0);
  if (argc < 4) return 0;
  const double direct = std::atof(argv[2]);
  const int linuxMisses = std::atoi(argv[3]);
  const double ratio = direct > 0 ? best / direct : 0;
  std::printf("ispell -a on Linux, same lines piped: %.0f lines/s, %d lines with a misspelling\n", direct, linuxMisses);
  std::printf("ratio %.1f %% (goal >= %.0f %%): %s\n", ratio * 100, kGoal * 100, ratio >= kGoal ? "met" : "NOT met");
  if (linuxMisses != misses) {
    std::printf("the two found misspellings in different numbers of lines\n");
    return 1;
  }
  return 0;
}
