// BIBTEX_SEARCHDLG over the generated 100 000-entry database (bench/bibtex_bigdb.py), plain and
// fuzzy: from pressing OK in the search dialog to the filled result list, and BIBTEX_SHOWRESULT
// from its call to the painted list; beside the bare search of the same entries' search texts
// with a regular-expression object of the same options, in the same run. The dialogs are worked
// from a timer inside their loops, as the tests do. Needs the session's display and the relay
// (kpsewhich finds the database); bench/bibtex_search_bench.sh makes the database and runs it.
//
//   bibtex_search_bench <dir holding big.bib>
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "zentrel/regex/Component.h"
#include "zentrel/regex/RegEx.h"
#include "zentrel/texproject/BibDatabase.h"
#include "zentrel/texproject/BibTeXDialogIds.h"

namespace {

double nowMs() { return 1000.0 * bench::seconds(); }

struct Query {
  const char* name;
  const char* shown;  // the text as printed here
  const char* text;
  bool caseSense;
  bool fuzzy;
};

// The timer's work: fill the search dialog and press OK (stamping the time), or wait for the
// result list to paint and close it.
struct Script {
  const Query* query = nullptr;
  bool result = false;  // working the result dialog
  bool done = false;
  double okAt = 0;
  double paintedAt = 0;
  int rows = 0;
};
Script g_script;

BOOL CALLBACK findDialog(HWND w, LPARAM p) {
  char cls[16] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (IsWindowVisible(w) && IsWindowEnabled(w) && std::string(cls) == "#32770") {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  Script& s = g_script;
  if (s.done) return;
  HWND dlg = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &findDialog, reinterpret_cast<LPARAM>(&dlg));
  if (!dlg) return;
  s.done = true;
  if (!s.result) {
    SetDlgItemTextA(dlg, IDC_BIBTEX_TEXT, s.query->text);
    CheckDlgButton(dlg, IDC_BIBTEX_CASE, s.query->caseSense ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_BIBTEX_FUZZY, s.query->fuzzy ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_BIBTEX_WORD, BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_BIBTEX_REGEX, BST_UNCHECKED);
    s.okAt = nowMs();
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    return;
  }
  const HWND list = GetDlgItem(dlg, IDC_BIBTEX_LIST);
  UpdateWindow(dlg);
  UpdateWindow(list);
  s.paintedAt = nowMs();
  s.rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bibtex_search_bench DIR (holding big.bib)\n");
    return 2;
  }
  const std::string dir = argv[1];
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string buildDir = self;
  buildDir.resize(buildDir.rfind('\\'));
  buildDir.resize(buildDir.rfind('\\'));
  const std::string zentrelDll = buildDir + "\\zentrel\\zentrel.dll";
  const std::string jreDll = buildDir + "\\platform\\jrecompat\\jrecompat.dll";

  HMODULE dll = LoadLibraryA(zentrelDll.c_str());
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", zentrelDll.c_str());
    return 2;
  }
  auto fn = [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
  auto setJre = reinterpret_cast<int (*)(const char*)>(fn("SETHMJREDLL"));
  auto fileList = reinterpret_cast<int (*)(const char*)>(fn("TEXPROJECT_CREATEFILELIST"));
  auto createList = reinterpret_cast<int (*)()>(fn("BIBTEX_CREATELIST"));
  auto analyze = reinterpret_cast<int (*)()>(fn("BIBTEX_ANALYZE"));
  auto searchDlg = reinterpret_cast<int (*)(int, const char*)>(fn("BIBTEX_SEARCHDLG"));
  auto showResult = reinterpret_cast<const char* (*)(int, const char*)>(fn("BIBTEX_SHOWRESULT"));
  if (!setJre || !fileList || !createList || !analyze || !searchDlg || !showResult) {
    std::fprintf(stderr, "missing exports\n");
    return 2;
  }
  setJre(jreDll.c_str());
  // kpsewhich through the relay of this build.
  {
    std::vector<char> path(32768);
    const DWORD n = GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size()));
    const std::string value = buildDir + "\\unixtools\\bin;" + std::string(path.data(), n < path.size() ? n : 0);
    SetEnvironmentVariableA("PATH", value.c_str());
  }
  HmJre::componentPath() = jreDll;

  const std::string main = dir + "\\main.tex";
  const std::string ini = dir + "\\search.ini";
  if (FILE* f = std::fopen(main.c_str(), "wb")) {
    std::fputs("\\documentclass{article}\n\\bibliography{big}\n", f);
    std::fclose(f);
  }
  fileList(main.c_str());
  if (createList() != 1) {
    std::fprintf(stderr, "kpsewhich did not find big.bib (is the relay running?)\n");
    return 2;
  }
  const int entries = analyze();

  // The same entries read here for the bare search.
  std::vector<zentrel::BibEntry> own;
  zentrel::BibDatabase::readFile((dir + "\\big.bib").c_str(), own);
  std::printf("database: %d entries (%zu read for the bare search)\n", entries, own.size());

  HWND owner = CreateWindowExA(0, "STATIC", "editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 200, nullptr,
                               nullptr, nullptr, nullptr);
  const int ownerId = static_cast<int>(reinterpret_cast<std::intptr_t>(owner));

  const Query queries[] = {
      {"plain", "knuth", "knuth", false, false},
      // Full-width with the component's fuzzy settings (case-sensitive keeps all of them).
      {"fuzzy", "full-width KNUTH", "ＫＮＵＴＨ", true, true},
  };
  bool allMet = true;
  for (const Query& q : queries) {
    // Bare: one object, the same options, every search text once.
    double bare = 1e30;
    int bareHits = 0;
    for (int round = 0; round < 3; ++round) {
      HmJre::RegEx re;
      re.setOption("CaseSense", q.caseSense);
      re.setOption("word", false);
      re.setOption("aimai", q.fuzzy);
      re.setOption("use_regular", false);
      const double t0 = nowMs();
      re.compile(q.text);
      int hits = 0;
      for (const zentrel::BibEntry& e : own) hits += re.search(e.searchText, 0) ? 1 : 0;
      const double t = nowMs() - t0;
      if (t < bare) bare = t;
      bareHits = hits;
    }

    double toList = 1e30, toPaint = 1e30;
    int hits = 0, rows = 0;
    for (int round = 0; round < 3; ++round) {
      g_script = Script{};
      g_script.query = &q;
      UINT_PTR timer = SetTimer(nullptr, 0, 10, &tick);
      hits = searchDlg(ownerId, ini.c_str());
      const double returned = nowMs();
      KillTimer(nullptr, timer);
      if (returned - g_script.okAt < toList) toList = returned - g_script.okAt;

      g_script = Script{};
      g_script.result = true;
      timer = SetTimer(nullptr, 0, 10, &tick);
      const double called = nowMs();
      showResult(ownerId, ini.c_str());
      KillTimer(nullptr, timer);
      if (g_script.paintedAt - called < toPaint) toPaint = g_script.paintedAt - called;
      rows = g_script.rows;
    }
    const bool met = toList + toPaint < 300 && toList < 2 * bare;
    allMet &= met;
    std::printf("%-5s %s: %d hits (bare search %d, list %d rows)\n", q.name, q.shown, hits, bareHits, rows);
    std::printf("  bare search, same options, one object    : %8.1f ms (best of 3)\n", bare);
    std::printf("  BIBTEX_SEARCHDLG, OK to filled result list : %8.1f ms  = %.2fx the bare search (goal < 2x)\n", toList,
                toList / bare);
    std::printf("  BIBTEX_SHOWRESULT, call to painted list    : %8.1f ms\n", toPaint);
    std::printf("  OK to painted list                         : %8.1f ms (goal < 300 ms): %s\n", toList + toPaint,
                met ? "met" : "NOT met");
  }
  DestroyWindow(owner);
  FreeLibrary(dll);
  std::printf("goal: under 300 ms from OK to the painted list, within 2x of the bare search: %s\n",
              allMet ? "met" : "NOT met");
  return 0;
}
