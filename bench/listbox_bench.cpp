// The completion list on 100 000 items through zentrel.dll's exports: LISTBOX_CREATE from a list
// file, then per typed character of a 10-character word LISTBOX_SELECTFROMTEXT with
// Show_only_match and LISTBOX_GETCOMMONSTR, as a macro runs them on every key.
// Beside it, the same keystrokes on the list class with every match decided by CompareStringA
// (no plain-character shortcut), measured in the same run.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rulib/textfile/TextFile.h"
#include "zentrel/windows/ListBoxWnd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kItems = 100000;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// LaTeX-like command names: a backslash and 5..15 letters, a few with a star or digits.
std::vector<std::string> makeWords() {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  std::vector<std::string> words;
  words.reserve(kItems);
  while (static_cast<int>(words.size()) < kItems) {
    std::string w = "\\";
    const int length = 5 + static_cast<int>(next() % 11);
    for (int i = 0; i < length; ++i) {
      const unsigned r = next() % 30;
      w += r < 26 ? static_cast<char>('a' + r) : static_cast<char>('a' + next() % 6);
    }
    if (next() % 10 == 0) w += '*';
    words.push_back(std::move(w));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

HWND makeOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OrivelBenchEditor";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "OrivelBenchEditor", "editor", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  ShowWindow(w, SW_SHOW);
  return w;
}

void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dllPath = argc > 1 ? argv[1] : ZENTREL_DLL;
  HMODULE dll = LoadLibraryA(dllPath);
  if (!dll) {
    std::printf("cannot load %s\n", dllPath);
    return 1;
  }
  auto get = [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
  auto create = reinterpret_cast<int (*)(int, int, int, const char*, const char*)>(get("LISTBOX_CREATE"));
  auto set = reinterpret_cast<int (*)(const char*, int)>(get("LISTBOX_SET"));
  auto destroy = reinterpret_cast<int (*)()>(get("LISTBOX_DESTROY"));
  auto select = reinterpret_cast<int (*)(const char*)>(get("LISTBOX_SELECTFROMTEXT"));
  auto common = reinterpret_cast<const char* (*)(const char*)>(get("LISTBOX_GETCOMMONSTR"));
  auto count = reinterpret_cast<int (*)()>(get("LISTBOX_GETCOUNT"));
  auto setShow = reinterpret_cast<int (*)(int)>(get("LISTBOX_SETSHOW"));
  auto setSel = reinterpret_cast<int (*)(int, int)>(get("LISTBOX_SETSEL"));
  if (!create || !set || !destroy || !select || !common || !count || !setShow || !setSel) {
    std::printf("zentrel.dll lacks the LISTBOX_ exports\n");
    return 1;
  }

  const std::vector<std::string> words = makeWords();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string listPath = std::string(temp) + "orivel_listbox_bench.txt";
  {
    std::string all;
    for (const std::string& w : words) all += w + "\r\n";
    FILE* f = std::fopen(listPath.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
  }
  // The typed word: the first ten characters of a long item in the middle of the list.
  std::string word;
  for (std::size_t i = words.size() / 2; i < words.size(); ++i) {
    if (words[i].size() >= 12) {
      word = words[i].substr(0, 10);
      break;
    }
  }

  const HWND owner = makeOwner();
  const int ownerInt = static_cast<int>(reinterpret_cast<std::intptr_t>(owner));
  std::printf("completion list of %zu items, typed word %s\n\n", words.size(), word.c_str());

  // CREATE, shown as a macro shows it.
  setShow(1);
  set("Show_only_match", 1);
  Clock::time_point t0 = Clock::now();
  const int created = create(ownerInt, 100, 100, listPath.c_str(), nullptr);
  const double createMs = msSince(t0);
  pump();
  std::printf("LISTBOX_CREATE (list file, shown)      %8.1f ms   goal < 200 ms   %s\n", createMs,
              created == 1 && count() == static_cast<int>(words.size()) ? "" : "(FAILED)");

  destroy();
  set("Sort", 1);
  t0 = Clock::now();
  create(ownerInt, 100, 100, listPath.c_str(), nullptr);
  std::printf("LISTBOX_CREATE with Sort                %8.1f ms   (goal < 200 ms as above)\n", msSince(t0));
  set("Sort", 0);
  pump();

  std::printf("\nper keystroke: SELECTFROMTEXT (Show_only_match) + GETCOMMONSTR, goal < 5 ms\n");
  std::printf("  text         rows      ms    common prefix\n");
  double worst = 0, total = 0;
  for (std::size_t k = 1; k <= word.size(); ++k) {
    const std::string typed = word.substr(0, k);
    t0 = Clock::now();
    select(typed.c_str());
    const std::string prefix = common(typed.c_str());
    const double ms = msSince(t0);
    worst = std::max(worst, ms);
    total += ms;
    std::printf("  %-10s %6d %7.2f    %s\n", typed.c_str(), count(), ms, prefix.c_str());
  }
  std::printf("  mean %.2f ms, worst %.2f ms per keystroke   goal < 5 ms\n", total / word.size(), worst);

  // The list's refresh after a key (SETSEL) for scale: one frame is 16 ms.
  t0 = Clock::now();
  setSel(0, 1);
  pump();
  std::printf("  LISTBOX_SETSEL + paint after the last key %.2f ms\n", msSince(t0));
  destroy();
  pump();

  // Peer: the same keystrokes on the class, every match asked of CompareStringA.
  {
    zentrel::ListBoxContext context;
    context.setOption("Show_only_match", true);
    t0 = Clock::now();
    context.wnd.load(listPath.c_str(), nullptr, context.options);
    const double loadMs = msSince(t0);
    rulib::TextFile file;
    std::vector<char> line(4096);
    t0 = Clock::now();
    int lines = 0;
    if (file.open(listPath.c_str())) {
      while (file.readLine(line.data(), 4096) > 0) ++lines;
    }
    std::printf("\nof CREATE: loading the items %.1f ms, of which reading the %d lines %.1f ms\n", loadMs, lines,
                msSince(t0));
    std::printf("\npeer: every match through CompareStringA (no plain-character shortcut)\n");
    zentrel::ListBoxWnd::setPlainShortcut(false);
    double peerWorst = 0, peerTotal = 0;
    for (std::size_t k = 1; k <= word.size(); ++k) {
      const std::string typed = word.substr(0, k);
      t0 = Clock::now();
      context.wnd.selectFromText(typed.c_str(), context.options, context.collation);
      const std::string prefix = context.wnd.commonPrefix(typed.c_str(), context.collation);
      const double ms = msSince(t0);
      peerWorst = std::max(peerWorst, ms);
      peerTotal += ms;
      std::printf("  %-10s %6d %7.2f    %s\n", typed.c_str(), context.wnd.count(), ms, prefix.c_str());
    }
    zentrel::ListBoxWnd::setPlainShortcut(true);
    std::printf("  mean %.2f ms, worst %.2f ms per keystroke\n", peerTotal / word.size(), peerWorst);
  }

  DeleteFileA(listPath.c_str());
  DestroyWindow(owner);
  return 0;
}
