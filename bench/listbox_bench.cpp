// The completion list on 100 000 items through zentrel.dll's exports: LISTBOX_CREATE from a list
// file, then per typed character of a 10-character word LISTBOX_SELECTFROMTEXT with
// Show_only_match and LISTBOX_GETCOMMONSTR, as a macro runs them on every key.
// Beside it, measured in the same run: sorting alone with keys composed for ASCII texts, with a
// key from LCMapStringA for every item, and with CompareStringA for every comparison; and the
// same keystrokes on the list class with every match decided by CompareStringA (no
// plain-character shortcut).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ListBoxWords.h"
#include "rulib/textfile/TextFile.h"
#include "zentrel/windows/Collation.h"
#include "zentrel/windows/CompletionList.h"
#include "zentrel/windows/ListBoxWnd.h"

namespace {

using Clock = std::chrono::steady_clock;
// The number of words asked of bench::listBoxWords. The CREATE check compares count() with the
// size of the list actually returned.
constexpr int kItems = 100000;

// Milliseconds elapsed on the steady clock since start, as a fractional value.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Registers a class that uses the default window procedure, then creates and shows a plain window.
// Its handle serves as the owner for every LISTBOX_CREATE call.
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

// Dispatches every queued message without waiting, so paints caused by the preceding calls are
// handled before the program moves on. Messages are not translated.
void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

using Items = std::vector<zentrel::CompletionList::Item>;

// The list's collation with other sort keys: every key from LCMapStringA (no composed keys), or
// none at all (CompareStringA for every comparison).
class PeerKeys final : public zentrel::Collator {
 public:
  // Comparison, case sense and the plain-character answer all pass through to the wrapped
  // collation; only appendSortKey differs. Only a reference is held, so the Collation must outlive
  // this object.
  PeerKeys(const zentrel::Collation& c, bool systemKeys) : c_(c), systemKeys_(systemKeys) {}
  int compare(const char* a, int la, const char* b, int lb) const noexcept override { return c_.compare(a, la, b, lb); }
  bool caseSense() const noexcept override { return c_.caseSense(); }
  bool plainCharactersStandAlone() const noexcept override { return c_.plainCharactersStandAlone(); }
  // When systemKeys_ is false, this returns false at once and appends nothing.
  bool appendSortKey(const char* text, int length, std::string& keys) const override {
    return systemKeys_ && c_.appendSystemSortKey(text, length, keys);
  }

 private:
  const zentrel::Collation& c_;
  bool systemKeys_;
};

// How sorting went before: two LCMapStringA calls per item (size, then key), keys held as strings.
void previousSort(Items& items, DWORD flags) {
  // Each key costs two calls: the first gets its size, the second fills it. Empty text is passed
  // with length -1 as a null-terminated string, so a zero length never reaches LCMapStringA.
  std::vector<std::string> keys(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& text = items[i].text;
    const int length = text.empty() ? -1 : static_cast<int>(text.size());
    const int need = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags, text.c_str(), length, nullptr, 0);
    // A failed size call counts as 0, so the key stays empty rather than being resized by a
    // negative count.
    keys[i].resize(static_cast<std::size_t>(need > 0 ? need : 0));
    LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags, text.c_str(), length, keys[i].data(), need);
  }
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indexes are sorted so that each key stays tied to its item. Equal keys fall back to the byte
  // order of the texts, giving one definite order that can be compared with the other sorts.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int r = keys[a].compare(keys[b]);
    if (r != 0) return r < 0;
    return items[a].text < items[b].text;
  });
  Items sorted;
  sorted.reserve(items.size());
  // Items are moved out in sorted order and swapped in, which leaves the caller's vector sorted
  // and the old one holding moved-from items.
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items.swap(sorted);
}

// Each word becomes an item whose second field is empty.
Items itemsOf(const std::vector<std::string>& words) {
  Items items;
  for (const std::string& w : words) items.push_back(zentrel::CompletionList::Item{w, std::string()});
  return items;
}

// Only sortItems is timed; building the items happens before the clock starts. out keeps the
// sorted result for the order checks.
double timeSort(const std::vector<std::string>& words, const zentrel::Collator& collator, Items& out) {
  out = itemsOf(words);
  const Clock::time_point t0 = Clock::now();
  zentrel::CompletionList::sortItems(out, collator);
  return msSince(t0);
}

// Sorting alone, three ways, with the orders compared.
void sortPeers(const std::vector<std::string>& words) {
  // The benchmark's list arrives in byte order; a user's list comes in any order.
  const std::vector<std::string> shuffled = bench::shuffled(words, 4242);
  // The default collation. Its flags drive previousSort, and composesAsciiKeys decides the printed
  // line.
  const zentrel::Collation collation;
  const PeerKeys systemKeys(collation, true);
  const PeerKeys noKeys(collation, false);
  std::printf("\nsorting %zu items alone (Sort), shuffled; the orders must agree\n", shuffled.size());
  std::printf("  ASCII keys composed: %s\n", collation.composesAsciiKeys() ? "yes" : "no (every key from LCMapStringA)");
  Items composed, system, compared, previous = itemsOf(shuffled);
  // As in timeSort, the items for previousSort are built before the clock starts, so all four
  // times cover sorting alone.
  const Clock::time_point t0 = Clock::now();
  previousSort(previous, collation.flags());
  const double previousMs = msSince(t0);
  const double composedMs = timeSort(shuffled, collation, composed);
  const double systemMs = timeSort(shuffled, systemKeys, system);
  const double comparedMs = timeSort(shuffled, noKeys, compared);
  // Two orders agree when every position holds the same text. The CompareStringA order is the
  // reference for every verdict.
  auto same = [](const Items& a, const Items& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].text != b[i].text) return false;
    }
    return true;
  };
  auto verdict = [&](const Items& items) { return same(items, compared) ? "same order" : "ORDER DIFFERS"; };
  std::printf("  CompareStringA per comparison                         %8.1f ms\n", comparedMs);
  std::printf("  before: LCMapStringA twice per item, string keys      %8.1f ms   %s\n", previousMs, verdict(previous));
  std::printf("  LCMapStringA once per item, packed key heads          %8.1f ms   %s\n", systemMs, verdict(system));
  std::printf("  after: ASCII keys composed, LCMapStringA for the rest %8.1f ms   %s\n", composedMs, verdict(composed));

  // A quarter as many Japanese words are sorted once with keys and once with CompareStringA only,
  // and the two orders are checked against each other.
  const std::vector<std::string> japanese = bench::japaneseWords(shuffled.size() / 4);
  Items jaKeys, jaCompared;
  const double jaKeysMs = timeSort(japanese, collation, jaKeys);
  const double jaComparedMs = timeSort(japanese, noKeys, jaCompared);
  std::printf("  %zu Japanese items: keys %.1f ms, CompareStringA per comparison %.1f ms   %s\n", japanese.size(),
              jaKeysMs, jaComparedMs, same(jaKeys, jaCompared) ? "same order" : "ORDER DIFFERS");
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument can name the DLL; otherwise the compile-time ZENTREL_DLL path is used.
  const char* dllPath = argc > 1 ? argv[1] : ZENTREL_DLL;
  HMODULE dll = LoadLibraryA(dllPath);
  if (!dll) {
    std::printf("cannot load %s\n", dllPath);
    return 1;
  }
  // Each export is cast to the signature used here. All eight are checked together before any of
  // them is called.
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

  const std::vector<std::string> words = bench::listBoxWords(kItems);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The shuffled file uses seed 4242, as sortPeers does. Both files are written with CRLF line
  // ends and deleted before exit.
  const std::string listPath = std::string(temp) + "orivel_listbox_bench.txt";
  const std::string shuffledPath = std::string(temp) + "orivel_listbox_bench_shuffled.txt";
  auto writeList = [](const std::string& path, const std::vector<std::string>& list) {
    std::string all;
    for (const std::string& w : list) all += w + "\r\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(all.data(), 1, all.size(), f) == all.size();
    // Counts as written only if every byte went out and fclose succeeded, since buffered data can
    // still fail at close.
    return std::fclose(f) == 0 && written;
  };
  if (!writeList(listPath, words) || !writeList(shuffledPath, bench::shuffled(words, 4242))) {
    std::printf("cannot write the list files in %s\n", temp);
    return 1;
  }
  // The typed word: the first ten characters of a long item in the middle of the list.
  std::string word;
  // The search starts in the middle of the list. If no item from there on has 12 characters, word
  // stays empty and both keystroke loops do nothing.
  for (std::size_t i = words.size() / 2; i < words.size(); ++i) {
    if (words[i].size() >= 12) {
      word = words[i].substr(0, 10);
      break;
    }
  }

  const HWND owner = makeOwner();
  // The handle is narrowed to int because that is how LISTBOX_CREATE takes the owner.
  const int ownerInt = static_cast<int>(reinterpret_cast<std::intptr_t>(owner));
  std::printf("completion list of %zu items, typed word %s\n\n", words.size(), word.c_str());

  // CREATE, shown as a macro shows it.
  setShow(1);
  set("Show_only_match", 1);
  Clock::time_point t0 = Clock::now();
  // The options set just before apply to this creation. The row is marked FAILED unless CREATE
  // returned 1 and the list holds every generated item.
  const int created = create(ownerInt, 100, 100, listPath.c_str(), nullptr);
  const double createMs = msSince(t0);
  pump();
  std::printf("LISTBOX_CREATE (list file, shown)      %8.1f ms   goal < 200 ms   %s\n", createMs,
              created == 1 && count() == static_cast<int>(words.size()) ? "" : "(FAILED)");

  // Each later CREATE is preceded by destroy, so only one list exists at a time. Sort stays on for
  // exactly the two timed creations after this.
  destroy();
  set("Sort", 1);
  t0 = Clock::now();
  create(ownerInt, 100, 100, listPath.c_str(), nullptr);
  std::printf("LISTBOX_CREATE with Sort                %8.1f ms   goal < 100 ms\n", msSince(t0));
  destroy();
  t0 = Clock::now();
  // Same items in another order, so Sort cannot profit from input that is already in byte order.
  create(ownerInt, 100, 100, shuffledPath.c_str(), nullptr);
  std::printf("LISTBOX_CREATE with Sort, shuffled list %8.1f ms   goal < 100 ms\n", msSince(t0));
  set("Sort", 0);
  pump();

  std::printf("\nper keystroke: SELECTFROMTEXT (Show_only_match) + GETCOMMONSTR, goal < 5 ms\n");
  std::printf("  text         rows      ms    common prefix\n");
  double worst = 0, total = 0;
  // Types the word one character more per step, as a user would. Each timing covers the select and
  // the common prefix together; count() is read after the clock stops.
  for (std::size_t k = 1; k <= word.size(); ++k) {
    const std::string typed = word.substr(0, k);
    t0 = Clock::now();
    select(typed.c_str());
    const std::string prefix = common(typed.c_str());
    const double ms = msSince(t0);
    // worst keeps the slowest keystroke; total is divided by the word's length for the mean.
    worst = std::max(worst, ms);
    total += ms;
    std::printf("  %-10s %6d %7.2f    %s\n", typed.c_str(), count(), ms, prefix.c_str());
  }
  std::printf("  mean %.2f ms, worst %.2f ms per keystroke   goal < 5 ms\n", total / word.size(), worst);

  // The list's refresh after a key (SETSEL) for scale: one frame is 16 ms.
  t0 = Clock::now();
  setSel(0, 1);
  // The pump is inside the timing, so the paint that follows SETSEL is counted.
  pump();
  std::printf("  LISTBOX_SETSEL + paint after the last key %.2f ms\n", msSince(t0));
  destroy();
  pump();

  sortPeers(words);

  // Peer: the same keystrokes on the class, every match asked of CompareStringA.
  {
    zentrel::ListBoxContext context;
    context.setOption("Show_only_match", true);
    zentrel::CompletionList& list = context.wnd.list();
    t0 = Clock::now();
    // Loading is timed alone, then reading the same file line by line with TextFile, to show what
    // share of loading is reading.
    list.load(listPath.c_str(), nullptr, context.options, context.collation);
    const double loadMs = msSince(t0);
    rulib::TextFile file;
    std::vector<char> line(4096);
    t0 = Clock::now();
    int lines = 0;
    // Counts lines until readLine returns 0 or less. If the file cannot be opened, lines stays 0.
    if (file.open(listPath.c_str())) {
      while (file.readLine(line.data(), 4096) > 0) ++lines;
    }
    std::printf("\nof CREATE: loading the items %.1f ms, of which reading the %d lines %.1f ms\n", loadMs, lines,
                msSince(t0));
    std::printf("\npeer: every match through CompareStringA (no plain-character shortcut)\n");
    // The shortcut switch is class-wide, so it is turned back on after this loop.
    zentrel::CompletionList::setPlainShortcut(false);
    double peerWorst = 0, peerTotal = 0;
    for (std::size_t k = 1; k <= word.size(); ++k) {
      const std::string typed = word.substr(0, k);
      t0 = Clock::now();
      list.selectFromText(typed.c_str(), context.options, context.collation);
      const std::string prefix = list.commonPrefix(typed.c_str(), context.collation);
      const double ms = msSince(t0);
      peerWorst = std::max(peerWorst, ms);
      peerTotal += ms;
      std::printf("  %-10s %6d %7.2f    %s\n", typed.c_str(), list.count(), ms, prefix.c_str());
    }
    zentrel::CompletionList::setPlainShortcut(true);
    std::printf("  mean %.2f ms, worst %.2f ms per keystroke\n", peerTotal / word.size(), peerWorst);
  }

  // Both temporary list files and the owner window are removed before exit.
  DeleteFileA(listPath.c_str());
  DeleteFileA(shuffledPath.c_str());
  DestroyWindow(owner);
  return 0;
}
