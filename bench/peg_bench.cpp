// PEG_PARSE of a 1 MB arithmetic text and PEG_MATCH searching a 1 MB text, and CALC_PARSE of
// 100 000 expressions, each beside a hand-written recursive-descent parser (or scanner) of the
// same grammar run on the same texts in the same process: the limit. Goal: PEG_PARSE within 10x.
//   peg_bench [zentrel.dll [parse]]   ("parse": only the PEG_PARSE figures)
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchClock.h"

namespace {

using bench::seconds;

using bench::best;

// The parse figures are the best of this many runs each: a run of a few milliseconds (the
// hand-written parser) and one of tens (the engine) are both seen at least once undisturbed.
constexpr int kParseRuns = 7;

std::uint32_t state = 12345;
std::uint32_t next(std::uint32_t bound) {
  state = state * 1103515245u + 12345u;
  return (state >> 8) % bound;
}

// A factor: a number or, up to depth 3, a parenthesised expression.
void factor(std::string& out, int depth);
void expression(std::string& out, int depth, int terms) {
  for (int i = 0; i < terms; ++i) {
    if (i) out += next(2) ? " + " : " - ";
    factor(out, depth);
    if (next(3) == 0) {
      out += next(2) ? " * " : " / ";
      factor(out, depth);
    }
  }
}
void factor(std::string& out, int depth) {
  if (depth < 3 && next(4) == 0) {
    out += '(';
    expression(out, depth + 1, 1 + static_cast<int>(next(3)));
    out += ')';
  } else {
    out += std::to_string(1 + next(999));
  }
}

// The hand-written parser of the same grammar: blanks skipped before every token.
class Descent {
 public:
  explicit Descent(const wchar_t* text) : p_(text) {}
  bool parseAll() {
    if (!expr()) return false;
    skip();
    return *p_ == 0;
  }

 private:
  void skip() {
    while (*p_ == L' ' || *p_ == L'\t') ++p_;
  }
  bool token(wchar_t c) {
    skip();
    if (*p_ != c) return false;
    ++p_;
    return true;
  }
  bool number() {
    skip();
    const wchar_t* start = p_;
    while (*p_ >= L'0' && *p_ <= L'9') ++p_;
    return p_ != start;
  }
  bool factorRule() {
    if (number()) return true;
    const wchar_t* save = p_;
    if (token(L'(') && expr() && token(L')')) return true;
    p_ = save;
    return false;
  }
  bool term() {
    if (!factorRule()) return false;
    for (;;) {
      const wchar_t* save = p_;
      if ((token(L'*') || token(L'/')) && factorRule()) continue;
      p_ = save;
      return true;
    }
  }
  bool expr() {
    if (!term()) return false;
    for (;;) {
      const wchar_t* save = p_;
      if ((token(L'+') || token(L'-')) && term()) continue;
      p_ = save;
      return true;
    }
  }
  const wchar_t* p_;
};

// The hand-written evaluator of the calculator's expressions (no variables).
class Evaluate {
 public:
  explicit Evaluate(const char* text) : p_(text) {}
  bool run(std::int32_t& v) { return expr(v); }

 private:
  void skip() {
    while (*p_ == ' ') ++p_;
  }
  bool number(std::int32_t& v) {
    skip();
    std::int64_t n = 0;
    const char* start = p_;
    while (*p_ >= '0' && *p_ <= '9') n = n * 10 + (*p_++ - '0');
    v = static_cast<std::int32_t>(n);
    return p_ != start;
  }
  bool factor(std::int32_t& v) {
    if (number(v)) return true;
    skip();
    if (*p_ != '(') return false;
    ++p_;
    if (!expr(v)) return false;
    skip();
    if (*p_ != ')') return false;
    ++p_;
    return true;
  }
  bool term(std::int32_t& v) {
    if (!factor(v)) return false;
    for (;;) {
      skip();
      const char op = *p_;
      if (op != '*' && op != '/') return true;
      ++p_;
      std::int32_t r;
      if (!factor(r) || (op == '/' && r == 0)) return false;
      v = op == '*' ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(r))
                    : v / r;
    }
  }
  bool expr(std::int32_t& v) {
    if (!term(v)) return false;
    for (;;) {
      skip();
      const char op = *p_;
      if (op != '+' && op != '-') return true;
      ++p_;
      std::int32_t r;
      if (!term(r)) return false;
      v = static_cast<std::int32_t>(op == '+' ? static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(r)
                                              : static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(r));
    }
  }
  const char* p_;
};

using W = const wchar_t*;
using Int2W = int(__cdecl*)(W, W);
using Int3W = int(__cdecl*)(W, W, W);
using CalcFn = int(__cdecl*)(const char*);

}  // namespace

int main(int argc, char** argv) {
  // By default the library of this build, its Linux path seen through Wine's drive Z:.
  std::string dllPath = "Z:" ZENTREL_DLL;
  for (char& c : dllPath) {
    if (c == '/') c = '\\';
  }
  if (argc > 1) dllPath = argv[1];
  HMODULE dll = LoadLibraryA(dllPath.c_str());
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", dllPath.c_str());
    return 2;
  }
  auto get = [&](const char* name) {
    FARPROC f = GetProcAddress(dll, name);
    if (!f) {
      std::fprintf(stderr, "missing export %s\n", name);
      std::exit(2);
    }
    return reinterpret_cast<void*>(f);
  };
  auto newSyntax = reinterpret_cast<Int2W>(get("PEG_NEWSYNTAX"));
  auto setRule = reinterpret_cast<Int3W>(get("PEG_SETRULE"));
  auto parse = reinterpret_cast<Int2W>(get("PEG_PARSE"));
  auto match = reinterpret_cast<Int2W>(get("PEG_MATCH"));
  auto calc = reinterpret_cast<CalcFn>(get("CALC_PARSE"));

  // 1 MB (in characters) of arithmetic.
  std::string text;
  while (text.size() < (1u << 20)) {
    if (!text.empty()) text += " + ";
    expression(text, 0, 8);
  }
  const std::wstring wide(text.begin(), text.end());
  const double mb = static_cast<double>(wide.size()) / (1u << 20);

  newSyntax(L"arith", L"expr");
  setRule(L"arith", L"expr", L"term (('+' | '-') term)*");
  setRule(L"arith", L"term", L"factor (('*' | '/') factor)*");
  setRule(L"arith", L"factor", L"[0-9]+ | '(' expr ')'");

  int parsed = 0;
  const double tPeg = best([&] { parsed = parse(L"arith", wide.c_str()); }, kParseRuns);
  bool handParsed = false;
  const double tHand = best([&] { handParsed = Descent(wide.c_str()).parseAll(); }, kParseRuns);
  std::printf("PEG_PARSE of %.2f MB arithmetic: %.3f s, %.1f MB/s (result %d)\n", mb, tPeg, mb / tPeg, parsed);
  std::printf("  hand-written descent parser:  %.3f s, %.1f MB/s (result %d)\n", tHand, mb / tHand, handParsed ? 1 : 0);
  std::printf("  factor %.1fx, goal: within 10x\n", tPeg / tHand);
  // The same grammar with an action on every number: the values are built for PEG_EXECUTE.
  newSyntax(L"acted", L"expr");
  setRule(L"acted", L"expr", L"term (('+' | '-') term)*");
  setRule(L"acted", L"term", L"factor (('*' | '/') factor)*");
  setRule(L"acted", L"factor", L"[0-9]+{num} | '(' expr ')'");
  int actedParsed = 0;
  const double tActed = best([&] { actedParsed = parse(L"acted", wide.c_str()); }, kParseRuns);
  std::printf("  with an action on every number (values kept for PEG_EXECUTE): %.3f s, %.1f MB/s (result %d), "
              "factor %.1fx, goal: within 10x\n",
              tActed, mb / tActed, actedParsed, tActed / tHand);
  // What the call itself costs on this text (trace line, frame): a syntax whose start rule fails at once.
  newSyntax(L"empty", L"top");
  const double tCall = best([&] { parse(L"empty", wide.c_str()); }, kParseRuns);
  std::printf("  of which the call on an undefined rule: %.3f s\n", tCall);

  // "peg_bench dll parse" stops here (for profiling).
  if (argc > 2 && std::string(argv[2]) == "parse") return 0;

  // PEG_MATCH: a dotted version number searched in 1 MB of prose that holds only the last one.
  std::wstring prose;
  const wchar_t* words[] = {L"the ", L"parser ", L"reads ", L"version ", L"1. ", L"tokens ", L"and ", L"2 "};
  while (prose.size() < (1u << 20)) prose += words[next(8)];
  prose += L"v12.4.7";
  newSyntax(L"ver", L"top");
  setRule(L"ver", L"top", L"'v' [0-9]+ '.' [0-9]+ '.' [0-9]+");
  int found = -1;
  const double tMatch = best([&] { found = match(L"ver", prose.c_str()); });
  int handFound = -1;
  const double tScan = best([&] {
    handFound = -1;
    const wchar_t* s = prose.c_str();
    for (const wchar_t* p = s; *p && handFound < 0; ++p) {
      const wchar_t* q = p;
      auto blanks = [&] {
        while (*q == L' ' || *q == L'\t') ++q;
      };
      auto digits = [&] {
        blanks();
        const wchar_t* d = q;
        while (*q >= L'0' && *q <= L'9') ++q;
        return q != d;
      };
      auto lit = [&](wchar_t c) {
        blanks();
        return *q == c ? (++q, true) : false;
      };
      if (lit(L'v') && digits() && lit(L'.') && digits() && lit(L'.') && digits()) handFound = static_cast<int>(p - s);
    }
  });
  const double mb2 = static_cast<double>(prose.size()) / (1u << 20);
  std::printf("PEG_MATCH over %.2f MB: %.3f s, %.1f MB/s (found at %d)\n", mb2, tMatch, mb2 / tMatch, found);
  std::printf("  hand-written scanner:  %.3f s, %.1f MB/s (found at %d), factor %.1fx\n", tScan, mb2 / tScan, handFound,
              tMatch / tScan);

  // CALC_PARSE of 100 000 expressions.
  std::vector<std::string> exprs;
  for (int i = 0; i < 100000; ++i) {
    std::string e;
    expression(e, 0, 1 + static_cast<int>(next(5)));
    exprs.push_back(e);
  }
  int ok = 0;
  const double tCalc = best([&] {
    ok = 0;
    for (const auto& e : exprs) ok += calc(e.c_str());
  });
  int handOk = 0;
  const double tEval = best([&] {
    handOk = 0;
    for (const auto& e : exprs) {
      std::int32_t v;
      handOk += Evaluate(e.c_str()).run(v) ? 1 : 0;
    }
  });
  auto lastResult = reinterpret_cast<int(__cdecl*)()>(get("CALC_GETLASTRESULT"));
  const double tCalls = best([&] {
    for (int i = 0; i < 100000; ++i) lastResult();
  });
  std::printf("CALC_PARSE of 100000 expressions: %.3f s, %.0f expressions/s (%d read)\n", tCalc, 100000 / tCalc, ok);
  std::printf("  hand-written evaluator:          %.3f s, %.0f expressions/s (%d read), factor %.1fx\n", tEval,
              100000 / tEval, handOk, tCalc / tEval);
  std::printf("  100000 calls of CALC_GETLASTRESULT (frame and trace line alone): %.3f s\n", tCalls);
  FreeLibrary(dll);
  return 0;
}
