/*
 * Builds a completion list from a list file, read one item per line with an optional comment file
 * read line by line beside it, or else from a comma-separated string, then optionally sorts and
 * de-duplicates it with a collator. load fills items_, keys_ (one match key per item) and
 * visible_, the indexes of the rows on show, and must run before the other methods, which all read
 * those vectors. selectFromText either rebuilds visible_ from the items that match typed text or
 * searches it from the current position; row, currentComment, select and up read or move that
 * position. matches accepts an item when some prefix of it, between half and twice the typed
 * length, compares equal under the collator, with a cheap early reject on plain ASCII characters.
 * commonPrefix shortens the first matching row to what every other matching row still matches.
 */
#include "zentrel/windows/CompletionList.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "rulib/text/Ascii.h"
#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"

namespace zentrel {

namespace {

constexpr int kLineBuffer = 4096;
// Fields of a comma-separated list are cut to this many bytes at a character boundary; lines of
// the list file are bounded by the read buffer instead.
constexpr std::size_t kFieldMax = 4095;

// Plain characters: ASCII letters, digits and the backslash. Where the collator says they stand
// alone, two texts whose first k characters are plain can be equal only when those characters
// agree case-insensitively, and a plain text equals a plain text of the same length exactly when
// (ignoring case, unless the collator tells case apart) the bytes agree.
bool g_plainShortcut = true;

bool isPlain(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\\';
}

// The cut of a text to at most max bytes, never inside a double-byte character.
std::size_t cutLength(const char* text, std::size_t n, std::size_t max) noexcept {
  // The text is walked by whole characters until the next step would pass max. Example: bytes
  // "abc" then a two-byte character with max 4 gives 3, because the double-byte character would
  // end at 5.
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
  // Only a single trailing line feed is removed, and n is kept equal to the new length.
  if (n > 0 && buffer[n - 1] == '\n') buffer[--n] = '\0';
}

// The collator takes int lengths, so sizes are narrowed here.
int sizeOf(const std::string& text) noexcept { return static_cast<int>(text.size()); }

// Less under the collator, byte order among the texts it calls equal (or cannot compare).
bool collatedLess(const std::string& x, const std::string& y, const Collator& collator) noexcept {
  // Any result other than -1 or 1 falls through to byte order, so the sort still gets a strict
  // order when the collator calls texts equal or cannot compare them.
  const int r = collator.compare(x.data(), sizeOf(x), y.data(), sizeOf(y));
  if (r == -1) return true;
  if (r == 1) return false;
  return x < y;
}

// One item's sort key in the shared buffer, with its first sixteen bytes packed big-endian
// (zeros past its end) so that most comparisons take integer comparisons alone.
struct KeyedItem {
  // The first and second eight bytes of the key, so comparing them as integers agrees with
  // comparing those bytes.
  std::uint64_t head[2];
  std::size_t offset;
  std::size_t length;
  std::size_t index;
};

std::uint64_t packed(const unsigned char* key, std::size_t length, std::size_t from) noexcept {
  std::uint64_t word = 0;
  // Bytes are shifted in from the most significant end. Example: key "AB" of length 2 with from 0
  // gives 0x4142000000000000. A key that is a prefix of another can tie here, which the full byte
  // comparison in the sort then settles.
  for (std::size_t i = from; i < from + 8; ++i) word = (word << 8) | (i < length ? key[i] : 0u);
  return word;
}

}  // namespace

// ---------------------------------------------------------------- matching

void CompletionList::setPlainShortcut(bool on) noexcept { g_plainShortcut = on; }

CompletionList::MatchKey CompletionList::keyOf(const char* text, int length) noexcept {
  MatchKey key;
  key.length = length;
  // Counts the leading plain characters and packs the first eight of them, lower-cased, into
  // folded with character i at bits 8i. Example: "Ab1-" gives plain 3 and folded 'a' | 'b' << 8 |
  // '1' << 16.
  while (key.plain < length && isPlain(static_cast<unsigned char>(text[key.plain]))) {
    if (key.plain < 8) {
      const unsigned char folded = rulib::ascii::toLower(static_cast<unsigned char>(text[key.plain]));
      key.folded |= static_cast<std::uint64_t>(folded) << (8 * key.plain);
    }
    ++key.plain;
  }
  return key;
}

bool CompletionList::matches(const char* text, int length, const std::string& item, const Collator& collator) {
  return matches(text, length, keyOf(text, length), item, keyOf(item.data(), sizeOf(item)), collator);
}

bool CompletionList::matches(const char* text, int length, const MatchKey& textKey, const std::string& item,
                             const MatchKey& itemKey, const Collator& collator) {
  // These are the item prefix lengths that are tried. Example: length 5 gives 2 to min(10, item
  // length), so an item of one byte is rejected at once. Empty text tries only the empty prefix.
  const int lo = length / 2;
  const int hi = std::min(length * 2, itemKey.length);
  if (lo > hi) return false;
  if (g_plainShortcut && collator.plainCharactersStandAlone()) {
    const int k = std::min(textKey.plain, itemKey.plain);
    const int packed = std::min(k, 8);
    // Keeps the low bytes of folded that hold the first min(k, 8) plain characters. Example: k = 3
    // gives 0xFFFFFF.
    const std::uint64_t mask = packed == 8 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (8 * packed)) - 1);
    if ((textKey.folded ^ itemKey.folded) & mask) return false;
    // Plain characters past the eighth are not packed, so they are compared here byte by byte,
    // ignoring case.
    for (int i = 8; i < k; ++i) {
      const unsigned char a = static_cast<unsigned char>(text[i]);
      const unsigned char b = static_cast<unsigned char>(item[static_cast<std::size_t>(i)]);
      if (rulib::ascii::toLower(a) != rulib::ascii::toLower(b)) {
        return false;
      }
    }
    // When the whole text is plain and the item has at least as many plain characters, the loops
    // above already proved the two agree ignoring case over length bytes. Exact bytes decide only
    // when the collator tells case apart, and no collator call is made.
    if (textKey.plain == length && itemKey.plain >= length) {
      return !collator.caseSense() || std::memcmp(text, item.data(), static_cast<std::size_t>(length)) == 0;
    }
  }
  // Each prefix length from lo to hi is tried in turn, and the first equal comparison accepts the
  // item.
  for (int n = lo; n <= hi; ++n) {
    if (collator.compare(text, length, item.data(), n) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------- sorting

void CompletionList::sortItems(std::vector<Item>& items, const Collator& collator) {
  // Sort keys are made once per item and compared as bytes. Equal keys are settled by the
  // collator itself (a key may tell fewer texts apart than the comparison does), then by the
  // bytes, so that byte-equal texts end up next to each other for Uniq. Without keys every
  // comparison asks the collator.
  std::vector<std::size_t> order(items.size());
  // One shared buffer holds every sort key, and each item records its offset and length in it.
  std::string keys;
  std::vector<KeyedItem> keyed;
  keyed.reserve(items.size());
  std::size_t textBytes = 0;
  for (const Item& item : items) textBytes += item.text.size();
  keys.reserve(2 * textBytes + 8 * items.size());  // what keys of ASCII texts take
  bool haveKeys = true;
  // The first item whose key cannot be made stops key building, and every item is then sorted by
  // direct collator comparisons.
  for (std::size_t i = 0; i < items.size() && haveKeys; ++i) {
    const std::size_t offset = keys.size();
    haveKeys = collator.appendSortKey(items[i].text.data(), sizeOf(items[i].text), keys);
    if (haveKeys) keyed.push_back(KeyedItem{{0, 0}, offset, keys.size() - offset, i});
  }
  if (haveKeys) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(keys.data());
    for (KeyedItem& k : keyed) {
      k.head[0] = packed(bytes + k.offset, k.length, 0);
      k.head[1] = packed(bytes + k.offset, k.length, 8);
    }
    // Order is decided by the packed heads, then by the full key bytes, then by the collator and
    // bytes. The x != y test makes byte-equal texts not less than each other without asking the
    // collator.
    std::sort(keyed.begin(), keyed.end(), [&](const KeyedItem& a, const KeyedItem& b) {
      if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
      if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
      const int r = std::string_view(keys.data() + a.offset, a.length).compare(std::string_view(keys.data() + b.offset, b.length));
      if (r != 0) return r < 0;
      const std::string& x = items[a.index].text;
      const std::string& y = items[b.index].text;
      return x != y && collatedLess(x, y, collator);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].index;
  } else {
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return collatedLess(items[a].text, items[b].text, collator); });
  }
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  // Items are moved into the new order, and the swap drops the moved-from originals.
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items.swap(sorted);
}

// ---------------------------------------------------------------- loading

void CompletionList::showAll() {
  // Every item becomes visible, in list order.
  visible_.resize(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) visible_[i] = i;
}

void CompletionList::load(const char* listfile, const char* comment, ListBoxOptions& options, const Collator& collator) {
  // Earlier contents, the position and the fixed comment are dropped before loading.
  items_.clear();
  visible_.clear();
  position_ = 0;
  fixedComment_.clear();

  rulib::TextFile list;
  if (list.open(listfile)) {
    rulib::TextFile comments;
    // A comment file is used only without commentFix, with a non-null name, and only when it
    // opens.
    const bool haveComments = !options.commentFix && comment && comments.open(comment);
    hasComment_ = haveComments;
    std::vector<char> line(kLineBuffer), commentLine(kLineBuffer);
    for (;;) {
      // A read of zero or fewer bytes ends the list.
      int n = list.readLine(line.data(), kLineBuffer);
      if (n <= 0) break;
      stripLineFeed(line.data(), n);
      std::string itemComment;
      // One comment line is read for each list line, before empty list lines are skipped below, so
      // the two files stay aligned line by line.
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
    // When the list file does not open, listfile itself is read as comma-separated items and
    // comment as comma-separated comments in the same order.
    hasComment_ = !options.commentFix && comment && *comment;
    const char* l = listfile;
    if (*l == ',') ++l;
    const char* c = hasComment_ ? comment : nullptr;
    if (c && *c == ',') ++c;
    // Each comma ends an item, so "a,,b" yields "a", an empty item and "b", while "a,b," yields
    // only "a" and "b". Once the comments run out, the remaining items get empty comments.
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
    // The text after the last comma is the final item, and whatever comment text is left goes with
    // it.
    if (*l) {
      const std::size_t length = std::strlen(l);
      items_.push_back(Item{std::string(l, cutLength(l, length, kFieldMax)), c ? unescapeComment(c) : std::string()});
    }
  }

  // std::unique removes only neighbouring duplicates, so de-duplicating needs the sort, which puts
  // byte-equal texts next to each other.
  if (options.uniq) options.sort = true;
  if (options.sort) {
    sortItems(items_, collator);
    if (options.uniq) {
      items_.erase(std::unique(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.text == b.text; }),
                   items_.end());
    }
  }
  keys_.resize(items_.size());
  // Match keys are built after sorting and de-duplication, so keys_ lines up with items_ index by
  // index.
  for (std::size_t i = 0; i < items_.size(); ++i) keys_[i] = keyOf(items_[i].text.data(), sizeOf(items_[i].text));
  showAll();

  // With commentFix the per-item comments were not read, and this one unescaped comment is stored
  // instead.
  if (options.commentFix && comment && *comment) {
    fixedComment_ = unescapeComment(comment);
    hasComment_ = true;
  }
}

// ---------------------------------------------------------------- rows and selection

const std::string* CompletionList::row(int n) const noexcept {
  // n counts visible rows and is mapped through visible_ to an item.
  if (n < 0 || n >= count()) return nullptr;
  return &items_[visible_[static_cast<std::size_t>(n)]].text;
}

const std::string* CompletionList::currentComment() const noexcept {
  // Gives null when there is no selection, when the position is out of range, or when the comment
  // is empty.
  if (!hasSelection_ || position_ < 0 || position_ >= count()) return nullptr;
  const std::string& c = items_[visible_[static_cast<std::size_t>(position_)]].comment;
  return c.empty() ? nullptr : &c;
}

// An index out of range leaves the position and the selection flag as they were.
bool CompletionList::select(int n, bool sel) noexcept {
  if (n < 0 || n >= count()) return false;
  position_ = n;
  hasSelection_ = sel;
  return true;
}

bool CompletionList::up(int i, bool sel) noexcept {
  if (visible_.empty()) return false;
  // A positive i moves up and a negative i moves down. The long long keeps position_ - i from
  // overflowing before the result is clamped to the rows. Example: position 2 and i 5 give -3,
  // clamped to 0. The result is false when neither the position nor the flag changes.
  long long wanted = static_cast<long long>(position_) - i;
  wanted = std::max(0LL, std::min(wanted, static_cast<long long>(count()) - 1));
  const int next = static_cast<int>(wanted);
  if (next == position_ && hasSelection_ == sel) return false;
  position_ = next;
  hasSelection_ = sel;
  return true;
}

int CompletionList::selectFromText(const char* text, const ListBoxOptions& options, const Collator& collator) {
  const int length = static_cast<int>(std::strlen(text));
  // Compares the row at a visible position with the typed text under the collator.
  auto compareRow = [&](int pos) {
    const std::string& row = items_[visible_[static_cast<std::size_t>(pos)]].text;
    return collator.compare(row.data(), sizeOf(row), text, length);
  };

  // Rebuilds visible_ from the items that match the text. Items with empty text always stay, and
  // empty text matches nothing here.
  if (options.showOnlyMatch) {
    visible_.clear();
    if (length > 0) {
      const MatchKey textKey = keyOf(text, length);
      for (std::size_t i = 0; i < items_.size(); ++i) {
        const MatchKey& key = keys_[i];
        if (key.length == 0 || matches(text, length, textKey, items_[i].text, key, collator)) visible_.push_back(i);
      }
    }
    // When nothing matches, the whole list is shown again.
    if (visible_.empty()) showAll();
    const int n = count();
    // The result is the first row not less than the text, or the row count when every row is less.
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
  // A valid selection is the starting point, and the sign of its comparison sets the direction of
  // the search; without a selection the search runs forward from row 0.
  if (hasSelection_ && position_ >= 0 && position_ < n) {
    pos = position_;
    trace("comparestr");
    const int r = compareRow(pos);
    if (r == 0) return pos;
    forward = r < 0;
  }
  if (forward) {
    // Moving forward stops at the first row that is not less than the text.
    while (pos < n && compareRow(pos) < 0) {
      ++pos;
      trace("comparestr: i = %d", pos);
    }
    trace("comparestr: last");
    return pos;
  }
  // Moving backward passes the rows greater than the text. Example: rows "a", "c", "e" with "e"
  // selected and text "b" stop at "a", and the result is 1, the row after it.
  while (pos >= 0 && compareRow(pos) > 0) {
    --pos;
    trace("comparestr: i = %d", pos);
  }
  trace("comparestr: last");
  // When every row is greater than the text, the first row is the answer.
  if (pos < 0) return 0;
  return compareRow(pos) == 0 ? pos : pos + 1;
}

// The first matching visible row is the starting candidate; each later match cuts it to its
// longest prefix that still matches that row. The result is empty when no row matches.
std::string CompletionList::commonPrefix(const char* text, const Collator& collator) const {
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
    if (!matches(text, length, textKey, item, itemKey, collator)) continue;
    if (first) {
      result = item;
      first = false;
      // Records the end of every character of the first match, with the match key of the prefix up
      // to it, so later rows can test prefixes without splitting characters.
      for (std::size_t at = 0; at < result.size();) {
        at = rulib::mbcs::nextChar(result.data(), result.size(), at);
        prefixes.emplace_back(at, keyOf(result.data(), static_cast<int>(at)));
      }
      continue;
    }
    // Grows by whole characters: a lone lead byte never matches anything.
    std::size_t kept = 0;
    // Prefixes are tried shortest first, and the first one that fails ends the run, so kept is the
    // end of the last prefix that matched.
    for (const auto& [end, key] : prefixes) {
      if (!matches(result.data(), static_cast<int>(end), key, item, itemKey, collator)) break;
      kept = end;
    }
    if (kept < result.size()) cut(kept);
    // An empty result cannot grow again, so the remaining rows are not checked.
    if (result.empty()) break;  // nothing can grow it again
  }
  return result;
}

}  // namespace zentrel
