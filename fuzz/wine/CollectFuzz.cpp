// The string collection over a file, fuzzed in-process under Wine: it matches through the
// editor's regular-expression component, a Windows DLL, so it cannot be built on the host.
// A mutation driver over seed files; the core is built with -D_GLIBCXX_ASSERTIONS and
// -fsanitize=undefined -fsanitize-undefined-trap-on-error, so a bad index or undefined
// behaviour ends the process. The input of the current run is kept in the work folder as
// "current-input" until it has run: after a crash it is the input that shows the fault.
//
// The test stand-in of the component is loaded and freed for each compilation, and its run-time
// keeps a TLS slot per load: a process ends after about a thousand compilations, so a run stops
// after kMaxRuns of them.
//
// Usage: CollectFuzz <seconds> <seed folder> <work folder>
//        CollectFuzz replay <folder> <work folder>   every file with every pattern, once
#include <windows.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "zentrel/regex/Component.h"
#include "zentrel/texproject/Collection.h"

namespace {

// An abort (a failed container check among them) prints where it came from, for addr2line.
void onAbort(int) {
  void* frames[32];
  const USHORT n = CaptureStackBackTrace(0, 32, frames, nullptr);
  HMODULE self = GetModuleHandleA(nullptr);
  std::fprintf(stderr, "CollectFuzz: abort; frames (offsets into CollectFuzz.exe at %p):\n", static_cast<void*>(self));
  for (USHORT i = 0; i < n; ++i) std::fprintf(stderr, "  %p\n", frames[i]);
  std::fflush(stderr);
  _exit(3);
}

std::vector<std::string> readSeeds(const std::string& folder) {
  std::vector<std::string> seeds;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return seeds;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::FILE* f = std::fopen((folder + "\\" + data.cFileName).c_str(), "rb");
    if (!f) continue;
    std::string bytes;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
    seeds.push_back(bytes);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return seeds;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Pieces that the patterns and the reader care about.
const char* const kTokens[] = {"\\label{", "}", "{", "\\", "\r\n", "\n", "\r", "\x81", "\x82\xa0", "\x95\x5c",
                               "\x1b$B", "\x1b(B", "\xef\xbb\xbf", "\xff\xfe", "%", "\\cite{", "\\newcommand",
                               "\\def\\", "\t", ""};  // "": a NUL byte

std::string mutate(std::string s, const std::vector<std::string>& seeds, std::mt19937& rng) {
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < steps; ++k) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
        break;
      case 1:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng() & 0xFF);
        break;
      case 2:
        s.insert(at, 1, static_cast<char>(rng() & 0xFF));
        break;
      case 3: {
        const char* t = kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])];
        s.insert(at, *t ? std::string(t) : std::string(1, '\0'));
        break;
      }
      case 4:
        if (at < s.size()) s.erase(at, 1 + rng() % 16);
        break;
      default: {
        const std::string& other = seeds[rng() % seeds.size()];
        if (!other.empty()) {
          const std::size_t from = rng() % other.size();
          s.insert(at, other, from, 1 + rng() % 64);
        }
        break;
      }
    }
  }
  if (s.size() > 16384) s.resize(16384);
  return s;
}

constexpr unsigned long long kMaxRuns = 800;

struct Pattern {
  const char* reg;
  const char* getstr;
};
const Pattern kPatterns[] = {
    {"\\\\label\\{([^}]*)\\}", "\\1"},
    {"\\\\(newcommand|def)\\\\?\\{?\\\\?([A-Za-z@]+)", "\\2 (\\1)"},
    {"\\\\cite\\{([^}]*)\\}", "\\0"},
    {"^(.*)$", "[\\1]"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: CollectFuzz <seconds> <seed folder> <work folder>\n");
    return 2;
  }
  // The component's Linux path as Wine names it.
  std::string component = std::string("Z:") + JRECOMPAT_DLL;
  for (char& c : component)
    if (c == '/') c = '\\';
  HmJre::componentPath() = component;
  std::signal(SIGABRT, onAbort);
  const bool replay = std::string(argv[1]) == "replay";
  const double seconds = replay ? 0 : std::atof(argv[1]);
  std::vector<std::string> seeds = readSeeds(argv[2]);
  if (seeds.empty()) {
    std::fprintf(stderr, "CollectFuzz: no seeds in %s\n", argv[2]);
    return 2;
  }
  const std::string work = argv[3];
  const std::string input = work + "\\input.tex";
  const std::string current = work + "\\current-input";
  std::mt19937 rng(static_cast<unsigned>(std::time(nullptr)));
  const DWORD start = GetTickCount();
  unsigned long long runs = 0, matches = 0;
  // The seeds as they are first, then mutations.
  for (std::size_t i = 0;; ++i) {
    if (replay && i >= seeds.size()) break;
    if (i >= seeds.size() && (GetTickCount() - start) / 1000.0 >= seconds) break;
    if (runs >= kMaxRuns) break;
    const std::string bytes = i < seeds.size() ? seeds[i] : mutate(seeds[rng() % seeds.size()], seeds, rng);
    if (!writeFile(current, bytes) || !writeFile(input, bytes)) {
      std::fprintf(stderr, "CollectFuzz: cannot write into %s\n", work.c_str());
      return 2;
    }
    constexpr std::size_t kPatternCount = sizeof kPatterns / sizeof kPatterns[0];
    int n = 0;
    for (std::size_t k = 0; k < (replay ? 2 * kPatternCount : 1); ++k) {
      const Pattern& p = kPatterns[(replay ? k / 2 : i) % kPatternCount];
      zentrel::StringCollection collection;
      collection.setOption("CaseSense", replay ? (k & 1) != 0 : (rng() & 1) != 0);
      if (replay) std::fprintf(stderr, "input %zu, pattern %s, CaseSense %d\n", i, p.reg, static_cast<int>(k & 1));
      try {
        n = collection.collect(input, p.reg, p.getstr);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "CollectFuzz: exception from collect (pattern %s): %s\n", p.reg, e.what());
        return 1;
      }
      if (n < 0) {
        std::fprintf(stderr, "CollectFuzz: pattern %s refused\n", p.reg);
        return 1;
      }
      if (static_cast<std::size_t>(n) != collection.items().size()) {
        std::fprintf(stderr, "CollectFuzz: %d matches reported, %zu kept\n", n, collection.items().size());
        return 1;
      }
    }
    matches += static_cast<unsigned long long>(n);
    ++runs;
    // Interesting inputs grow the pool a little.
    if (i >= seeds.size() && n > 0 && seeds.size() < 512 && rng() % 64 == 0) seeds.push_back(bytes);
  }
  DeleteFileA(current.c_str());
  DeleteFileA(input.c_str());
  std::printf("collect: %llu runs, %llu matches, pool %zu\n", runs, matches, seeds.size());
  return 0;
}
