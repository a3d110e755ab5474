// The completion list: a popup list of candidate words next to the caret, driven key by key by
// the macro, with a popup underneath that shows the comment of the selected candidate.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rulib/window/BaseWnd.h"
#include "zentrel/frame/FamilyContext.h"
#include "zentrel/windows/TextWindowText.h"

namespace zentrel {

struct ListBoxOptions {
  bool showOnlyMatch = false;
  bool caseSense = false;
  bool sort = false;
  bool uniq = false;
  bool width = false;
  bool commentFix = false;
};

// CompareStringA of the user's locale with the list's flags.
class Collation {
 public:
  explicit Collation(DWORD flags = NORM_IGNORECASE | NORM_IGNOREWIDTH) : flags_(flags) {}
  DWORD flags() const noexcept { return flags_; }
  bool caseSense() const noexcept { return (flags_ & NORM_IGNORECASE) == 0; }
  // -1 less, 0 equal, +1 greater, -2 when the call fails. A length of -1 means zero-terminated.
  int compare(const char* a, int la, const char* b, int lb) const noexcept {
    return CompareStringA(LOCALE_USER_DEFAULT, flags_, a, la, b, lb) - 2;
  }

 private:
  DWORD flags_;
};

// The flags of the last option change, used by sorting.
DWORD& sortFlags() noexcept;

class ListBoxWnd : public rulib::window::BaseWnd {
 public:
  struct Item {
    std::string text;
    std::string comment;
  };
  // What matching needs of a text without reading it: its length, the length of its leading run
  // of plain characters and the first eight of them folded to lower case.
  struct MatchKey {
    std::uint64_t folded = 0;
    int plain = 0;
    int length = 0;
  };
  static MatchKey keyOf(const char* text, int length) noexcept;

  class CommentWnd : public rulib::window::BaseWnd {
   public:
    explicit CommentWnd(ListBoxWnd& list);
    bool OnCreate(rulib::window::WndContext& ctx) override;
    bool OnPaint(rulib::window::WndContext& ctx) override;
    // Paints into the window outside WM_PAINT too (the list calls it after its own painting).
    void paint(rulib::window::WndContext& ctx);
    void setFont(const std::string& face, int size);
    void setShow(bool show) noexcept { show_ = show; }
    void setCommentFix(bool on) noexcept { commentFix_ = on; }
    void setListContext(rulib::window::WndContext* ctx) noexcept { listCtx_ = ctx; }
    const rulib::window::FontInfo& fontInfo() const noexcept { return font_; }

   private:
    ListBoxWnd& list_;
    rulib::window::WndContext* listCtx_ = nullptr;
    rulib::window::FontInfo font_;
    RECT placed_{};  // where the window was last put
    bool show_ = false;
    bool commentFix_ = false;
    std::string face_;
    int size_ = 0;
  };

  ListBoxWnd();
  ~ListBoxWnd() override;

  bool OnCreate(rulib::window::WndContext& ctx) override;
  bool OnDestroy(rulib::window::WndContext& ctx) override;
  bool OnPaint(rulib::window::WndContext& ctx) override;
  bool OnVScroll(rulib::window::WndContext& ctx, int delta) override;

  // LISTBOX_CREATE: loads the items and opens the windows; 1 when a window was created.
  int create(HWND owner, int x, int y, const char* listfile, const char* comment, ListBoxOptions& options);
  void load(const char* listfile, const char* comment, ListBoxOptions& options);
  // Destroys the list window (and with it the comment window).
  void destroy() noexcept;
  bool exists() const noexcept { return handle() != nullptr; }

  // Text of visible row n, null when out of range.
  const char* text(int n);
  const char* selectedText();
  int selection() const noexcept { return hasSelection_ ? position_ : -1; }
  int count() const noexcept { return static_cast<int>(visible_.size()); }
  int selectFromText(const char* text, const ListBoxOptions& options, const Collation& collation);
  void setSelection(int n, bool sel);
  int up(int i, bool sel);
  std::string commonPrefix(const char* text, const Collation& collation) const;
  void setFont(const std::string& face, int size);
  // Kept within 0..kMaxExtent: no window is larger, and heights stay free of overflow.
  void setSize(int rows, int width) noexcept {
    rows_ = rows < 0 ? 0 : (rows > kMaxExtent ? kMaxExtent : rows);
    width_ = width < 0 ? 0 : (width > kMaxExtent ? kMaxExtent : width);
  }
  static constexpr int kMaxExtent = 65535;
  void setPos(int x, int y);
  void setShow(bool show) noexcept;
  // Refresh; false when no window exists.
  bool redraw();
  int windowHeight() const noexcept { return (font_.height + 2) * rows_ + 2; }
  int commentWindowHeight() const noexcept { return font_.height + 3; }

  const std::vector<Item>& items() const noexcept { return items_; }
  const std::vector<std::size_t>& visibleList() const noexcept { return visible_; }
  int rows() const noexcept { return rows_; }
  bool hasComment() const noexcept { return hasComment_; }
  CommentWnd& commentWnd() noexcept { return comment_; }

  // Whether the text (length L) equals the item's first n bytes for some n in L/2 .. 2L.
  static bool matches(const char* text, int length, const std::string& item, const Collation& collation);
  static bool matches(const char* text, int length, const MatchKey& textKey, const std::string& item,
                      const MatchKey& itemKey, const Collation& collation);
  // Sorts by the locale's order under the flags, byte order among equals.
  static void sortItems(std::vector<Item>& items, DWORD flags);
  // The fast decision for plain characters; off means every match asks CompareStringA.
  static void setPlainShortcut(bool on) noexcept;

 private:
  friend class CommentWnd;
  void scrollTo(int top);
  void invalidateBoth();
  void showAll();
  // The comment to show, or null.
  const std::string* currentComment() const;

  std::vector<Item> items_;
  std::vector<MatchKey> keys_;  // one per item
  std::vector<std::size_t> visible_;
  int position_ = 0;
  bool hasSelection_ = false;
  std::string fixedComment_;
  int rows_ = 6;
  int width_ = 200;
  bool show_ = false;
  bool hasComment_ = false;
  rulib::window::FontInfo font_;
  std::unique_ptr<rulib::window::WndContext> ownerCtx_;
  std::string result_;
  std::string face_;
  int size_ = 0;
  CommentWnd comment_;
};

// The family context of LISTBOX_.
struct ListBoxContext : FamilyContext {
  static constexpr Family family = Family::ListBox;
  ListBoxContext();
  ~ListBoxContext() override;
  void release() noexcept override;
  // Sets a named option (names compared case-insensitively) and recomputes the flags.
  void setOption(const char* name, bool value);

  ListBoxOptions options;
  ListBoxWnd wnd;
  Collation collation;
};

// Unescapes a comment: \n, \B, \E become LF plus the letter; \\ one backslash; a backslash
// before a double-byte character or another character is dropped; one at the end is dropped.
inline std::string unescapeComment(const char* text) { return unescapeCommands(text, false); }

}  // namespace zentrel
