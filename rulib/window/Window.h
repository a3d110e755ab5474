// The makers' small Win32 window library: window handles, drawing contexts, fonts, scroll bars
// and the painter.
#pragma once

#include <windows.h>

#include <string>

#include "rulib/Scoped.h"
#include "rulib/window/Menu.h"

namespace rulib::window {

// The module's trace routine (printf-like, one line per call); null writes nothing.
using TraceFunction = void (*)(const char* format, ...);
void setTrace(TraceFunction function) noexcept;
TraceFunction traceFunction() noexcept;

// Holds one window handle; owns nothing.
class Wnd {
 public:
  Wnd() = default;
  explicit Wnd(HWND handle) : handle_(handle) {}
  HWND handle() const noexcept { return handle_; }
  void setHandle(HWND handle) noexcept { handle_ = handle; }

  // MessageBoxA with kind 0..4 = MB_OK, MB_OKCANCEL, MB_RETRYCANCEL, MB_YESNO, MB_YESNOCANCEL.
  // Answers IDOK 0, IDYES 1, IDNO 2, IDCANCEL 3, anything else (or another kind) 4.
  int messageBox(const char* text, const char* caption, int kind) const;
  bool move(int x, int y, int width, int height, bool repaint = true) const;
  // 0 not visible, SW_SHOWMINIMIZED when iconic, SW_SHOWMAXIMIZED when zoomed, else SW_SHOW.
  int showState() const;

 protected:
  HWND handle_ = nullptr;
};

// Mouse position of a message: low and high word of lParam, sign-extended.
struct MousePos {
  HWND handle = nullptr;
  int x = 0;
  int y = 0;
  MousePos() = default;
  MousePos(HWND h, LPARAM lParam)
      : handle(h),
        x(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)))),
        y(static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))) {}
};

// Wheel notches of a WM_MOUSEWHEEL wParam: the signed delta / 120, truncated toward zero.
inline int wheelNotches(WPARAM wParam) noexcept {
  return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(wParam))) / WHEEL_DELTA;
}

struct FontInfo {
  std::string face;
  int width = 0;
  int height = 0;
  int weight = 0;
};

struct RgbColor {
  int red = 0;
  int green = 0;
  int blue = 0;
  RgbColor() = default;
  RgbColor(int r, int g, int b) : red(r), green(g), blue(b) {}
  static RgbColor fromColorRef(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }
  static RgbColor system(int index) { return fromColorRef(GetSysColor(index)); }
  COLORREF colorRef() const { return RGB(red, green, blue); }
};

// One scroll bar (SB_VERT or SB_HORZ) of a window.
class ScrollBar {
 public:
  ScrollBar(HWND handle, int bar);
  void setRange(int min, int max);
  void setPage(int page);
  void setPosition(int position);
  int position() const { return info_.nPos; }
  int page() const { return static_cast<int>(info_.nPage); }
  const SCROLLINFO& info() const { return info_; }
  // Scrolls the client area by n pixels along the bar (positive moves the content down/right).
  void scrollClient(int pixels) const;

 private:
  void apply();
  HWND handle_;
  int bar_;
  SCROLLINFO info_;
};

// Drawing state kept per window handle; owns no window.
class WndContext : public Wnd {
 public:
  explicit WndContext(HWND handle);
  WndContext(const WndContext&) = delete;
  WndContext& operator=(const WndContext&) = delete;

  // Stores the font and refreshes the metrics from it; keeps no font object.
  void setFont(const std::string& face, int width, int height, int weight);
  const FontInfo& fontInfo() const noexcept { return font_; }
  const TEXTMETRICA& metrics() const noexcept { return metrics_; }
  // Width and height of text on the current DC; width -1 when measuring fails.
  SIZE textExtent(const char* text, int length) const;

  RgbColor textColor, textBackground, penColor, brushColor;
  int penWidth = 0;
  int penStyle = 0;

  ScrollBar& vScroll() noexcept { return vScroll_; }
  ScrollBar& hScroll() noexcept { return hScroll_; }
  PopupMenu& menu() noexcept { return menu_; }
  int defaultMenuItem() const noexcept { return defaultMenuItem_; }

  HDC paintDC() const noexcept { return paintDC_; }

  // The font the painter and setFont create from a FontInfo.
  static HFONT createFont(const FontInfo& font);

 private:
  friend class WndPainter;
  void readMetrics(HDC dc);

  TEXTMETRICA metrics_{};
  FontInfo font_;
  ScrollBar vScroll_;
  ScrollBar hScroll_;
  PopupMenu menu_;
  int defaultMenuItem_ = -1;  // none
  HDC paintDC_ = nullptr;
};

// One painting pass over a context, BeginPaint to EndPaint.
class WndPainter {
 public:
  explicit WndPainter(WndContext& ctx);
  ~WndPainter();
  WndPainter(const WndPainter&) = delete;
  WndPainter& operator=(const WndPainter&) = delete;

  HDC dc() const noexcept { return dc_; }
  const RECT& damaged() const noexcept { return ps_.rcPaint; }

  void textOut(int x, int y, const char* text, int length);
  void line(int x1, int y1, int x2, int y2);
  void fillRect(const RECT& rect);
  // Recreates the text font from the context after its FontInfo changed.
  void refreshFont();
  // Puts the current colours of the context into effect.
  void refreshColors();

 private:
  enum class Mode { None, Text, Line };
  void switchTo(Mode mode);
  void putBack();

  WndContext& ctx_;
  PAINTSTRUCT ps_{};
  HDC dc_ = nullptr;
  ScopedBrush brush_;
  Mode mode_ = Mode::None;
  // The font or pen of the mode, and its selection (undone before the object goes).
  ScopedGdi<HGDIOBJ> selected_;
  SelectedObject selection_;
};

}  // namespace rulib::window
