/*
 * Runs a popup that shows text. create records the owner and position, replaces any existing
 * window and then calls update, which shows or hides, moves and invalidates the window. WM_CREATE
 * makes the normal and bold fonts and their metrics, and WM_DESTROY frees them. WM_PAINT lays out
 * the runs from cutTextRuns and resizes the window to the stored size or to the size just drawn.
 * layOut both draws and measures, and after each show the previously active window is activated
 * again.
 */
#include "zentrel/windows/TextWindow.h"

#include <algorithm>

#include "zentrel/frame/LastError.h"
#include "zentrel/windows/TextWindowText.h"

namespace zentrel {

namespace {

using rulib::SelectedObject;
using rulib::WindowDC;

// The window recorded earlier may already be destroyed, so it is checked before it is activated.
void reactivate(HWND window) {
  if (window && IsWindow(window)) SetActiveWindow(window);
}

}  // namespace

TextWindow::~TextWindow() = default;

void TextWindow::release() noexcept {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

bool TextWindow::create(HWND owner, int x, int y) {
  x_ = x;
  y_ = y;
  owner_ = owner;
  // The old window is destroyed first; its WM_DESTROY frees the fonts, and the new window's
  // WM_CREATE makes them again.
  if (m_hWnd) ::DestroyWindow(m_hWnd);
  if (!Create(owner, nullptr, nullptr, kStyle)) {
    lastError().setWin32(GetLastError());
    return false;
  }
  // kStyle already includes WS_VISIBLE, so a hidden setting only takes effect through update
  // below.
  if (show_) ShowWindow(SW_SHOW);
  reactivate(owner_);
  update();
  return true;
}

bool TextWindow::destroy() {
  if (!m_hWnd) {
    // With no window, the error code is set here so the shared path below records it.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  } else if (::DestroyWindow(m_hWnd)) {
    return true;
  }
  lastError().setWin32(GetLastError());
  return false;
}

void TextWindow::setFont(const std::string& face, int size) {
  face_ = face;
  size_ = size;
  // Without a window, OnCreate makes the fonts later from the stored face and size.
  if (m_hWnd) makeFonts();
}

TextWindow::Font TextWindow::createFont(int weight) const {
  return Font(CreateFontA(size_, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY,
                          FF_MODERN | FIXED_PITCH, face_.c_str()));
}

void TextWindow::makeFonts() {
  normal_ = createFont(0);
  bold_ = createFont(FW_BOLD);
  const WindowDC dc(m_hWnd);
  // The fonts are kept even when no DC is available; metrics_ then keeps its earlier values.
  if (!dc.get()) return;
  const SelectedObject selected(dc.get(), normal_.get());
  GetTextMetricsA(dc.get(), &metrics_);
}

SIZE TextWindow::layOut(HDC dc, bool draw, HFONT normal, HFONT bold, const TEXTMETRICA& metrics) {
  const TextRuns cut = cutTextRuns(text_);
  // With tmHeight 16, lines are 19 pixels apart, so their tops fall at 1, 20 and 39.
  const int lineHeight = metrics.tmHeight + 3;
  const SelectedObject selected(dc, normal);
  int x = 0, line = 0, widest = 0;
  bool isBold = false;
  for (const TextRun& run : cut.runs) {
    if (run.line != line) {
      widest = std::max(widest, x);
      x = 0;
      line = run.line;
    }
    if (run.bold != isBold) {
      isBold = run.bold;
      // A bold font that could not be created leaves the current font selected.
      if (HFONT font = isBold ? bold : normal) SelectObject(dc, font);
    }
    const char* piece = text_.data() + run.offset;
    const int length = static_cast<int>(run.length);
    if (draw) {
      // An empty rectangle with DT_NOCLIP draws from its corner, 2 pixels in from the left and 1
      // pixel down.
      RECT at{x + 2, lineHeight * line + 1, x + 2, lineHeight * line + 1};
      DrawTextA(dc, piece, length, &at, DT_NOCLIP);
    }
    SIZE extent{};
    // If the extent cannot be measured, the average width times the byte count is used.
    x += GetTextExtentPoint32A(dc, piece, length, &extent) ? extent.cx : metrics.tmAveCharWidth * length;
  }
  widest = std::max(widest, x);
  return SIZE{widest + 8, lineHeight * (cut.newLines + 1)};
}

SIZE TextWindow::measured() {
  const WindowDC dc(m_hWnd);
  // {8, 3} is what layOut returns for empty text with zero metrics.
  if (!dc.get()) return SIZE{8, 3};
  if (normal_) return layOut(dc.get(), false, normal_.get(), bold_.get(), metrics_);
  // No window yet: the fonts it would make.
  const Font normal = createFont(0);
  const Font bold = createFont(FW_BOLD);
  TEXTMETRICA metrics{};
  {
    const SelectedObject selected(dc.get(), normal.get());
    GetTextMetricsA(dc.get(), &metrics);
  }
  return layOut(dc.get(), false, normal.get(), bold.get(), metrics);
}

// Either side being set counts as stored, so the other side is then returned as stored whatever
// its value.
int TextWindow::windowHeight() { return sizeIsStored() ? height_ : measured().cy; }

int TextWindow::windowWidth() { return sizeIsStored() ? width_ : measured().cx; }

bool TextWindow::update() {
  if (!m_hWnd) return false;
  // The window active before the show is activated again afterwards, so the popup never keeps the
  // activation.
  const HWND active = GetActiveWindow();
  if (show_) {
    ShowWindow(SW_SHOW);
    // As the paint does: a size with one side unset (-1) would leave a window of no height
    // that never gets a paint to correct it.
    if (width_ >= 0 && height_ >= 0) {
      MoveWindow(x_, y_, width_, height_);
    } else {
      const SIZE size = measured();
      MoveWindow(x_, y_, size.cx, size.cy);
    }
  } else {
    ShowWindow(SW_HIDE);
  }
  // Invalidating sends WM_PAINT, which lays out the text again and sizes the window to fit it.
  InvalidateRect(m_hWnd, nullptr, TRUE);
  reactivate(active);
  return true;
}

LRESULT TextWindow::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  makeFonts();
  return 0;
}

LRESULT TextWindow::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  if (!dc) return 0;
  RECT client{};
  GetClientRect(&client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  const HWND active = GetActiveWindow();
  if (show_) {
    // The paint shows a window that is hidden while show_ is set and hides one that is visible
    // while it is not, handing the activation back each time.
    if (!IsWindowVisible(m_hWnd)) {
      ShowWindow(SW_SHOW);
      reactivate(owner_);
    }
    const SIZE size = layOut(dc, true, normal_.get(), bold_.get(), metrics_);
    if (width_ >= 0 && height_ >= 0) {
      MoveWindow(x_, y_, width_, height_);
    } else {
      MoveWindow(x_, y_, size.cx, size.cy);
    }
    reactivate(active);
  } else if (IsWindowVisible(m_hWnd)) {
    ShowWindow(SW_HIDE);
    reactivate(owner_);
  }
  EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT TextWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  normal_.reset();
  bold_.reset();
  // Setting handled to FALSE lets the default handling of WM_DESTROY run as well.
  handled = FALSE;
  return 0;
}

}  // namespace zentrel
