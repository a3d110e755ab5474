// Searches in a 20 MB Japanese text through jrecompat.dll's exports (code page 932 bytes,
// decoded on the fly) against boost::regex_search on the same text converted to UTF-16 first.
//
// The text is examples/encodings/sample-sjis-crlf.tex repeated, with one marker at the end, so
// that a search for the marker reads the whole text. Then a replace-like loop: search, continue
// after the match on the rest of the text (a new text pointer each call), over growing prefixes
// of the text: the same MB/s at every size means no call costs more than what it reads.
#include <windows.h>

#include <boost/regex.hpp>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchClock.h"

namespace {

// main appends whole copies of the sample while one more copy still fits below this size, then
// adds the marker. The text therefore ends up a little under 20 MB plus the marker, and the
// reserve leaves 64 spare bytes for that tail.
constexpr std::size_t kTextBytes = 20u * 1024 * 1024;
// This is appended once after the last copy of the sample, so any search aimed at it must read the
// whole text before it matches.
const char kMarker[] = "終わりの印";

using OpenFn = BOOL WINAPI(void*);
using CompileFn = BOOL WINAPI(void*, const char*);
using MatchFn = BOOL WINAPI(void*, const char*, int);

// Loads the DLL and resolves its four exports in the constructor, throwing on the first one that
// is missing. The destructor frees the module, so the function pointers are only usable while the
// object lives.
struct Component {
  HMODULE module = nullptr;
  OpenFn* open = nullptr;
  OpenFn* close = nullptr;
  CompileFn* compile = nullptr;
  MatchFn* match = nullptr;

  // Looks an export up by name and casts it to the requested function type through void*. A
  // missing export throws a runtime_error naming it, so no member is ever left null after
  // construction.
  template <class F>
  F* get(const char* name) {
    FARPROC p = GetProcAddress(module, name);
    if (!p) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F*>(reinterpret_cast<void*>(p));
  }
  explicit Component(const char* path) : module(LoadLibraryA(path)) {
    if (!module) throw std::runtime_error(std::string("cannot load ") + path);
    open = get<OpenFn>("Jre2Open");
    close = get<OpenFn>("Jre2Close");
    compile = get<CompileFn>("Jre2Compile");
    // The one match export that both the single searches and the replace-like loop call. After a
    // successful call, the position and length fields of the record describe the match.
    match = get<MatchFn>("Jre2GetMatchInfo_HmJre");
  }
  ~Component() { FreeLibrary(module); }
};

// A JRE2 record: size 54, start at +8, length at +20, position at +24.
struct Record {
  // The buffer is zero-filled and larger than the 54 written into its size field, so fields that
  // are never set read as zero.
  unsigned char bytes[64] = {};
  // Only the size field is written here. setStart and field go through memcpy at byte offsets,
  // which avoids casting the byte array to int pointers.
  Record() {
    const int size = 54;
    std::memcpy(bytes, &size, 4);
  }
  void setStart(int start) { std::memcpy(bytes + 8, &start, 4); }
  // Returns the 4-byte int at the offset. Callers read +24 for the position and +20 for the
  // length, and only after match returned true.
  int field(int offset) const {
    int v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  }
};

using bench::seconds;

using bench::best;

// Converts in two passes with code page 932: the first call measures the UTF-16 length, the second
// fills a string of exactly that size. Empty input returns at once, since a zero length is never
// handed to MultiByteToWideChar.
std::wstring toWide(const char* bytes, std::size_t length) {
  if (length == 0) return std::wstring();
  const int n = MultiByteToWideChar(932, 0, bytes, static_cast<int>(length), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(932, 0, bytes, static_cast<int>(length), &w[0], n);
  return w;
}

// Reads the whole file in 4096-byte blocks in binary mode, so CRLF line ends and the code page 932
// bytes stay as they are. A file that cannot be opened throws.
std::string readFile(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) throw std::runtime_error(std::string("cannot read ") + path);
  std::string s;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) s.append(block, n);
  std::fclose(f);
  return s;
}

// A Linux path as Wine's programs name it (drive Z:).
std::string windowsPath(const char* unixPath) {
  std::string result = "Z:";
  for (const char* p = unixPath; *p; ++p) result += (*p == '/') ? '\\' : *p;
  return result;
}

// Converts bytes to units of 1024 × 1024, the unit of every MB and MB/s figure printed.
double mb(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// matches comes from the last run that best timed; seconds is what best returned.
struct LoopResult {
  int matches = 0;
  double seconds = 0;
};

// Through the exports: each call gets the rest of the text, start 0.
LoopResult loopExports(Component& c, Record& r, const std::string& text, std::size_t length) {
  // Each call gets the rest pointer with start 0, so the position read back is relative to that
  // rest. The same record is reused for every call.
  LoopResult result;
  result.seconds = best([&] {
    // Reset inside the lambda because best runs it more than once; only the last run's count
    // survives.
    result.matches = 0;
    const char* rest = text.data();
    int remaining = static_cast<int>(length);
    for (;;) {
      r.setStart(0);
      if (!c.match(r.bytes, rest, remaining)) break;
      ++result.matches;
      // Moves past the match, or one byte past an empty match, so the loop always advances. For
      // example, a match at 10 with length 6 gives an advance of 16: rest moves 16 bytes and
      // remaining drops by 16.
      const int advance = r.field(24) + (r.field(20) > 0 ? r.field(20) : 1);
      rest += advance;
      remaining -= advance;
    }
  });
  return result;
}

// The same loop with Boost on UTF-16 pointers.
LoopResult loopWide(const boost::wregex& re, const std::wstring& text, std::size_t length) {
  // Boost searches between rest and end. After an empty match, rest steps one unit past the match
  // start, and the check against end stops the loop if that step went beyond the text.
  LoopResult result;
  result.seconds = best([&] {
    result.matches = 0;
    const wchar_t* rest = text.data();
    // length counts UTF-16 units, not bytes. main passes the number of whole samples times one
    // sample's unit count, so both loops cover the same prefix.
    const wchar_t* end = text.data() + length;
    boost::wcmatch m;
    while (boost::regex_search(rest, end, m, re)) {
      ++result.matches;
      rest = m[0].second > m[0].first ? m[0].second : m[0].first + 1;
      if (rest > end) break;
    }
  });
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Optional first and second arguments override the paths built from the compile-time Linux
    // paths.
    const std::string dll = argc > 1 ? argv[1] : windowsPath(JRECOMPAT_DLL);
    const std::string samplePath = argc > 2 ? argv[2] : windowsPath(JRECOMPAT_SAMPLE);
    const std::string sample = readFile(samplePath.c_str());
    std::string text;
    text.reserve(kTextBytes + 64);
    while (text.size() + sample.size() < kTextBytes) text += sample;
    text += kMarker;
    // The whole text is converted once, outside any timing, so the Boost figures exclude the
    // conversion to UTF-16.
    const std::wstring wide = toWide(text.data(), text.size());

    Component c(dll.c_str());
    Record r;
    // Open initializes the record that every later compile and match reuses; close takes the same
    // record at the end.
    if (!c.open(r.bytes)) throw std::runtime_error("Jre2Open failed");

    std::printf("jrecompat_bench: %.1f MB of %s repeated (%zu UTF-16 units), best of 3\n", mb(text.size()),
                samplePath.c_str(), wide.size());
    std::printf("exports: Jre2GetMatchInfo_HmJre on the code page 932 bytes; boost: regex_search on const wchar_t*\n\n");
    std::printf("%-34s %12s %12s %7s\n", "search for the marker at the end", "exports MB/s", "boost MB/s", "ratio");
    // Each row holds a label and a pattern, and each pattern is aimed at the marker at the end. In
    // the last one, the C++ escapes leave a backslash, letters, a literal brace, then the first
    // marker character.
    const char* patterns[][2] = {
        {"plain word", "終わりの印"},
        {"regular pattern", "(?:終|末)わりの[印記]"},
        {"regular pattern, classes", "[ぁ-ん]{2}の印$"},
        {"regular pattern, ASCII start", "\\\\[a-z]+\\{終"},
    };
    for (const auto& p : patterns) {
      // Compiling into the record replaces the previous pattern. Boost gets the same pattern
      // converted to UTF-16, with perl syntax.
      if (!c.compile(r.bytes, p[1])) throw std::runtime_error(std::string("cannot compile ") + p[1]);
      const boost::wregex re(toWide(p[1], std::strlen(p[1])), boost::regex_constants::perl);
      int position = -1;
      const double exports = best([&] {
        r.setStart(0);
        // The position is a byte offset in the code page 932 text, while Boost's is in UTF-16
        // units, so the two printed positions differ in unit; -1 means no match.
        position = c.match(r.bytes, text.data(), static_cast<int>(text.size())) ? r.field(24) : -1;
      });
      std::ptrdiff_t widePosition = -1;
      const double boost = best([&] {
        boost::wcmatch m;
        widePosition = boost::regex_search(wide.data(), wide.data() + wide.size(), m, re) ? m[0].first - wide.data() : -1;
      });
      // Both rates divide the size of the whole text by the best time. A ratio above 1 means the
      // exports were faster.
      const double a = mb(text.size()) / exports, b = mb(text.size()) / boost;
      std::printf("%-34s %12.1f %12.1f %7.2f   (match at byte %d, unit %td)\n", p[0], a, b, a / b, position,
                  widePosition);
    }

    // The replace-like loop over growing prefixes (cut at a sample boundary).
    const char* loopPattern = "「[^」]*」|\\\\label\\{[^}]*\\}";
    // Matches text inside corner-bracket quotes, or a \label{...} command.
    if (!c.compile(r.bytes, loopPattern)) throw std::runtime_error("cannot compile the loop pattern");
    const boost::wregex loopRe(toWide(loopPattern, std::strlen(loopPattern)), boost::regex_constants::perl);
    std::printf("\nreplace-like loop: quotes in corner brackets or \\label{...}; search again after each\n"
                "match on the rest of the text\n");
    std::printf("%10s %9s %12s %12s %7s\n", "text MB", "matches", "exports MB/s", "boost MB/s", "ratio");
    // Because the text is whole copies of the sample, a prefix of n samples is exactly n times
    // this many units in wide.
    const std::size_t wideUnitsPerSample = toWide(sample.data(), sample.size()).size();
    double first = 0, last = 0;
    // The sizes are 2.5, 5, 10 and 20 MB: four rows, each rounded down to whole samples.
    for (std::size_t size = kTextBytes / 8; size <= kTextBytes; size *= 2) {
      const std::size_t samples = size / sample.size();
      const std::size_t bytes = samples * sample.size();
      const LoopResult e = loopExports(c, r, text, bytes);
      const LoopResult w = loopWide(loopRe, wide, samples * wideUnitsPerSample);
      const double a = mb(bytes) / e.seconds, b = mb(bytes) / w.seconds;
      // first keeps the rate of the smallest prefix and last the rate of the largest, for the
      // ratio printed after the table.
      if (first == 0) first = a;
      last = a;
      // A difference in match counts between the exports and Boost is only flagged in the row; the
      // exit code stays 0.
      std::printf("%10.1f %9d %12.1f %12.1f %7.2f%s\n", mb(bytes), e.matches, a, b, a / b,
                  e.matches == w.matches ? "" : "  (match counts differ)");
    }
    std::printf("\nloop speed at 20 MB / at 2.5 MB: %.2f (1.00 = linear; a loop that converted the rest on\n"
                "every call would fall to about 0.12 here)\n",
                last / first);
    c.close(r.bytes);
    return 0;
  } catch (const std::exception& e) {
    // A throw from loading, reading, opening or compiling ends here, with the message on stderr
    // and exit code 1.
    std::fprintf(stderr, "jrecompat_bench: %s\n", e.what());
    return 1;
  }
}
