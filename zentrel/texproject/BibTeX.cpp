/*
 * Runs the BibTeX search and shows its hits in the result dialog. searchDialog() fills results_
 * from the database entries. showResult() shows results_ in a list view that asks for each cell's
 * text and finds rows by typed key. The Find button filters the database or the current hits again
 * and refills the list. OK or a double-click ends with the selected keys in resultText_, joined by
 * commas. The dialog's size and column widths are read from profile_ when it opens and written
 * back when it closes.
 */
#include "zentrel/texproject/BibTeX.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "rulib/text/Ansi.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/texproject/BibTeXDialogIds.h"
#include "zentrel/texproject/BibTeXSearchDialog.h"

namespace zentrel {

using rulib::window::Dialog;
using rulib::window::ListView;
using rulib::window::Wnd;

namespace {

constexpr char kSearchResult[] = "SearchResult";
constexpr char kCaption[] = "BibTeXデータベース検索";
constexpr char kMessageCaption[] = "Orivel";
// Index i is the profile key of column i: 0 key, 1 author, 2 title.
constexpr const char* kColumnKeys[3] = {"listwidth0", "listwidth1", "listwidth2"};
// Stored sizes and widths beyond these are taken as these: a window or column of 2^31 pixels
// overflows the coordinates that controls and the window manager work with.
constexpr int kMaxColumn = 32767;

RECT clientRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// The child's rectangle in its parent's client coordinates.
RECT childRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // Two points: both corners of the screen rectangle are mapped, which gives layout() the buttons'
  // margins inside the dialog.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A square the size of a scroll-bar arrow in the client area's bottom-right corner; painting and
// hit testing both use it.
RECT gripRect(HWND dlg) {
  const RECT client = clientRect(dlg);
  return {client.right - GetSystemMetrics(SM_CXVSCROLL), client.bottom - GetSystemMetrics(SM_CYHSCROLL), client.right,
          client.bottom};
}

bool initListViews() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  return InitCommonControlsEx(&controls) != FALSE;
}

}  // namespace

// Returns the dialog's result, or -1 with the last error set. The error is Win32's own code, or
// resource-not-found when DoModal failed without setting one.
INT_PTR runModal(rulib::window::BaseModalDlg& dialog, HWND owner, int templateId) {
  if (owner && !IsWindow(owner)) {
    lastError().setWin32(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  const Wnd parent(owner);
  // Cleared first so that a code left over from before is not reported as this dialog's failure.
  SetLastError(0);
  const INT_PTR result = dialog.DoModal(&parent, templateId);
  if (result == -1) lastError().setWin32(GetLastError() ? GetLastError() : ERROR_RESOURCE_NAME_NOT_FOUND);
  return result;
}

// Each call builds profile_ anew from the given path. The return is the size of results_. After a
// bad pattern, results_ and so the count stay as they were.
int BibTeX::searchDialog(HWND owner, const std::string& profile) {
  profile_ = BibSearchProfile(profile);
  SearchDialog search(profile_, false);
  // Any end but 1 counts as cancelled: results_ is left alone and 0 returned.
  if (search.run(owner) != 1) return 0;
  const Wnd box(owner);
  if (searchEntries(database_.entries(), search.text(), search.options(), results_) == BibSearchStatus::BadPattern) {
    box.messageBox("不正な正規表現です．", kMessageCaption, 0);
  } else if (results_.empty() && !search.text().empty()) {
    box.messageBox((search.text() + "を見つけられませんでした．").c_str(), kMessageCaption, 0);
  }
  return static_cast<int>(results_.size());
}

bool BibTeX::showResult(HWND owner, const std::string& profile, std::string& keys) {
  profile_ = BibSearchProfile(profile);
  resultText_.clear();
  initListViews();
  if (runModal(*this, owner, IDD_BIBTEX_RESULT) != 1) return false;
  keys = resultText_;
  return true;
}

// A missing width key reads as 0, so that column starts at kMinColumn[i]. A stored size counts
// only from the minimum up, capped by the virtual screen; e.g. a stored width of 5000 on a
// 3840-pixel virtual screen gives 3840. A smaller stored size keeps the template's size.
bool BibTeX::OnInitDialog(Dialog& dlg) {
  dlg.setText(kCaption);
  const ListView list(dlg, IDC_BIBTEX_LIST);
  SendMessageA(list.handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  static const char* const titles[3] = {"ラベル", "作者", "タイトル"};
  std::vector<std::pair<int, std::string>> columns;
  for (int i = 0; i < 3; ++i) {
    const int stored = profile_.integer(kSearchResult, kColumnKeys[i]);
    columns.emplace_back(std::min(std::max(stored, kMinColumn[i]), kMaxColumn), titles[i]);
  }
  list.insertColumns(columns);
  fillList(list.handle());

  RECT window{};
  GetWindowRect(dlg.handle(), &window);
  int width = window.right - window.left;
  int height = window.bottom - window.top;
  const int storedWidth = profile_.integer(kSearchResult, "width");
  const int storedHeight = profile_.integer(kSearchResult, "height");
  if (storedWidth >= kMinWidth) width = std::min(storedWidth, std::max(kMinWidth, GetSystemMetrics(SM_CXVIRTUALSCREEN)));
  if (storedHeight >= kMinHeight)
    height = std::min(storedHeight, std::max(kMinHeight, GetSystemMetrics(SM_CYVIRTUALSCREEN)));
  SetWindowPos(dlg.handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT client = clientRect(dlg.handle());
  // The client size after SetWindowPos places the list and buttons as OnSize would.
  layout(dlg.handle(), client.right, client.bottom);
  return true;
}

// The list holds no texts of its own: it has one row per entry of the result list and asks for
// the cells it shows (LVN_GETDISPINFO), so that a list of 100 000 hits opens at once.
void BibTeX::fillList(HWND list) const {
  // Only the row count is set; the list asks cellText() for each cell it draws.
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(results_.size()), 0);
  InvalidateRect(list, nullptr, TRUE);
}

// The text of a cell (column 0 key, 1 author, 2 title) into the list's buffer, cut after a whole
// character when the buffer is shorter.
void BibTeX::cellText(NMHDR* header) const {
  // One handler serves the ANSI and the wide notification, which share a layout. In the wide case
  // the buffer holds cchTextMax wide characters. room keeps one place for the terminator. Since no
  // character needs more wide units than bytes, a prefix of at most room bytes converts into room
  // units.
  const bool wide = header->code == LVN_GETDISPINFOW;
  LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  const std::size_t row = static_cast<std::size_t>(item.iItem);
  const std::string* text = nullptr;
  if (item.iItem >= 0 && row < results_.size()) {
    const BibEntry& e = results_[row];
    text = item.iSubItem == 0 ? &e.label : item.iSubItem == 1 ? &e.author : item.iSubItem == 2 ? &e.title : nullptr;
  }
  const std::size_t room = static_cast<std::size_t>(item.cchTextMax) - 1;
  // strlen stops the text at its first zero byte; a row or column out of range gives an empty
  // cell.
  const std::size_t n = text ? wholeCharPrefix(text->c_str(), std::strlen(text->c_str()), room) : 0;
  if (!wide) {
    if (n) std::memcpy(item.pszText, text->c_str(), n);
    item.pszText[n] = '\0';
    return;
  }
  auto* out = reinterpret_cast<wchar_t*>(item.pszText);
  const int got = n ? MultiByteToWideChar(CP_ACP, 0, text->c_str(), static_cast<int>(n), out, static_cast<int>(room)) : 0;
  out[got > 0 ? got : 0] = L'\0';
}

// Sizes come from the OK button: h is its height and m its left margin. The list fills the top, 2h
// short of the bottom, and the buttons sit at height - 1.5h. E.g. height 400 and h 24 give a list
// 352 high and buttons at y 364, with Find kept m from the right edge.
void BibTeX::layout(HWND dlg, int width, int height) const {
  const HWND ok = GetDlgItem(dlg, IDOK);
  const HWND cancel = GetDlgItem(dlg, IDCANCEL);
  const HWND find = GetDlgItem(dlg, IDC_BIBTEX_FIND);
  const RECT okRect = childRect(ok);
  const int h = okRect.bottom - okRect.top;
  const int m = okRect.left;
  const int okWidth = okRect.right - okRect.left;
  const RECT cancelRect = childRect(cancel);
  const RECT findRect = childRect(find);
  const int findWidth = findRect.right - findRect.left;
  const int y = height - (3 * h) / 2;
  // max keeps the list's height from going negative in a very short dialog.
  MoveWindow(GetDlgItem(dlg, IDC_BIBTEX_LIST), 0, 0, width, std::max(0, height - 2 * h), TRUE);
  MoveWindow(ok, m, y, okWidth, h, TRUE);
  MoveWindow(cancel, 2 * m + okWidth, y, cancelRect.right - cancelRect.left, h, TRUE);
  MoveWindow(find, width - findWidth - m, y, findWidth, h, TRUE);
  InvalidateRect(dlg, nullptr, TRUE);
}

// Typing in the list: the first row from the start row on (wrapping round) whose key begins with
// the typed text, compared without regard to case; -1 when none.
LRESULT BibTeX::findKey(const NMHDR* header) const {
  std::string typed;
  int start = 0;
  if (header->code == LVN_ODFINDITEMW) {
    const auto* find = reinterpret_cast<const NMLVFINDITEMW*>(header);
    if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz) return -1;
    typed = rulib::ansi::toAnsi(find->lvfi.psz, std::wcslen(find->lvfi.psz));
    start = find->iStart;
  } else {
    const auto* find = reinterpret_cast<const NMLVFINDITEMA*>(header);
    if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz) return -1;
    typed = find->lvfi.psz;
    start = find->iStart;
  }
  // An iStart out of range searches from row 0; e.g. with 5 rows and start 3, rows 3, 4, 0, 1, 2
  // are tried in turn.
  const std::size_t n = results_.size();
  if (n == 0 || typed.empty()) return -1;
  const std::size_t from = start >= 0 && static_cast<std::size_t>(start) < n ? static_cast<std::size_t>(start) : 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t row = (from + k) % n;
    const std::string& key = results_[row].label;
    // Only the first typed.size() bytes of the key are compared, and the size test keeps that read
    // inside the key.
    if (key.size() >= typed.size() &&
        CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, key.data(), static_cast<int>(typed.size()), typed.data(),
                       static_cast<int>(typed.size())) == CSTR_EQUAL)
      return static_cast<LRESULT>(row);
  }
  return -1;
}

bool BibTeX::OnSize(Dialog& dlg, WPARAM type, int width, int height) {
  // A minimized dialog reports a zero client size, which would squeeze the list and buttons to
  // nothing.
  if (type == SIZE_MINIMIZED) return false;
  layout(dlg.handle(), width, height);
  return true;
}

std::string BibTeX::selectedKeys(HWND list, bool firstOnly) const {
  std::string keys;
  bool first = true;
  // LVM_GETNEXTITEM from -1 walks the selected rows in list order; e.g. rows with keys a and b
  // give "a,b".
  for (LRESULT row = -1;;) {
    row = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED);
    if (row < 0 || static_cast<std::size_t>(row) >= results_.size()) break;
    if (!first) keys += ',';
    keys += results_[static_cast<std::size_t>(row)].label;
    first = false;
    if (firstOnly) break;
  }
  return keys;
}

bool BibTeX::OnCommand(Dialog& dlg, int id, int) {
  switch (id) {
    case IDOK:
      // OK with no row selected still ends with 1 and an empty key text.
      resultText_ = selectedKeys(GetDlgItem(dlg.handle(), IDC_BIBTEX_LIST), false);
      EndDialog(dlg.handle(), 1);
      return true;
    case IDCANCEL:
      resultText_.clear();
      EndDialog(dlg.handle(), 0);
      return true;
    case IDC_BIBTEX_FIND: narrow(dlg); return true;
    default: return false;
  }
}

void BibTeX::narrow(Dialog& dlg) {
  SearchDialog search(profile_, true);
  if (search.run(dlg.handle()) != 1) return;
  // Narrowing filters the hits on show; otherwise every database entry is searched. searchEntries
  // allows base to be results_ itself.
  const std::vector<BibEntry>& base = search.narrowing() ? results_ : database_.entries();
  if (searchEntries(base, search.text(), search.options(), results_) == BibSearchStatus::BadPattern) {
    dlg.messageBox("不正な入力です．", kMessageCaption, 0);
    return;
  }
  // After a bad pattern the list keeps its rows; only a search that succeeds refills it.
  fillList(GetDlgItem(dlg.handle(), IDC_BIBTEX_LIST));
}

// Saves the outer window size, which OnInitDialog compares with kMinWidth and kMinHeight, and the
// widths of up to three columns.
bool BibTeX::OnDestroy(Dialog& dlg) {
  RECT window{};
  if (GetWindowRect(dlg.handle(), &window)) {
    profile_.write(kSearchResult, "width", static_cast<int>(window.right - window.left));
    profile_.write(kSearchResult, "height", static_cast<int>(window.bottom - window.top));
  }
  const ListView list(dlg, IDC_BIBTEX_LIST);
  const int columns = rulib::window::Header(list.headerHandle()).itemCount();
  for (int i = 0; i < columns && i < 3; ++i) {
    const LRESULT width = SendMessageA(list.handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0);
    profile_.write(kSearchResult, kColumnKeys[i], static_cast<int>(width));
  }
  return false;
}

// For WM_NCHITTEST and the notifications, the answer goes into DWLP_MSGRESULT, since a dialog
// procedure's own return only says whether the message was handled.
INT_PTR BibTeX::OnMessage(Dialog& dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = dlg.handle();
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) {
        RECT grip = gripRect(hwnd);
        DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        EndPaint(hwnd, &ps);
      }
      return TRUE;
    }
    case WM_NCHITTEST: {
      // The grip sizes the window like the frame's corner.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ScreenToClient(hwnd, &at);
      const RECT grip = gripRect(hwnd);
      // FALSE outside the grip leaves hit testing to the default handling.
      if (!PtInRect(&grip, at)) return FALSE;
      SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, HTBOTTOMRIGHT);
      return TRUE;
    }
    case WM_SIZING: {
      // A drag below the minimum moves back the edge being dragged; e.g. a left-edge drag sets
      // left to right - kMinWidth so the right edge stays.
      RECT& r = *reinterpret_cast<RECT*>(lParam);
      if (r.right - r.left < kMinWidth) {
        if (wParam == WMSZ_LEFT || wParam == WMSZ_TOPLEFT || wParam == WMSZ_BOTTOMLEFT) {
          r.left = r.right - kMinWidth;
        } else {
          r.right = r.left + kMinWidth;
        }
      }
      if (r.bottom - r.top < kMinHeight) {
        if (wParam == WMSZ_TOP || wParam == WMSZ_TOPLEFT || wParam == WMSZ_TOPRIGHT) {
          r.top = r.bottom - kMinHeight;
        } else {
          r.bottom = r.top + kMinHeight;
        }
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == IDC_BIBTEX_LIST &&
          (header->code == static_cast<UINT>(LVN_GETDISPINFOA) || header->code == static_cast<UINT>(LVN_GETDISPINFOW))) {
        cellText(const_cast<NMHDR*>(header));
        return TRUE;
      }
      if (header && header->idFrom == IDC_BIBTEX_LIST &&
          (header->code == static_cast<UINT>(LVN_ODFINDITEMA) || header->code == static_cast<UINT>(LVN_ODFINDITEMW))) {
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, findKey(header));
        return TRUE;
      }
      if (header && header->idFrom == IDC_BIBTEX_LIST && header->code == static_cast<UINT>(NM_DBLCLK)) {
        const std::string key = selectedKeys(header->hwndFrom, true);
        // A double-click ends the dialog only while a row is selected; otherwise the dialog stays
        // open.
        if (SendMessageA(header->hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0) {
          resultText_ = key;
          EndDialog(hwnd, 1);
        }
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

}  // namespace zentrel
