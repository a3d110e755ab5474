/*
 * Wraps window handles in small Win32 helpers and keeps per-window drawing state: WndContext holds
 * colours, pen settings, a font description and text metrics, and WndPainter uses them for one
 * BeginPaint to EndPaint pass. While a painter lives, the context's paintDC_ is its paint DC, so
 * setFont and textExtent measure there instead of fetching a window DC.
 */
#include "rulib/window/Window.h"

namespace rulib::window {

namespace {
TraceFunction g_trace = nullptr;
}  // namespace

void setTrace(TraceFunction function) noexcept { g_trace = function; }
TraceFunction traceFunction() noexcept { return g_trace; }

// ---- Wnd ----

int Wnd::messageBox(const char* text, const char* caption, int kind) const {
  static const UINT kTypes[] = {MB_OK, MB_OKCANCEL, MB_RETRYCANCEL, MB_YESNO, MB_YESNOCANCEL};
  // kind indexes kTypes; kind 3, for example, shows MB_YESNO, and a No answer returns 2.
  if (kind < 0 || kind > 4) return 4;
  switch (MessageBoxA(handle_, text, caption, kTypes[kind])) {
    case IDOK: return 0;
    case IDYES: return 1;
    case IDNO: return 2;
    case IDCANCEL: return 3;
    default: return 4;
  }
}

bool Wnd::move(int x, int y, int width, int height, bool repaint) const {
  return MoveWindow(handle_, x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

int Wnd::showState() const {
  if (!IsWindowVisible(handle_)) return 0;
  if (IsIconic(handle_)) return SW_SHOWMINIMIZED;
  if (IsZoomed(handle_)) return SW_SHOWMAXIMIZED;
  return SW_SHOW;
}

// ---- ScrollBar ----

ScrollBar::ScrollBar(HWND handle, int bar) : handle_(handle), bar_(bar), info_{} {
  info_.cbSize = sizeof info_;
  info_.fMask = SIF_ALL;
}

void ScrollBar::apply() {
  info_.cbSize = sizeof info_;
  info_.fMask = SIF_ALL;
  SetScrollInfo(handle_, bar_, &info_, TRUE);
  SCROLLINFO back{};
  back.cbSize = sizeof back;
  back.fMask = SIF_ALL;
  // The system may adjust the values, for example by clamping the position into the range, so the
  // copy is refreshed from the bar; a failed read keeps the requested values.
  if (GetScrollInfo(handle_, bar_, &back)) info_ = back;
}

void ScrollBar::setRange(int min, int max) {
  info_.nMin = min;
  info_.nMax = max;
  apply();
}

void ScrollBar::setPage(int page) {
  info_.nPage = page < 0 ? 0u : static_cast<UINT>(page);
  apply();
}

void ScrollBar::setPosition(int position) {
  info_.nPos = position;
  apply();
}

void ScrollBar::scrollClient(int pixels) const {
  if (bar_ == SB_VERT) {
    ScrollWindowEx(handle_, 0, pixels, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  } else {
    ScrollWindowEx(handle_, pixels, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  }
}

// ---- WndContext ----

WndContext::WndContext(HWND handle)
    : Wnd(handle), vScroll_(handle, SB_VERT), hScroll_(handle, SB_HORZ), menu_(handle) {
  if (!handle) return;
  if (const WindowDC dc{handle}) readMetrics(dc.get());
}

void WndContext::readMetrics(HDC dc) {
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(dc, &tm)) return;
  metrics_ = tm;
  font_.width = tm.tmAveCharWidth;
  font_.height = tm.tmHeight;
  font_.weight = tm.tmWeight;
}

HFONT WndContext::createFont(const FontInfo& font) {
  return CreateFontA(font.height, font.width, 0, 0, font.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     0, 0, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, font.face.c_str());
}

void WndContext::setFont(const std::string& face, int width, int height, int weight) {
  font_.face = face;
  font_.width = width;
  font_.height = height;
  font_.weight = weight;
  // The font exists only long enough for its metrics to be read; the painter creates its own from
  // font_.
  const ScopedFont font(createFont(font_));
  if (!font) return;
  WindowDC fetched;
  if (!paintDC_) fetched = WindowDC(handle_);
  const HDC dc = paintDC_ ? paintDC_ : fetched.get();
  if (!dc) return;
  // Declared after font, so the selection is undone before the font is deleted.
  const SelectedObject selected(dc, font.get());
  readMetrics(dc);
}

SIZE WndContext::textExtent(const char* text, int length) const {
  SIZE size{-1, 0};
  WindowDC fetched;
  if (!paintDC_) fetched = WindowDC(handle_);
  const HDC dc = paintDC_ ? paintDC_ : fetched.get();
  if (!dc) return size;
  if (!GetTextExtentPoint32A(dc, text, length, &size)) size = SIZE{-1, 0};
  return size;
}

// ---- WndPainter ----

WndPainter::WndPainter(WndContext& ctx) : ctx_(ctx) {
  dc_ = BeginPaint(ctx.handle(), &ps_);
  // Published so that setFont and textExtent use the paint DC during this pass.
  ctx_.paintDC_ = dc_;
  brush_.reset(CreateSolidBrush(ctx_.brushColor.colorRef()));
}

WndPainter::~WndPainter() {
  // The font or pen is deselected and deleted before EndPaint releases the DC.
  putBack();
  brush_.reset();
  EndPaint(ctx_.handle(), &ps_);
  ctx_.paintDC_ = nullptr;
}

void WndPainter::putBack() {
  selection_.reset();
  selected_.reset();
}

void WndPainter::refreshColors() {
  brush_.reset(CreateSolidBrush(ctx_.brushColor.colorRef()));
  if (dc_) {
    SetTextColor(dc_, ctx_.textColor.colorRef());
    SetBkColor(dc_, ctx_.textBackground.colorRef());
  }
}

void WndPainter::switchTo(Mode mode) {
  // When creation has failed, selected_ stays empty, so the next call with the same mode tries
  // again.
  if (mode_ == mode && selected_) return;
  putBack();
  // Colours are reapplied at each mode change, so edits to the context take effect at the next
  // text or line.
  refreshColors();
  mode_ = mode;
  if (!dc_) return;
  if (mode == Mode::Text) {
    selected_.reset(WndContext::createFont(ctx_.font_));
    if (!selected_) return;
    selection_ = SelectedObject(dc_, selected_.get());
    ctx_.readMetrics(dc_);
  } else if (mode == Mode::Line) {
    selected_.reset(CreatePen(ctx_.penStyle, ctx_.penWidth, ctx_.penColor.colorRef()));
    if (!selected_) return;
    selection_ = SelectedObject(dc_, selected_.get());
  }
}

void WndPainter::refreshFont() {
  if (mode_ == Mode::Text) {
    putBack();
    // Resetting the mode defeats the early return in switchTo, so a new font is created from the
    // current FontInfo.
    mode_ = Mode::None;
  }
  switchTo(Mode::Text);
}

void WndPainter::textOut(int x, int y, const char* text, int length) {
  switchTo(Mode::Text);
  if (dc_) TextOutA(dc_, x, y, text, length);
}

void WndPainter::line(int x1, int y1, int x2, int y2) {
  switchTo(Mode::Line);
  if (!dc_) return;
  MoveToEx(dc_, x1, y1, nullptr);
  LineTo(dc_, x2, y2);
}

void WndPainter::fillRect(const RECT& rect) {
  // Uses the brush from construction or from the last refreshColors, and leaves the mode and
  // selection alone.
  if (dc_ && brush_) FillRect(dc_, &rect, brush_.get());
}

}  // namespace rulib::window
