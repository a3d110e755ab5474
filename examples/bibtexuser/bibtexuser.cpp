// The user in the demo's BibTeX step, a program of its own beside edsim: it confirms the search
// dialog with an empty text (every entry), lets the result dialog show for a while (the demo
// photographs it), picks the last row and confirms. Started by the demo script with
// PROCESS_START just before BIBTEX_SEARCHDLG; it gives up after a minute.
//
//   bibtexuser [seconds the result dialog stays]
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

namespace {

HWND waitForDialog(const char* caption) {
  for (int i = 0; i < 600; ++i) {
    HWND dlg = FindWindowA("#32770", caption);
    if (dlg && IsWindowVisible(dlg) && IsWindowEnabled(dlg)) return dlg;
    Sleep(100);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int hold = argc > 1 ? std::atoi(argv[1]) : 5;
  HWND search = waitForDialog("BibTeXデータベースの検索");
  if (!search) {
    std::fprintf(stderr, "bibtexuser: no search dialog\n");
    return 1;
  }
  Sleep(500);
  SetDlgItemTextA(search, 1062, "");
  PostMessageA(search, WM_COMMAND, IDOK, 0);

  HWND result = waitForDialog("BibTeXデータベース検索");
  if (!result) {
    std::fprintf(stderr, "bibtexuser: no result dialog\n");
    return 1;
  }
  Sleep(static_cast<DWORD>(hold) * 1000);
  // The last row, as the End key picks it; then OK.
  HWND list = GetDlgItem(result, 1068);
  PostMessageA(list, WM_KEYDOWN, VK_END, 1);
  PostMessageA(list, WM_KEYUP, VK_END, 0xC0000001);
  Sleep(500);
  PostMessageA(result, WM_COMMAND, IDOK, 0);
  return 0;
}
