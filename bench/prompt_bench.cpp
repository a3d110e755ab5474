// The prompt dialogs through zentrel.dll's exports, driven from the owner's WM_ENTERIDLE (the
// dialog loop sends it once everything queued, painting included, is done):
//  - EDIT_CREATE with a 10 000-line list file: time to the first idle dialog (painted), and per
//    typed character the time until the narrowed list is refilled and painted;
//  - FILEOPEN_CREATE's Tab completion over a folder of 10 000 files.
// Beside them, in the same run, the bare Win32 work underneath: 10 000 LB_ADDSTRING into a
// sorted list box, and a FindFirstFileA/FindNextFileA loop over the folder.
// Run as: prompt_bench [zentrel.dll]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"

namespace {

// Both the target number of list names and the number of files created in the folder.
constexpr int kLines = 10000;
using Create4Fn = const char*(int, const char*, const char*, const char*);

// Package-like names: letters, digits and hyphens, 4..16 characters.
std::vector<std::string> makeNames() {
  // The fixed seed makes every run produce the same names.
  std::uint32_t state = 2024;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  std::vector<std::string> names;
  while (static_cast<int>(names.size()) < kLines) {
    std::string w;
    const int length = 4 + static_cast<int>(next() % 13);
    for (int i = 0; i < length; ++i) {
      const unsigned r = next() % 40;
      // r below 26 gives a letter a..z, 26..35 another draw among a..e, and 36..39 a hyphen, so
      // a..e and hyphens come up more often; lengths run 4 + 0..12.
      w += r < 26 ? static_cast<char>('a' + r) : r < 36 ? static_cast<char>('a' + next() % 5) : '-';
    }
    names.push_back(w);
  }
  std::sort(names.begin(), names.end());
  // Removing duplicates can leave fewer than kLines names; the printed count uses names.size().
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// What the owner's idle handler does next: one action per idle, timed to the following idle.
struct Script {
  std::vector<std::pair<std::string, std::vector<WPARAM>>> steps;  // label, keys (chars, or VK | 0x10000)
  // next indexes the step to post, started is when it was posted, first marks the dialog's first
  // idle, and times gets the first-idle entry plus one entry per finished step.
  std::size_t next = 0;
  double started = 0;
  bool first = true;
  std::vector<std::pair<std::string, double>> times;
};
// Non-null only while a create call runs, so idle messages outside a benchmark are ignored.
Script* g_script = nullptr;
// Taken just before the create call; the first idle is measured from it.
double g_callStart = 0;

// Keys are posted, not sent, so they join the dialog's own queue, and the next idle follows their
// handling and repaint.
void act(HWND dialog, const std::vector<WPARAM>& keys) {
  HWND edit = GetDlgItem(dialog, 1002);
  for (WPARAM k : keys) {
    // Bit 0x10000 marks a virtual key, sent as WM_KEYDOWN/WM_KEYUP with the low 16 bits; the
    // key-up lParam sets the previous-state and transition bits as real input does.
    if (k & 0x10000) {
      PostMessageA(edit, WM_KEYDOWN, k & 0xFFFF, 1);
      PostMessageA(edit, WM_KEYUP, k & 0xFFFF, 0xC0000001);
    } else {
      PostMessageA(edit, WM_CHAR, k, 1);
    }
  }
}

// For MSGF_DIALOGBOX, lp is the dialog's handle, so the script can act on and end the dialog it is
// driving.
LRESULT CALLBACK ownerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE && wp == MSGF_DIALOGBOX && g_script) {
    Script& s = *g_script;
    const double now = bench::seconds();
    if (s.first) {
      s.first = false;
      s.times.emplace_back("dialog up and painted", now - g_callStart);
    } else if (s.next > 0 && s.times.size() < s.next + 1) {
      s.times.emplace_back(s.steps[s.next - 1].first, now - s.started);
    }
    // Each idle both records and posts the next step, so steps run back to back; with none left,
    // the dialog ends and the create call returns.
    if (s.next < s.steps.size()) {
      s.started = bench::seconds();
      act(reinterpret_cast<HWND>(lp), s.steps[s.next++].second);
    } else {
      EndDialog(reinterpret_cast<HWND>(lp), 0);
    }
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// A visible top-level window serves as the owner whose handle is passed to the exports; its
// procedure receives the dialog's WM_ENTERIDLE.
HWND makeOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ownerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OrivelPromptBenchOwner";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, wc.lpszClassName, "editor", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOW);
  return w;
}

std::string tempFolder(const char* name) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::string dir = std::string(base) + name;
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Hidden popup list; redraw is off while filling, and LB_RESETCONTENT empties it so every repeat
// inserts the same already-sorted names.
double bareListFill(const std::vector<std::string>& names) {
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | LBS_SORT | LBS_NOTIFY | WS_VSCROLL, 0, 0, 200, 200, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  const double t = bench::best([&] {
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& n : names) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  });
  DestroyWindow(list);
  return t;
}

// Counts every entry the pattern matches; a failed FindFirstFileA leaves 0.
double bareFind(const std::string& pattern, int& count) {
  return bench::best([&] {
    count = 0;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return;
    do ++count;
    while (FindNextFileA(h, &data));
    FindClose(h);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const char* dllPath = argc > 1 ? argv[1] : ZENTREL_DLL;
  HMODULE dll = LoadLibraryA(dllPath);
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", dllPath);
    return 2;
  }
  auto editCreate = reinterpret_cast<Create4Fn*>(reinterpret_cast<void*>(GetProcAddress(dll, "EDIT_CREATE")));
  auto fileOpen = reinterpret_cast<Create4Fn*>(reinterpret_cast<void*>(GetProcAddress(dll, "FILEOPEN_CREATE")));
  if (!editCreate || !fileOpen) return 2;
  const HWND owner = makeOwner();
  // The owner handle is narrowed to int because the exports take it as an int.
  const int ownerInt = static_cast<int>(reinterpret_cast<std::intptr_t>(owner));

  // The list file.
  const std::vector<std::string> names = makeNames();
  const std::string folder = tempFolder("orivel-prompt-bench");
  const std::string listFile = folder + "\\packages.txt";
  {
    // Binary mode keeps the explicit CRLF line ends unchanged.
    std::FILE* f = std::fopen(listFile.c_str(), "wb");
    for (const std::string& n : names) std::fprintf(f, "%s\r\n", n.c_str());
    std::fclose(f);
  }
  std::printf("EDIT_CREATE with a list file of %zu lines\n", names.size());
  for (int round = 0; round < 2; ++round) {
    Script script;
    // Types up to the first 8 characters of the name a third of the way through the sorted list,
    // one step per character.
    const std::string word = names[names.size() / 3];
    for (std::size_t i = 0; i < std::min<std::size_t>(word.size(), 8); ++i) {
      script.steps.push_back({"typed '" + word.substr(0, i + 1) + "'", {static_cast<WPARAM>(
                                                                            static_cast<unsigned char>(word[i]))}});
    }
    // Deleting all typed text is one step holding one VK_BACK per typed character, so it is timed
    // as a whole.
    script.steps.push_back({"Backspace to the empty text (all lines)", {}});
    for (std::size_t i = 0; i < std::min<std::size_t>(word.size(), 8); ++i) script.steps.back().second.push_back(0x10000 | VK_BACK);
    g_script = &script;
    g_callStart = bench::seconds();
    // The call blocks until the script ends the dialog, and g_script is cleared right after.
    editCreate(ownerInt, listFile.c_str(), "bench", "");
    g_script = nullptr;
    if (round == 0) continue;  // the first round warms the file cache and the fonts
    double worst = 0;
    for (const auto& [label, t] : script.times) {
      std::printf("  %-44s %8.1f ms\n", label.c_str(), t * 1000);
      // Only typing steps count toward the worst figure; the backspace step is left out.
      if (label.rfind("typed", 0) == 0) worst = std::max(worst, t);
    }
    std::printf("  %-44s %8.1f ms   (goal: dialog up under 200 ms, a keystroke under 16 ms)\n",
                "worst keystroke", worst * 1000);
  }
  {
    // With no steps, the first idle records open-and-paint time and then ends the dialog; if no
    // idle came, -1 is printed.
    Script empty;
    g_script = &empty;
    g_callStart = bench::seconds();
    editCreate(ownerInt, "one", "bench", "");
    g_script = nullptr;
    std::printf("  the same dialog with a list of one item: %.1f ms\n", empty.times.empty() ? -1.0 : empty.times[0].second * 1000);
  }
  std::printf("  bare Win32: %zu LB_ADDSTRING into a sorted list box: %.1f ms\n", names.size(),
              bareListFill(names) * 1000);

  // The folder of 10 000 files.
  const std::string files = tempFolder("orivel-prompt-bench\\files");
  // Creates 10 000 empty files chapter-00000.tex to chapter-09999.tex for the completion tests.
  for (int i = 0; i < kLines; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\chapter-%05d.tex", i);
    const std::string path = files + name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  std::printf("FILEOPEN_CREATE Tab completion over a folder of %d files\n", kLines);
  // Round 0 only warms up, as in the list test; only round 1 is printed.
  for (int round = 0; round < 2; ++round) {
    Script script;
    script.steps.push_back({"Tab on the empty text (all names)", {0x10000 | VK_TAB}});
    script.steps.push_back({"Tab on 'chapter-00' (100 names)", {'c', 'h', 'a', 'p', 't', 'e', 'r', '-', '0', '0', 0x10000 | VK_TAB}});
    g_script = &script;
    g_callStart = bench::seconds();
    fileOpen(ownerInt, "", "bench", files.c_str());
    g_script = nullptr;
    if (round == 0) continue;
    // Starts at 1 to skip the dialog-up entry and print only the Tab steps.
    for (std::size_t i = 1; i < script.times.size(); ++i) {
      std::printf("  %-44s %8.1f ms   (goal: under 200 ms)\n", script.times[i].first.c_str(), script.times[i].second * 1000);
    }
  }
  int count = 0;
  // Runs the same folder listing without the dialog, to compare with the completion times.
  const double find = bareFind(files + "\\*.*", count);
  std::printf("  bare Win32: FindFirstFileA/FindNextFileA over the folder (%d entries): %.1f ms\n", count, find * 1000);

  // The files are deleted first because RemoveDirectoryA only removes an empty folder.
  for (int i = 0; i < kLines; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\chapter-%05d.tex", i);
    DeleteFileA((files + name).c_str());
  }
  RemoveDirectoryA(files.c_str());
  DeleteFileA(listFile.c_str());
  RemoveDirectoryA(folder.c_str());
  DestroyWindow(owner);
  FreeLibrary(dll);
  return 0;
}
