// MATCHPOS and GSUB of zentrel.dll (with the regex component stand-in) over a 20 MB Japanese
// text, against Boost.Regex run directly on the same text as UTF-16, in the same run.
// Prints MB/s of both and the wrapper's cost as a factor beside its goal (at most 2x).
#include <windows.h>

#include <boost/regex.hpp>

#include <cstdio>
#include <string>

#include "BenchClock.h"

namespace {

constexpr std::size_t kTextBytes = 20u * 1024 * 1024;

const wchar_t* const kLines[] = {
    L"\\section{実験の結果と考察}",
    L"本研究では，有限要素法を用いて構造物の応力分布を解析した．",
    L"式~(\\ref{eq:energy})に示すように，系全体のエネルギーは保存される．",
    L"  E = \\frac{1}{2} m v^2 + m g h \\label{eq:energy}",
    L"表~\\ref{tab:result}に各条件での測定値をまとめる\\cite{tanaka2020}．",
    L"  \\item 試料の寸法は幅10\\,mm，長さ100\\,mmとした．",
    L"以上の結果から，提案手法の有効性が確認できた．今後の課題として，三次元モデルへの拡張が挙げられる．",
};

std::string toAnsi(const std::wstring& w) {
  const int n = WideCharToMultiByte(932, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string r(n, '\0');
  WideCharToMultiByte(932, 0, w.data(), static_cast<int>(w.size()), &r[0], n, nullptr, nullptr);
  return r;
}

using bench::seconds;

using bench::best;

using MatchPosFn = int(__cdecl*)(const char*, const char*, int, int);
using GsubFn = const char*(__cdecl*)(const char*, const char*, const char*, int, int);
using SetPathFn = int(__cdecl*)(const char*);

struct Case {
  const char* name;
  bool replace;
  const char* pattern;    // for zentrel (code page 932 literal)
  const wchar_t* wide;    // the same for Boost
  const char* templ;      // GSUB template
  const wchar_t* format;  // the same as a Boost format
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: regex_bench zentrel.dll jrecompat.dll\n");
    return 2;
  }
  HMODULE zentrel = LoadLibraryA(argv[1]);
  if (!zentrel) {
    std::printf("cannot load %s\n", argv[1]);
    return 1;
  }
  auto setPath = reinterpret_cast<SetPathFn>(reinterpret_cast<void*>(GetProcAddress(zentrel, "SETHMJREDLL")));
  auto matchPos = reinterpret_cast<MatchPosFn>(reinterpret_cast<void*>(GetProcAddress(zentrel, "MATCHPOS")));
  auto gsub = reinterpret_cast<GsubFn>(reinterpret_cast<void*>(GetProcAddress(zentrel, "GSUB")));
  // SETHMJREDLL must return 1 before any MATCHPOS or GSUB call, so the component is loaded before
  // anything is timed.
  if (!setPath || !matchPos || !gsub || setPath(argv[2]) != 1) {
    std::printf("cannot use the component %s\n", argv[2]);
    return 1;
  }

  std::wstring wide;
  std::size_t bytes = 0;
  // The loop counts code page 932 bytes rather than UTF-16 units, and stops at the first line that
  // reaches kTextBytes, so the text runs at most one line over 20 MB.
  for (std::size_t i = 0; bytes < kTextBytes; ++i) {
    const std::wstring line = std::wstring(kLines[i % (sizeof kLines / sizeof kLines[0])]) + L"\n";
    wide += line;
    bytes += toAnsi(line).size();
  }
  // No line in kLines contains "zz", so both "at the end" patterns match only this closing line,
  // and each search has to scan the whole text.
  wide += L"最後の行 \\cite{zzfinal} 終わり\n";
  const std::string text = toAnsi(wide);
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

  // pattern and wide must be the same expression; templ refers to the group as \1 and the Boost
  // format as $1.
  const Case cases[] = {
      {"MATCHPOS plain word at the end", false, "zzfinal", L"zzfinal", nullptr, nullptr},
      {"MATCHPOS regular at the end", false, "\\\\cite\\{zz[a-z]+\\}", L"\\\\cite\\{zz[a-z]+\\}", nullptr, nullptr},
      {"GSUB plain word", true, "結果", L"結果", "成果", L"成果"},
      {"GSUB regular with a group", true, "\\\\ref\\{([^}]*)\\}", L"\\\\ref\\{([^}]*)\\}", "<\\1>", L"<$1>"},
  };
  std::printf("regex_bench: %.1f MB of Japanese LaTeX text, code page 932; best of 3 runs\n", mb);
  std::printf("%-34s %12s %12s %8s  %s\n", "case", "zentrel MB/s", "Boost MB/s", "cost", "goal");
  int status = 0;
  for (const Case& c : cases) {
    // The expression is compiled outside the timed lambda, so Boost's time covers only the search
    // or the replacement.
    const boost::wregex re(c.wide, boost::regex::perl);
    long long wrapperAnswer = 0, bareAnswer = 0;
    const double tw = best([&] {
      if (c.replace) {
        // GSUB's answer is reduced to the byte length of its result, which is then compared with
        // the length of Boost's output in code page 932.
        wrapperAnswer = static_cast<long long>(std::string(gsub(text.c_str(), c.pattern, c.templ, 1, 0)).size());
      } else {
        wrapperAnswer = matchPos(text.c_str(), c.pattern, 1, 0);
      }
    });
    std::wstring replaced;
    long long barePosition = -1;
    const double tb = best([&] {
      if (c.replace) {
        replaced = boost::regex_replace(wide, re, c.format);
      } else {
        boost::wsmatch m;
        // m.position counts UTF-16 units, not bytes.
        barePosition = boost::regex_search(wide, m, re) ? static_cast<long long>(m.position(static_cast<boost::wsmatch::size_type>(0))) : -1;
      }
    });
    if (c.replace) {
      bareAnswer = static_cast<long long>(toAnsi(replaced).size());
    } else {
      // The prefix is converted to turn Boost's UTF-16 offset into a code page 932 byte offset;
      // "結果a" is 3 units but 5 bytes, since each kanji takes two bytes.
      bareAnswer = barePosition < 0 ? -1 : static_cast<long long>(toAnsi(wide.substr(0, barePosition)).size());
    }
    // For example, 0.30 s for zentrel and 0.20 s for Boost give a cost of 1.50x, which meets the
    // 2x goal.
    const double cost = tw / tb;
    std::printf("%-34s %12.1f %12.1f %7.2fx  <= 2x %s\n", c.name, mb / tw, mb / tb, cost, cost <= 2.0 ? "met" : "MISSED");
    // A mismatch makes the exit status 1, but the loop still runs the remaining cases.
    if (wrapperAnswer != bareAnswer) {
      std::printf("  answers differ: zentrel %lld, Boost %lld\n", wrapperAnswer, bareAnswer);
      status = 1;
    }
  }
  FreeLibrary(zentrel);
  return status;
}
