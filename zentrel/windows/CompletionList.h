// What the completion list holds and decides, window-free: the candidate items with their
// comments, the rows the macro sees, the selection, and the text rules (matching typed text,
// the common prefix, sorting). ListBoxWnd paints it; texts are compared through a Collator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// How the list compares texts: a locale's comparison under fixed flags.
class Collator {
 public:
  virtual ~Collator() = default;
  // -1 less, 0 equal, +1 greater, -2 when the comparison fails. A length of -1 means
  // zero-terminated.
  virtual int compare(const char* a, int la, const char* b, int lb) const noexcept = 0;
  // Whether upper and lower case differ.
  virtual bool caseSense() const noexcept = 0;
  // Whether ASCII letters, digits and the backslash are each one collation element of their own,
  // equal to another of them only when both are the same letter in another case.
  virtual bool plainCharactersStandAlone() const noexcept = 0;
  // Appends the sort key of a text (length bytes) to keys: keys compared as unsigned bytes order
  // as compare() does, though texts it tells apart may share a key (sorting then asks it).
  // False, keys unchanged, when no key can be made.
  virtual bool appendSortKey(const char* text, int length, std::string& keys) const = 0;
};

class CompletionList {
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
  // printf-like writer of the search's trace lines.
  using TraceFn = void (*)(const char* format, ...) noexcept;

  explicit CompletionList(TraceFn trace = nullptr) noexcept : trace_(trace) {}

  // Loads the items from a list file (and a comment file beside it) or, when listfile does not
  // open, from the comma-separated texts themselves; sorts and removes duplicates as the options
  // say (Uniq switches Sort on for good). Every item becomes visible; the selection moves to 0.
  void load(const char* listfile, const char* comment, ListBoxOptions& options, const Collator& collator);

  const std::vector<Item>& items() const noexcept { return items_; }
  // Item indices of the rows, ascending.
  const std::vector<std::size_t>& visible() const noexcept { return visible_; }
  int count() const noexcept { return static_cast<int>(visible_.size()); }
  // Text of row n, null when out of range.
  const std::string* row(int n) const noexcept;
  // Text of the selected row, null without a selection.
  const std::string* selectedRow() const noexcept { return hasSelection_ ? row(position_) : nullptr; }
  int position() const noexcept { return position_; }
  bool hasSelection() const noexcept { return hasSelection_; }
  // The position, or -1 without a selection.
  int selection() const noexcept { return hasSelection_ ? position_ : -1; }
  bool hasComment() const noexcept { return hasComment_; }
  const std::string& fixedComment() const noexcept { return fixedComment_; }
  // The selected row's comment, null when there is none or it is empty.
  const std::string* currentComment() const noexcept;

  // Back to position 0 without a selection.
  void resetSelection() noexcept {
    position_ = 0;
    hasSelection_ = false;
  }
  // Selects row n (highlighted when sel); false, nothing changed, when n is out of range.
  bool select(int n, bool sel) noexcept;
  // Moves the selection up by i rows (down when negative), clamped to the rows; false when
  // neither the position nor the highlight changed.
  bool up(int i, bool sel) noexcept;

  // The position the typed text belongs at; with Show_only_match it first narrows the rows to
  // the items that match the text (all of them when none does). The selection is not changed.
  int selectFromText(const char* text, const ListBoxOptions& options, const Collator& collator);
  // The longest text that every matching row begins with, grown from the first matching row.
  std::string commonPrefix(const char* text, const Collator& collator) const;

  static MatchKey keyOf(const char* text, int length) noexcept;
  // Whether the text (length L) equals the item's first n bytes for some n in L/2 .. 2L.
  static bool matches(const char* text, int length, const std::string& item, const Collator& collator);
  static bool matches(const char* text, int length, const MatchKey& textKey, const std::string& item,
                      const MatchKey& itemKey, const Collator& collator);
  // Sorts by the collator's order, byte order among equals.
  static void sortItems(std::vector<Item>& items, const Collator& collator);
  // The fast decision for plain characters; off means every match asks the collator.
  static void setPlainShortcut(bool on) noexcept;

 private:
  void showAll();
  template <class... Args>
  void trace(const char* format, Args... args) const noexcept {
    if (trace_) trace_(format, args...);
  }

  std::vector<Item> items_;
  std::vector<MatchKey> keys_;  // one per item
  std::vector<std::size_t> visible_;
  int position_ = 0;
  bool hasSelection_ = false;
  bool hasComment_ = false;
  std::string fixedComment_;
  TraceFn trace_;
};

// Unescapes a comment: \n, \B, \E become LF plus the letter; \\ one backslash; a backslash
// before a double-byte character or another character is dropped; one at the end is dropped.
inline std::string unescapeComment(const char* text) { return unescapeCommands(text, false); }

}  // namespace zentrel
