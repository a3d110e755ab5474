// ISPELL_CHECKDOWN over the lines of an English text, one call per line: first with the
// benchmark's own checker (ispell_checker.exe, which answers at once) taking turns with bare
// WriteFile/ReadFile round trips with it (the median ratio of seven passes), then with Debian's
// ispell behind the unixtools relay: lines per second, best of three passes over the text.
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
// Lines of one turn of the bare round trip or of the exports, in the passes that alternate them.
constexpr std::size_t kTurn = 50;
constexpr int kPasses = 3;

std::string windowsPath(const char* unixPath) {
  std::string result = "Z:";
  for (const char* p = unixPath; *p; ++p) result += (*p == '/') ? '\\' : *p;
  return result;
}

using bench::seconds;

// The trace lines that ISPELL_CHECKDOWN writes for a line answered in one exchange (the export's,
// the check's, the text sent and the reply), each a line and its "\n" as the library writes them.
constexpr int kTraceLinesPerCheck = 4;
void writeTraceOfCheck(const std::string& line) {
  const std::string texts[kTraceLinesPerCheck] = {
      "zentrel.dll:ISPELL_CHECKDOWN: line = `" + line + "'", "zentrel::ISpell::CheckDown " + line,
      "zentrel::ISpell::GetInput ^" + line, "zentrel::ISpell::GetInput : *\r\n\r\n"};
  for (const std::string& text : texts) {
    OutputDebugStringA(text.c_str());
    OutputDebugStringA("\n");
  }
}

// A checker started by a command line, with pipes of its own, for bare round trips: a line
// written, its answer awaited by a blocking ReadFile (no DLL, no polling).
class BareChecker {
 public:
  explicit BareChecker(std::string command) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE inRead, outWrite;
    if (!CreatePipe(&inRead, &in_, &security, 65536)) return;
    if (!CreatePipe(&out_, &outWrite, &security, 65536)) {
      CloseHandle(inRead);
      return;
    }
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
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
    if (!started) return;
    process_ = info.hProcess;
    CloseHandle(info.hThread);
    // The greeting.
    std::string reply;
    ok_ = true;
    while (ok_ && reply.find("\r\n") == std::string::npos) ok_ = readSome(reply);
  }
  ~BareChecker() {
    if (process_) {
      TerminateProcess(process_, 0);
      WaitForSingleObject(process_, 5000);
      CloseHandle(process_);
    }
    if (in_) CloseHandle(in_);
    if (out_) CloseHandle(out_);
  }
  BareChecker(const BareChecker&) = delete;
  BareChecker& operator=(const BareChecker&) = delete;

  // False once the checker cannot be run or has failed.
  bool ok() const { return ok_; }

  // One line (without its line end) written and its whole answer read.
  bool roundTrip(const std::string& line) {
    text_.assign(line).push_back('\n');
    DWORD written = 0;
    ok_ = ok_ && WriteFile(in_, text_.data(), static_cast<DWORD>(text_.size()), &written, nullptr);
    reply_.clear();
    while (ok_ && reply_.compare(0, 2, "\r\n") != 0 && reply_.find("\r\n\r\n") == std::string::npos) ok_ = readSome(reply_);
    return ok_;
  }

 private:
  bool readSome(std::string& reply) {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(out_, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    reply.append(buffer, got);
    return true;
  }

  HANDLE in_ = nullptr, out_ = nullptr, process_ = nullptr;
  bool ok_ = false;
  std::string text_, reply_;
};

// One pass of bare round trips with a checker started by commandLine. Lines per second; 0 when
// the checker cannot be run.
double bareRoundTrip(const std::vector<std::string>& lines, const std::string& command) {
  BareChecker checker(command);
  const double t0 = seconds();
  for (std::size_t i = 0; checker.ok() && i < lines.size(); ++i) checker.roundTrip(lines[i]);
  return checker.ok() ? static_cast<double>(lines.size()) / (seconds() - t0) : 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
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
  // what the exchange through the exports costs. The two take turns every few lines, so that
  // both meet the same load of the machine; each pass gives a ratio, the median is the figure.
  {
    const std::string checkerPath = windowsPath(ISPELL_CHECKER);
    if (init(checkerPath.c_str(), "", "") != 1) {
      std::fprintf(stderr, "ISPELL_INIT of the benchmark's checker failed: %s\n", lastError());
      return 1;
    }
    BareChecker bareChecker("\"" + checkerPath + "\" -a");
    if (!bareChecker.ok()) {
      std::fprintf(stderr, "the benchmark's checker cannot be run alone\n");
      return 1;
    }
    std::vector<double> ratios, ownRates, bareRates, untracedRatios;
    int found = 0;
    for (int pass = 0; pass < kOwnPasses; ++pass) {
      double ownTime = 0, bareTime = 0, traceTime = 0;
      found = 0;
      for (std::size_t at = 0; at < lines.size(); at += kTurn) {
        const std::size_t end = std::min(lines.size(), at + kTurn);
        double t0 = seconds();
        for (std::size_t i = at; i < end; ++i) {
          if (!bareChecker.roundTrip(lines[i])) {
            std::fprintf(stderr, "the benchmark's checker failed alone\n");
            return 1;
          }
        }
        bareTime += seconds() - t0;
        t0 = seconds();
        for (std::size_t i = at; i < end; ++i) {
          const int r = checkDown(lines[i].c_str());
          if (r == -2) {
            std::fprintf(stderr, "no answer: %s\n", lastError());
            return 1;
          }
          if (r >= 0) ++found;
        }
        ownTime += seconds() - t0;
        t0 = seconds();
        for (std::size_t i = at; i < end; ++i) writeTraceOfCheck(lines[i]);
        traceTime += seconds() - t0;
      }
      ratios.push_back(bareTime / ownTime);
      if (ownTime > traceTime) untracedRatios.push_back(bareTime / (ownTime - traceTime));
      ownRates.push_back(static_cast<double>(lines.size()) / ownTime);
      bareRates.push_back(static_cast<double>(lines.size()) / bareTime);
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
    const double ratio = median(ratios);
    std::printf("the benchmark's own checker (answers at once), median of %d passes taking turns every %u lines: "
                "ISPELL_CHECKDOWN %.0f lines/s, bare WriteFile/ReadFile round trip %.0f lines/s\n",
                kOwnPasses, static_cast<unsigned>(kTurn), median(ownRates), median(bareRates));
    std::printf("exchange %.0f %% of the bare round trip (passes %.0f-%.0f %%; goal >= %.0f %%): %s\n", ratio * 100,
                *std::min_element(ratios.begin(), ratios.end()) * 100,
                *std::max_element(ratios.begin(), ratios.end()) * 100, kOwnGoal * 100,
                ratio >= kOwnGoal ? "met" : "NOT met");
    if (!untracedRatios.empty()) {
      std::printf("exchange apart from its trace lines (the same %d OutputDebugStringA calls per line timed in "
                  "the same turns): %.0f %% of the bare round trip\n",
                  2 * kTraceLinesPerCheck, median(untracedRatios) * 100);
    }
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
