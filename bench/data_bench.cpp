// FILE_SORTFILE on a file of 1 M lines with its partner file, and HASHSTRINT_SET/GET of 1 M names,
// through zentrel.dll's exports.
//
//   data_bench [lines partner [sort-u-seconds sort-u-lines]] [--dll zentrel.dll]
//
// Without files it writes its own into %TEMP%. bench/data_bench.sh generates the files on the
// Linux side, times GNU `sort -u` on the same lines and passes its figures in, so that the ratio
// is printed beside the goal (within 3x of sort -u). Each sort runs on a fresh copy of the files;
// the figure is the best of three, the export call alone. The table is compared with a
// std::map of the same names in this process and with the cost of one trace line, for scale.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchClock.h"

namespace {

constexpr int kLines = 1000000;
constexpr int kNames = 1000000;
constexpr double kGoal = 3.0;
constexpr double kCallGoal = 1.5;  // a table call against the trace line it must write

using SortFn = int(const char*, const char*, int, int);
using SetFn = int(const char*, int);
using GetFn = int(const char*);

double now() { return bench::seconds(); }

std::string dllBesideBench() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  for (int i = 0; i < 2; ++i) path.erase(path.find_last_of('\\'));
  return path + "\\zentrel\\zentrel.dll";
}

bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The lines the shell script writes too: keys drawn with repeats, a Japanese word, and as
// partner a number that depends on the line only (so repeated lines are repeated records).
void generate(const std::string& lines, const std::string& partner) {
  const char* words[] = {"表示", "ソース", "文献", "図表", "索引", "定理"};
  std::string a, b;
  unsigned long long state = 1;
  for (int i = 0; i < kLines; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const unsigned k = static_cast<unsigned>((state >> 33) % 700000);
    char line[96];
    std::snprintf(line, sizeof line, "\\cite{key%06u} %s %u\n", k, words[k % 6], (k * 7919u) % 100003u);
    a += line;
    std::snprintf(line, sizeof line, "%u\n", k);
    b += line;
  }
  if (!writeFile(lines, a) || !writeFile(partner, b)) {
    std::fprintf(stderr, "cannot write %s\n", lines.c_str());
    std::exit(1);
  }
}

long countLines(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  long n = 0;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    for (std::size_t i = 0; i < got; ++i) n += buffer[i] == '\n';
  std::fclose(f);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dllPath = dllBesideBench();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dll") == 0 && i + 1 < argc) {
      dllPath = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  HMODULE dll = LoadLibraryA(dllPath.c_str());
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", dllPath.c_str());
    return 1;
  }
  auto sortFile = reinterpret_cast<SortFn*>(reinterpret_cast<void*>(GetProcAddress(dll, "FILE_SORTFILE")));
  auto set = reinterpret_cast<SetFn*>(reinterpret_cast<void*>(GetProcAddress(dll, "HASHSTRINT_SET")));
  auto get = reinterpret_cast<GetFn*>(reinterpret_cast<void*>(GetProcAddress(dll, "HASHSTRINT_GET")));
  if (!sortFile || !set || !get) {
    std::fprintf(stderr, "missing exports\n");
    return 1;
  }

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string work = std::string(temp) + "orivel-data-bench-";
  std::string lines = work + "lines.txt", partner = work + "partner.txt";
  if (args.size() >= 2) {
    lines = args[0];
    partner = args[1];
  } else {
    generate(lines, partner);
  }
  const std::string linesCopy = work + "sorted.txt", partnerCopy = work + "sorted-partner.txt";

  // FILE_SORTFILE, best of three on fresh copies.
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    if (!CopyFileA(lines.c_str(), linesCopy.c_str(), FALSE) || !CopyFileA(partner.c_str(), partnerCopy.c_str(), FALSE)) {
      std::fprintf(stderr, "cannot copy %s\n", lines.c_str());
      return 1;
    }
    const double t0 = now();
    const int ok = sortFile(linesCopy.c_str(), partnerCopy.c_str(), 1, 1);
    const double t = now() - t0;
    if (!ok) {
      std::fprintf(stderr, "FILE_SORTFILE failed\n");
      return 1;
    }
    if (t < best) best = t;
  }
  const long outLines = countLines(linesCopy), outPartner = countLines(partnerCopy);
  std::printf("FILE_SORTFILE, %ld lines with partner: %.3f s (best of 3), %ld lines left, partner %ld\n",
              countLines(lines), best, outLines, outPartner);
  if (args.size() >= 4) {
    const double peer = std::atof(args[2].c_str());
    std::printf("GNU sort -u of the same lines:            %.3f s, %s lines left\n", peer, args[3].c_str());
    std::printf("ratio FILE_SORTFILE / sort -u:             %.2f   (goal: at most %.1f) %s\n", best / peer, kGoal,
                best / peer <= kGoal ? "met" : "MISSED");
    if (std::atol(args[3].c_str()) != outLines) std::printf("line counts differ\n");
  }
  DeleteFileA(linesCopy.c_str());
  DeleteFileA(partnerCopy.c_str());
  if (args.size() < 2) {
    DeleteFileA(lines.c_str());
    DeleteFileA(partner.c_str());
  }

  // HASHSTRINT_SET and _GET of 1 M names, then the same on a std::map in this process.
  std::vector<std::string> names(kNames);
  for (int i = 0; i < kNames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "label:%07u", static_cast<unsigned>((i * 7919ull) % kNames));
    names[i] = name;
  }
  // The calls run in blocks with trace lines in between, so that a change in the machine's load
  // meets the calls and the line they are compared with alike.
  constexpr int kBlock = 10000, kTracesPerBlock = 1000;
  double traceTime = 0;
  int traces = 0;
  auto traceBlock = [&] {
    const double start = now();
    for (int i = 0; i < kTracesPerBlock; ++i) {
      OutputDebugStringA("zentrel.dll:HASHSTRINT_GET, name = `label:0000000'");
      OutputDebugStringA("\n");
    }
    traceTime += now() - start;
    traces += kTracesPerBlock;
  };
  double setTime = 0, getTime = 0;
  for (int from = 0; from < kNames; from += kBlock) {
    const double start = now();
    for (int i = from; i < from + kBlock && i < kNames; ++i) set(names[i].c_str(), i);
    setTime += now() - start;
    traceBlock();
  }
  long long sum = 0;
  for (int from = 0; from < kNames; from += kBlock) {
    const double start = now();
    for (int i = from; i < from + kBlock && i < kNames; ++i) sum += get(names[i].c_str());
    getTime += now() - start;
    traceBlock();
  }
  double t0 = now();
  const bool right = sum == static_cast<long long>(kNames) * (kNames - 1) / 2;

  std::map<std::string, int> map;
  t0 = now();
  for (int i = 0; i < kNames; ++i) map[names[i]] = i;
  const double mapSet = now() - t0;
  t0 = now();
  long long mapSum = 0;
  for (int i = 0; i < kNames; ++i) mapSum += map.find(names[i])->second;
  const double mapGet = now() - t0;

  std::printf("HASHSTRINT_SET of %d names: %.3f s (%.0f ns each); std::map in process: %.3f s\n", kNames, setTime,
              setTime * 1e9 / kNames, mapSet);
  std::printf("HASHSTRINT_GET of %d names: %.3f s (%.0f ns each); std::map in process: %.3f s%s\n", kNames, getTime,
              getTime * 1e9 / kNames, mapGet, right && mapSum == sum ? "" : "  WRONG VALUES");
  // What every export call pays for its trace line (the line, then "\n"), measured between the blocks.
  std::printf("one trace line (two OutputDebugStringA calls): %.0f ns\n", traceTime * 1e9 / traces);
  const double perTrace = traceTime / traces, setRatio = setTime / kNames / perTrace,
               getRatio = getTime / kNames / perTrace;
  std::printf("HASHSTRINT_SET %.2fx, HASHSTRINT_GET %.2fx one trace line (goal: at most %.1fx) %s\n", setRatio,
              getRatio, kCallGoal, setRatio <= kCallGoal && getRatio <= kCallGoal ? "met" : "MISSED");
  FreeLibrary(dll);
  return right ? 0 : 1;
}
