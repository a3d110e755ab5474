/*
 * Implements the completion popup and the comment popup beneath it. create loads the
 * CompletionList, opens the list window and opens the comment window only when the list has
 * comments. Each list paint draws the visible rows from the scroll position, then paints the
 * comment window directly, which places itself under the list and sizes itself to its widest line.
 * The comment window reaches the model through its back reference and the list's window context, a
 * pointer set in OnCreate and cleared in OnDestroy. ListBoxContext owns the options and collation
 * that LISTBOX_SET rebuilds and create receives.
 */
#include "zentrel/windows/ListBoxWnd.h"

#include <algorithm>

#include "zentrel/frame/Trace.h"

namespace zentrel {

using rulib::window::RgbColor;
using rulib::window::Wnd;
using rulib::window::WndContext;
using rulib::window::WndPainter;

ListBoxWnd::ListBoxWnd()
    : BaseWnd("PelbrinListBox", WS_POPUP | WS_BORDER | WS_VSCROLL), list_(&zentrel::trace), comment_(*this) {}

ListBoxWnd::~ListBoxWnd() = default;

int ListBoxWnd::create(HWND owner, int x, int y, const char* listfile, const char* comment, ListBoxOptions& options,
                       const Collator& collator) {
  // Items are loaded before any window exists, so the first paint already sees them; a failed
  // Create below leaves them loaded.
  list_.load(listfile, comment, options, collator);
  list_.resetSelection();
  // Kept so OnPaint can hand activation back to the owner after showing or hiding the list.
  ownerCtx_ = std::make_unique<WndContext>(owner);
  const Wnd parent(owner);
  const HCURSOR cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM));
  if (!Create(owner ? &parent : nullptr, cursor)) return 0;
  const HWND h = handle();
  if (show_) {
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
  }
  // Zero size here; redraw below sets the real size from width_ and rows_.
  MoveWindow(h, x, y, 0, 0, TRUE);
  // The comment window exists only when the list has comments; its creation does not affect the
  // result.
  if (list_.hasComment()) {
    comment_.setCommentFix(options.commentFix);
    comment_.Create(owner ? &parent : nullptr, cursor);
  }
  redraw();
  // Activation is handed back to the owner window.
  if (owner) SetActiveWindow(owner);
  return 1;
}

void ListBoxWnd::destroy() noexcept {
  if (HWND h = handle()) DestroyWindow(h);
}

bool ListBoxWnd::OnCreate(WndContext& ctx) {
  font_ = ctx.fontInfo();
  ctx.textColor = RgbColor::system(COLOR_WINDOWTEXT);
  ctx.textBackground = RgbColor::system(COLOR_WINDOW);
  ctx.brushColor = RgbColor::system(COLOR_WINDOW);
  ctx.penColor = RgbColor::system(COLOR_WINDOWTEXT);
  ctx.penWidth = 1;
  // The dotted pen frames the current row when nothing is selected.
  ctx.penStyle = PS_DOT;
  // Applies the face and size an earlier setFont recorded.
  setFont(face_, size_);
  // The comment window reads the list window's rectangle through this context to place itself
  // underneath.
  comment_.setListContext(&ctx);
  comment_.setShow(show_);
  return true;
}

bool ListBoxWnd::OnDestroy(WndContext&) {
  if (HWND c = comment_.handle()) DestroyWindow(c);
  // Cleared so a later comment paint falls back to its own rectangle instead of a destroyed
  // window's context.
  comment_.setListContext(nullptr);
  return true;
}

const char* ListBoxWnd::text(int n) {
  const std::string* row = list_.row(n);
  if (!row) return nullptr;
  // result_ is reused, so the pointer holds only until the next text or selectedText call.
  result_ = *row;
  return result_.c_str();
}

const char* ListBoxWnd::selectedText() {
  if (!list_.hasSelection()) return nullptr;
  return text(list_.position());
}

void ListBoxWnd::setSelection(int n, bool sel) {
  list_.select(n, sel);
  redraw();
}

int ListBoxWnd::up(int i, bool sel) {
  if (!list_.up(i, sel)) return 0;
  const int next = list_.position();
  if (WndContext* ctx = context()) {
    const int top = ctx->vScroll().position();
    // Scrolls only when the new row leaves rows top..top+rows_-1: with top 3 and 6 rows, row 9
    // scrolls to top 4, making it the last visible row.
    if (next < top) {
      scrollTo(next);
    } else if (next >= top + rows_) {
      scrollTo(next - rows_ + 1);
    }
  }
  invalidateBoth();
  return 1;
}

void ListBoxWnd::setFont(const std::string& face, int size) {
  face_ = face;
  size_ = size;
  if (WndContext* ctx = context()) {
    ctx->setFont(face, 0, size, FW_NORMAL);
    font_ = ctx->fontInfo();
  }
  comment_.setFont(face, size);
}

void ListBoxWnd::setPos(int x, int y) {
  if (HWND h = handle()) MoveWindow(h, x, y, 0, 0, TRUE);
}

void ListBoxWnd::setShow(bool show) noexcept {
  show_ = show;
  comment_.setShow(show);
}

void ListBoxWnd::invalidateBoth() {
  if (HWND h = handle()) InvalidateRect(h, nullptr, TRUE);
  if (HWND c = comment_.handle()) InvalidateRect(c, nullptr, TRUE);
}

void ListBoxWnd::scrollTo(int top) {
  WndContext* ctx = context();
  if (!ctx) return;
  rulib::window::ScrollBar& bar = ctx->vScroll();
  const int old = bar.position();
  bar.setRange(0, std::max(count() - 1, 0));
  bar.setPage(rows_);
  bar.setPosition(top);
  // The position is read back from the bar, so the pixel distance follows the value it took; rows
  // are font height plus 2, so moving from 5 to 3 at 16 pixels scrolls 36 down.
  const int now = bar.position();
  if (now != old) {
    bar.scrollClient((font_.height + 2) * (old - now));
    if (HWND c = comment_.handle()) InvalidateRect(c, nullptr, TRUE);
  }
}

bool ListBoxWnd::redraw() {
  const HWND h = handle();
  if (!h) return false;
  // Centres the current row: position 10 over 6 rows asks for top 7.
  scrollTo(list_.position() - rows_ / 2);
  const HWND active = GetActiveWindow();
  if (show_) {
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    RECT r{};
    GetWindowRect(h, &r);
    // Keeps the left and top edges and sizes the window to width_ by rows of font height plus 2,
    // plus 2.
    MoveWindow(h, r.left, r.top, width_, rows_ * (font_.height + 2) + 2, TRUE);
  } else {
    ShowWindow(h, SW_HIDE);
    UpdateWindow(h);
  }
  // Restores whichever window was active before the show or hide.
  if (active && IsWindow(active)) SetActiveWindow(active);
  invalidateBoth();
  return true;
}

bool ListBoxWnd::OnVScroll(WndContext& ctx, int delta) {
  scrollTo(ctx.vScroll().position() + delta);
  return true;
}

bool ListBoxWnd::OnPaint(WndContext& ctx) {
  {
    WndPainter painter(ctx);
    const HWND h = ctx.handle();
    const bool visible = IsWindowVisible(h) != FALSE;
    // When visibility is out of step with show_, this paint only corrects it and draws nothing.
    if (show_ != visible) {
      // A window that appears now is drawn by the paint that follows.
      ShowWindow(h, show_ ? SW_SHOW : SW_HIDE);
      if (ownerCtx_ && ownerCtx_->handle()) SetActiveWindow(ownerCtx_->handle());
      if (show_) InvalidateRect(h, nullptr, TRUE);
      return true;
    }
    // At least 1, so the row division below never divides by zero.
    const int lineHeight = std::max(font_.height + 2, 1);
    const int top = ctx.vScroll().position();
    RECT client{};
    GetClientRect(h, &client);
    // Drawing starts at the first row the damaged area touches: a damaged top of 40 with 18-pixel
    // rows starts at row 2.
    const int firstRow = std::max(static_cast<int>(painter.damaged().top), 0) / lineHeight;
    const RECT area{0, firstRow * lineHeight, client.right, rows_ * lineHeight + 4};
    painter.fillRect(area);
    const int n = count();
    // Stops at rows_ or at the last item; every pos here is below count, so the row exists.
    for (int r = firstRow; r < rows_ && top + r < n; ++r) {
      const int pos = top + r;
      const std::string& row = *list_.row(pos);
      const int y = r * lineHeight;
      const int length = static_cast<int>(row.size());
      // The selected current row is drawn in highlight colours, which are put back right after so
      // later rows keep the normal ones.
      if (pos == list_.position() && list_.hasSelection()) {
        const RgbColor text = ctx.textColor, back = ctx.textBackground, brush = ctx.brushColor;
        ctx.textColor = RgbColor::system(COLOR_HIGHLIGHTTEXT);
        ctx.textBackground = RgbColor::system(COLOR_HIGHLIGHT);
        ctx.brushColor = RgbColor::system(COLOR_HIGHLIGHT);
        painter.refreshColors();
        painter.fillRect(RECT{0, y, client.right - 1, y + lineHeight});
        painter.textOut(2, y + 2, row.data(), length);
        ctx.textColor = text;
        ctx.textBackground = back;
        ctx.brushColor = brush;
        painter.refreshColors();
      } else if (pos == list_.position()) {
        painter.textOut(2, y + 2, row.data(), length);
        const int right = client.right - 1, bottom = y + lineHeight - 1;
        painter.line(0, y, right, y);
        painter.line(right, y, right, bottom);
        painter.line(right, bottom, 0, bottom);
        painter.line(0, bottom, 0, y);
      } else {
        painter.textOut(2, y + 2, row.data(), length);
      }
    }
  }
  // The comment window is repainted with every list paint, after the painter's block has ended.
  if (WndContext* c = comment_.context()) comment_.paint(*c);
  return true;
}

// ---------------------------------------------------------------- comment window

ListBoxWnd::CommentWnd::CommentWnd(ListBoxWnd& list) : BaseWnd("PelbrinListBoxComment", WS_POPUP | WS_BORDER), list_(list) {}

void ListBoxWnd::CommentWnd::setFont(const std::string& face, int size) {
  face_ = face;
  size_ = size;
  if (WndContext* ctx = context()) {
    ctx->setFont(face, 0, size, FW_NORMAL);
    font_ = ctx->fontInfo();
  }
}

bool ListBoxWnd::CommentWnd::OnCreate(WndContext& ctx) {
  font_ = ctx.fontInfo();
  setFont(face_, size_);
  ctx.textColor = RgbColor::system(COLOR_WINDOWTEXT);
  ctx.textBackground = RgbColor::system(COLOR_WINDOW);
  ctx.brushColor = RgbColor::system(COLOR_WINDOW);
  return true;
}

bool ListBoxWnd::CommentWnd::OnPaint(WndContext& ctx) {
  paint(ctx);
  return true;
}

void ListBoxWnd::CommentWnd::paint(WndContext& ctx) {
  const HWND h = ctx.handle();
  const HWND owner = GetWindow(h, GW_OWNER);
  WndPainter painter(ctx);
  const HWND active = GetActiveWindow();
  RECT client{};
  GetClientRect(h, &client);

  const CompletionList& model = list_.list();
  // With comment_fix set, the fixed comment is shown whatever the row; otherwise the current
  // row's, possibly none.
  const std::string* comment = commentFix_ ? &model.fixedComment() : model.currentComment();
  // Hidden, missing or empty: the window is blanked and, if visible, hidden with activation
  // returned to its owner.
  if (!show_ || !comment || comment->empty()) {
    painter.fillRect(client);
    if (IsWindowVisible(h)) {
      ShowWindow(h, SW_HIDE);
      if (owner) SetActiveWindow(owner);
    }
    return;
  }

  // Segments split at the line-feed commands: n ends the line, B and E switch the weight, any
  // other letter starts the next segment. One pass measures, the other draws.
  const std::string& text = *comment;
  // Lines are 3 pixels taller than the font, as commentWindowHeight reports.
  const int lineHeight = font_.height + 3;
  const std::size_t n = text.size();
  auto setWeight = [&](int weight) {
    // From the requested font: the measured width of a bold font taken back into the normal
    // one would widen the text at every repaint.
    ctx.setFont(face_, 0, size_, weight);
    painter.refreshFont();
  };
  int lines = 0, widest = 0;
  // For example, a, line feed, B, bc, line feed, n, d draws a, then bc in bold, then d on a second
  // line: two lines, the widest being the first.
  auto walk = [&](bool draw) {
    int x = 0, line = 0;
    widest = 0;
    std::size_t start = 0;
    for (;;) {
      const std::size_t found = text.find('\n', start);
      const std::size_t end = found == std::string::npos ? n : found;
      if (end > start) {
        const int length = static_cast<int>(end - start);
        if (draw) painter.textOut(x + 2, lineHeight * line + 1, text.data() + start, length);
        const SIZE extent = ctx.textExtent(text.data() + start, length);
        // A negative measured width falls back to the font's character width times the segment
        // length.
        x += extent.cx >= 0 ? extent.cx : ctx.fontInfo().width * length;
      }
      // A line feed as last character, or the end of the text, ends the walk.
      if (end + 1 >= n) break;
      const char command = text[end + 1];
      if (command == 'n') {
        widest = std::max(widest, x);
        x = 0;
        ++line;
        start = end + 2;
      } else if (command == 'B' || command == 'E') {
        setWeight(command == 'B' ? FW_BOLD : FW_NORMAL);
        start = end + 2;
      } else {
        // After any other letter the letter itself begins the next segment and is drawn.
        start = end + 1;
      }
    }
    widest = std::max(widest, x);
    lines = line + 1;
    // Each pass ends at normal weight, so the drawing pass starts as the measuring one did.
    if (ctx.fontInfo().weight != FW_NORMAL) setWeight(FW_NORMAL);
  };
  painter.refreshFont();
  walk(false);

  // Under the list, as wide as the widest line. A window that must first move or appear is
  // drawn by the paint that follows, at its final place and size.
  RECT target{};
  if (listCtx_) {
    RECT listRect{};
    GetWindowRect(listCtx_->handle(), &listRect);
    // One pixel below the list, widest plus 8 wide: a widest line of 120 over 2 lines at a
    // 16-pixel font gives 128 by 38.
    target = RECT{listRect.left, listRect.bottom + 1, listRect.left + widest + 8, listRect.bottom + 1 + lineHeight * lines};
  } else {
    // Without a list context the window keeps its own place.
    GetWindowRect(h, &target);
  }
  // placed_ remembers the last move, so a window already in place is drawn without moving again.
  if (!IsWindowVisible(h) || !EqualRect(&target, &placed_)) {
    placed_ = target;
    MoveWindow(h, target.left, target.top, target.right - target.left, target.bottom - target.top, FALSE);
    if (!IsWindowVisible(h)) ShowWindow(h, SW_SHOW);
    if (active && IsWindow(active)) SetActiveWindow(active);
    InvalidateRect(h, nullptr, TRUE);
    return;
  }
  painter.fillRect(client);
  walk(true);
  if (active && IsWindow(active)) SetActiveWindow(active);
}

// ---------------------------------------------------------------- family context

ListBoxContext::ListBoxContext() {
  // An empty name matches no option; the call only builds the first collation from the default
  // options.
  rulib::window::setTrace(&zentrel::trace);
  setOption("", false);
}

ListBoxContext::~ListBoxContext() = default;

// Releasing the context destroys the list window, whose OnDestroy destroys the comment window.
void ListBoxContext::release() noexcept { wnd.destroy(); }

void ListBoxContext::setOption(const char* name, bool value) {
  struct Named {
    const char* name;
    bool ListBoxOptions::*field;
  };
  static const Named kOptions[] = {
      {"Show_only_match", &ListBoxOptions::showOnlyMatch}, {"CaseSense", &ListBoxOptions::caseSense},
      {"Sort", &ListBoxOptions::sort},                     {"Uniq", &ListBoxOptions::uniq},
      {"Width", &ListBoxOptions::width},                   {"comment_fix", &ListBoxOptions::commentFix},
  };
  for (const Named& option : kOptions) {
    if (lstrcmpiA(name, option.name) == 0) options.*option.field = value;
  }
  // Case is ignored unless CaseSense is set, width unless Width is set.
  DWORD flags = 0;
  if (!options.caseSense) flags |= NORM_IGNORECASE;
  if (!options.width) flags |= NORM_IGNOREWIDTH;
  collation = Collation(flags);
}

}  // namespace zentrel
