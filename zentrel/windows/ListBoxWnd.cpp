#include "zentrel/windows/ListBoxWnd.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"
#include "zentrel/frame/Trace.h"

namespace zentrel {

using rulib::window::FontInfo;
using rulib::window::RgbColor;
using rulib::window::Wnd;
using rulib::window::WndContext;
using rulib::window::WndPainter;

namespace {

constexpr int kLineBuffer = 4096;
constexpr std::size_t kFieldMax = 4095;

// Plain characters: ASCII letters, digits and the backslash. In the Japanese and English
// locales each of them is one collation element of its own, equal to another plain character
// only when both are the same letter in another case. Two texts whose first k characters are
// plain can therefore be equal only when those characters agree case-insensitively, and a
// plain text equals a plain text of the same length exactly when (ignoring case, when the flags
// say so) the bytes agree.
bool g_plainShortcut = true;

bool isPlain(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\\';
}

unsigned char fold(unsigned char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// -1 until the user's locale was looked at (the windows' thread is the only caller).
int g_localeAllows = -1;

bool localeAllowsShortcut() noexcept {
  if (g_localeAllows < 0) {
    const LANGID lang = PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID()));
    g_localeAllows = (lang == LANG_JAPANESE || lang == LANG_ENGLISH) ? 1 : 0;
  }
  return g_localeAllows != 0;
}

// The cut of a text to at most max bytes, never inside a double-byte character.
std::size_t cutLength(const char* text, std::size_t n, std::size_t max) noexcept {
  if (n <= max) return n;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t next = rulib::mbcs::nextChar(text, n, i);
    if (next > max) break;
    i = next;
  }
  return i;
}

void stripLineFeed(char* buffer, int& n) noexcept {
  if (n > 0 && buffer[n - 1] == '\n') buffer[--n] = '\0';
}

}  // namespace

DWORD& sortFlags() noexcept {
  static DWORD flags = NORM_IGNORECASE | NORM_IGNOREWIDTH;
  return flags;
}

// ---------------------------------------------------------------- matching

void ListBoxWnd::setPlainShortcut(bool on) noexcept { g_plainShortcut = on; }

ListBoxWnd::MatchKey ListBoxWnd::keyOf(const char* text, int length) noexcept {
  MatchKey key;
  key.length = length;
  while (key.plain < length && isPlain(static_cast<unsigned char>(text[key.plain]))) {
    if (key.plain < 8) key.folded |= static_cast<std::uint64_t>(fold(static_cast<unsigned char>(text[key.plain]))) << (8 * key.plain);
    ++key.plain;
  }
  return key;
}

bool ListBoxWnd::matches(const char* text, int length, const std::string& item, const Collation& collation) {
  return matches(text, length, keyOf(text, length), item, keyOf(item.data(), static_cast<int>(item.size())), collation);
}

bool ListBoxWnd::matches(const char* text, int length, const MatchKey& textKey, const std::string& item,
                         const MatchKey& itemKey, const Collation& collation) {
  const int lo = length / 2;
  const int hi = std::min(length * 2, itemKey.length);
  if (lo > hi) return false;
  if (g_plainShortcut && localeAllowsShortcut()) {
    const int k = std::min(textKey.plain, itemKey.plain);
    const int packed = std::min(k, 8);
    const std::uint64_t mask = packed == 8 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (8 * packed)) - 1);
    if ((textKey.folded ^ itemKey.folded) & mask) return false;
    for (int i = 8; i < k; ++i) {
      if (fold(static_cast<unsigned char>(text[i])) != fold(static_cast<unsigned char>(item[static_cast<std::size_t>(i)]))) {
        return false;
      }
    }
    if (textKey.plain == length && itemKey.plain >= length) {
      return !collation.caseSense() || std::memcmp(text, item.data(), static_cast<std::size_t>(length)) == 0;
    }
  }
  for (int n = lo; n <= hi; ++n) {
    if (collation.compare(text, length, item.data(), n) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------- list window

void ListBoxWnd::sortItems(std::vector<Item>& items, DWORD flags) {
  // Texts the collation calls equal are ordered by their bytes, so that byte-equal texts end up
  // next to each other for Uniq. The locale's sort keys order as CompareStringA does and are
  // compared with memcmp; the comparison itself is the fallback when a key cannot be made.
  std::vector<std::string> keys(items.size());
  bool keyed = true;
  for (std::size_t i = 0; i < items.size() && keyed; ++i) {
    const std::string& text = items[i].text;
    const int length = text.empty() ? -1 : static_cast<int>(text.size());
    const int need = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags, text.c_str(), length, nullptr, 0);
    if (need <= 0) {
      keyed = false;
      break;
    }
    keys[i].resize(static_cast<std::size_t>(need));
    if (LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags, text.c_str(), length, keys[i].data(), need) != need) {
      keyed = false;
    }
  }
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (keyed) {
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const int r = keys[a].compare(keys[b]);
      if (r != 0) return r < 0;
      return items[a].text < items[b].text;
    });
  } else {
    const Collation sorting(flags);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const std::string& x = items[a].text;
      const std::string& y = items[b].text;
      const int r = sorting.compare(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()));
      if (r == -1) return true;
      if (r == 1) return false;
      return x < y;
    });
  }
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items.swap(sorted);
}

ListBoxWnd::ListBoxWnd() : BaseWnd("PelbrinListBox", WS_POPUP | WS_BORDER | WS_VSCROLL), comment_(*this) {}

ListBoxWnd::~ListBoxWnd() = default;

void ListBoxWnd::showAll() {
  visible_.resize(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) visible_[i] = i;
}

void ListBoxWnd::load(const char* listfile, const char* comment, ListBoxOptions& options) {
  items_.clear();
  visible_.clear();
  position_ = 0;
  fixedComment_.clear();

  rulib::TextFile list;
  if (list.open(listfile)) {
    rulib::TextFile comments;
    const bool haveComments = !options.commentFix && comment && comments.open(comment);
    hasComment_ = haveComments;
    std::vector<char> line(kLineBuffer), commentLine(kLineBuffer);
    for (;;) {
      int n = list.readLine(line.data(), kLineBuffer);
      if (n <= 0) break;
      stripLineFeed(line.data(), n);
      std::string itemComment;
      if (haveComments) {
        int m = comments.readLine(commentLine.data(), kLineBuffer);
        if (m > 0) {
          stripLineFeed(commentLine.data(), m);
          itemComment = unescapeComment(commentLine.data());
        }
      }
      if (n == 0) continue;
      items_.push_back(Item{std::string(line.data(), static_cast<std::size_t>(n)), std::move(itemComment)});
    }
  } else {
    hasComment_ = !options.commentFix && comment && *comment;
    const char* l = listfile;
    if (*l == ',') ++l;
    const char* c = hasComment_ ? comment : nullptr;
    if (c && *c == ',') ++c;
    while (const char* comma = std::strchr(l, ',')) {
      const std::size_t length = static_cast<std::size_t>(comma - l);
      std::string itemComment;
      if (c && *c) {
        const char* end = std::strchr(c, ',');
        if (end) {
          itemComment = unescapeComment(std::string(c, end).c_str());
          c = end + 1;
        } else {
          itemComment = unescapeComment(c);
          c += std::strlen(c);
        }
      }
      items_.push_back(Item{std::string(l, cutLength(l, length, kFieldMax)), std::move(itemComment)});
      l = comma + 1;
    }
    if (*l) {
      const std::size_t length = std::strlen(l);
      items_.push_back(Item{std::string(l, cutLength(l, length, kFieldMax)), c ? unescapeComment(c) : std::string()});
    }
  }

  if (options.uniq) options.sort = true;
  if (options.sort) {
    sortItems(items_, sortFlags());
    if (options.uniq) {
      items_.erase(std::unique(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.text == b.text; }),
                   items_.end());
    }
  }
  keys_.resize(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    keys_[i] = keyOf(items_[i].text.data(), static_cast<int>(items_[i].text.size()));
  }
  showAll();

  if (options.commentFix && comment && *comment) {
    fixedComment_ = unescapeComment(comment);
    hasComment_ = true;
  }
}

int ListBoxWnd::create(HWND owner, int x, int y, const char* listfile, const char* comment, ListBoxOptions& options) {
  load(listfile, comment, options);
  position_ = 0;
  hasSelection_ = false;
  ownerCtx_ = std::make_unique<WndContext>(owner);
  const Wnd parent(owner);
  const HCURSOR cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM));
  if (!Create(owner ? &parent : nullptr, cursor)) return 0;
  const HWND h = handle();
  if (show_) {
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
  }
  MoveWindow(h, x, y, 0, 0, TRUE);
  if (hasComment_) {
    comment_.setCommentFix(options.commentFix);
    comment_.Create(owner ? &parent : nullptr, cursor);
  }
  redraw();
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
  ctx.penStyle = PS_DOT;
  setFont(face_, size_);
  comment_.setListContext(&ctx);
  comment_.setShow(show_);
  return true;
}

bool ListBoxWnd::OnDestroy(WndContext&) {
  if (HWND c = comment_.handle()) DestroyWindow(c);
  comment_.setListContext(nullptr);
  return true;
}

const char* ListBoxWnd::text(int n) {
  if (n < 0 || n >= count()) return nullptr;
  result_ = items_[visible_[static_cast<std::size_t>(n)]].text;
  return result_.c_str();
}

const char* ListBoxWnd::selectedText() {
  if (!hasSelection_) return nullptr;
  return text(position_);
}

const std::string* ListBoxWnd::currentComment() const {
  if (!hasSelection_ || position_ < 0 || position_ >= count()) return nullptr;
  const std::string& c = items_[visible_[static_cast<std::size_t>(position_)]].comment;
  return c.empty() ? nullptr : &c;
}

int ListBoxWnd::selectFromText(const char* text, const ListBoxOptions& options, const Collation& collation) {
  const int length = static_cast<int>(std::strlen(text));
  auto compareRow = [&](int pos) {
    const std::string& row = items_[visible_[static_cast<std::size_t>(pos)]].text;
    return collation.compare(row.data(), static_cast<int>(row.size()), text, length);
  };

  if (options.showOnlyMatch) {
    visible_.clear();
    if (length > 0) {
      const MatchKey textKey = keyOf(text, length);
      for (std::size_t i = 0; i < items_.size(); ++i) {
        const MatchKey& key = keys_[i];
        if (key.length == 0 || matches(text, length, textKey, items_[i].text, key, collation)) visible_.push_back(i);
      }
    }
    if (visible_.empty()) showAll();
    const int n = count();
    for (int pos = 0; pos < n; ++pos) {
      if (compareRow(pos) >= 0) return pos;
    }
    return n;
  }

  trace("GetSelect");
  int pos = 0;
  bool forward = true;
  trace("GetCount");
  const int n = count();
  trace("lstrlen");
  if (hasSelection_ && position_ >= 0 && position_ < n) {
    pos = position_;
    trace("comparestr");
    const int r = compareRow(pos);
    if (r == 0) return pos;
    forward = r < 0;
  }
  if (forward) {
    while (pos < n && compareRow(pos) < 0) {
      ++pos;
      trace("comparestr: i = %d", pos);
    }
    trace("comparestr: last");
    return pos;
  }
  while (pos >= 0 && compareRow(pos) > 0) {
    --pos;
    trace("comparestr: i = %d", pos);
  }
  trace("comparestr: last");
  if (pos < 0) return 0;
  return compareRow(pos) == 0 ? pos : pos + 1;
}

void ListBoxWnd::setSelection(int n, bool sel) {
  if (n >= 0 && n < count()) {
    position_ = n;
    hasSelection_ = sel;
  }
  redraw();
}

int ListBoxWnd::up(int i, bool sel) {
  if (visible_.empty()) return 0;
  long long wanted = static_cast<long long>(position_) - i;
  wanted = std::max(0LL, std::min(wanted, static_cast<long long>(count()) - 1));
  const int next = static_cast<int>(wanted);
  if (next == position_ && hasSelection_ == sel) return 0;
  position_ = next;
  hasSelection_ = sel;
  if (WndContext* ctx = context()) {
    const int top = ctx->vScroll().position();
    if (next < top) {
      scrollTo(next);
    } else if (next >= top + rows_) {
      scrollTo(next - rows_ + 1);
    }
  }
  invalidateBoth();
  return 1;
}

std::string ListBoxWnd::commonPrefix(const char* text, const Collation& collation) const {
  const int length = static_cast<int>(std::strlen(text));
  const MatchKey textKey = keyOf(text, length);
  std::string result;
  // The character ends of the result and the match keys of its prefixes up to them.
  std::vector<std::pair<std::size_t, MatchKey>> prefixes;
  auto cut = [&](std::size_t size) {
    result.resize(size);
    while (!prefixes.empty() && prefixes.back().first > size) prefixes.pop_back();
  };
  bool first = true;
  for (std::size_t index : visible_) {
    const std::string& item = items_[index].text;
    const MatchKey& itemKey = keys_[index];
    if (!matches(text, length, textKey, item, itemKey, collation)) continue;
    if (first) {
      result = item;
      first = false;
      for (std::size_t at = 0; at < result.size();) {
        at = rulib::mbcs::nextChar(result.data(), result.size(), at);
        prefixes.emplace_back(at, keyOf(result.data(), static_cast<int>(at)));
      }
      continue;
    }
    // Grows by whole characters: a lone lead byte never matches anything.
    std::size_t kept = 0;
    for (const auto& [end, key] : prefixes) {
      if (!matches(result.data(), static_cast<int>(end), key, item, itemKey, collation)) break;
      kept = end;
    }
    if (kept < result.size()) cut(kept);
    if (result.empty()) break;  // nothing can grow it again
  }
  return result;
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
  const int now = bar.position();
  if (now != old) {
    bar.scrollClient((font_.height + 2) * (old - now));
    if (HWND c = comment_.handle()) InvalidateRect(c, nullptr, TRUE);
  }
}

bool ListBoxWnd::redraw() {
  const HWND h = handle();
  if (!h) return false;
  scrollTo(position_ - rows_ / 2);
  const HWND active = GetActiveWindow();
  if (show_) {
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    RECT r{};
    GetWindowRect(h, &r);
    MoveWindow(h, r.left, r.top, width_, rows_ * (font_.height + 2) + 2, TRUE);
  } else {
    ShowWindow(h, SW_HIDE);
    UpdateWindow(h);
  }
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
    if (show_ != visible) {
      // A window that appears now is drawn by the paint that follows.
      ShowWindow(h, show_ ? SW_SHOW : SW_HIDE);
      if (ownerCtx_ && ownerCtx_->handle()) SetActiveWindow(ownerCtx_->handle());
      if (show_) InvalidateRect(h, nullptr, TRUE);
      return true;
    }
    const int lineHeight = std::max(font_.height + 2, 1);
    const int top = ctx.vScroll().position();
    RECT client{};
    GetClientRect(h, &client);
    const int firstRow = std::max(static_cast<int>(painter.damaged().top), 0) / lineHeight;
    const RECT area{0, firstRow * lineHeight, client.right, rows_ * lineHeight + 4};
    painter.fillRect(area);
    const int n = count();
    for (int r = firstRow; r < rows_ && top + r < n; ++r) {
      const int pos = top + r;
      const std::string& row = items_[visible_[static_cast<std::size_t>(pos)]].text;
      const int y = r * lineHeight;
      const int length = static_cast<int>(row.size());
      if (pos == position_ && hasSelection_) {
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
      } else if (pos == position_) {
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

  const std::string* comment = commentFix_ ? &list_.fixedComment_ : list_.currentComment();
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
  const int lineHeight = font_.height + 3;
  const std::size_t n = text.size();
  auto setWeight = [&](int weight) {
    // From the requested font: the measured width of a bold font taken back into the normal
    // one would widen the text at every repaint.
    ctx.setFont(face_, 0, size_, weight);
    painter.refreshFont();
  };
  int lines = 0, widest = 0;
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
        x += extent.cx >= 0 ? extent.cx : ctx.fontInfo().width * length;
      }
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
        start = end + 1;
      }
    }
    widest = std::max(widest, x);
    lines = line + 1;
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
    target = RECT{listRect.left, listRect.bottom + 1, listRect.left + widest + 8, listRect.bottom + 1 + lineHeight * lines};
  } else {
    GetWindowRect(h, &target);
  }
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
  rulib::window::setTrace(&zentrel::trace);
  setOption("", false);
}

ListBoxContext::~ListBoxContext() = default;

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
  DWORD flags = 0;
  if (!options.caseSense) flags |= NORM_IGNORECASE;
  if (!options.width) flags |= NORM_IGNOREWIDTH;
  collation = Collation(flags);
  sortFlags() = flags;
}

}  // namespace zentrel
