// The completion list's windows: a popup list of candidate words next to the caret, driven key by
// key by the macro, with a popup underneath that shows the comment of the selected candidate.
// They paint a CompletionList, which holds the items and decides what the keys do.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "rulib/window/BaseWnd.h"
#include "zentrel/frame/FamilyContext.h"
#include "zentrel/windows/Collation.h"
#include "zentrel/windows/CompletionList.h"

namespace zentrel {

class ListBoxWnd : public rulib::window::BaseWnd {
 public:
  using Item = CompletionList::Item;
  // The list's text rules (see CompletionList).
  static bool matches(const char* text, int length, const std::string& item, const Collator& collator) {
    return CompletionList::matches(text, length, item, collator);
  }
  static void sortItems(std::vector<Item>& items, DWORD flags) { CompletionList::sortItems(items, Collation(flags)); }
  static void setPlainShortcut(bool on) noexcept { CompletionList::setPlainShortcut(on); }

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
  int create(HWND owner, int x, int y, const char* listfile, const char* comment, ListBoxOptions& options,
             const Collator& collator);
  // Destroys the list window (and with it the comment window).
  void destroy() noexcept;
  bool exists() const noexcept { return handle() != nullptr; }

  CompletionList& list() noexcept { return list_; }
  const CompletionList& list() const noexcept { return list_; }
  // Text of visible row n in the window's result string, null when out of range.
  const char* text(int n);
  const char* selectedText();
  // Selects row n when it exists, then refreshes.
  void setSelection(int n, bool sel);
  // Moves the selection and scrolls it into view; 1 when it changed.
  int up(int i, bool sel);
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

  int rows() const noexcept { return rows_; }
  CommentWnd& commentWnd() noexcept { return comment_; }

 private:
  friend class CommentWnd;
  void scrollTo(int top);
  void invalidateBoth();
  int count() const noexcept { return list_.count(); }

  CompletionList list_;
  int rows_ = 6;
  int width_ = 200;
  bool show_ = false;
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

}  // namespace zentrel
