// The completion list's model over any item texts: loading from a file (with a comment file) or
// from a comma list, sorting and removing duplicates, narrowing to typed text, the common prefix
// and the selection moves, checked against what each promises.
// Input: byte 0 the options, byte 1 the length of the typed text, byte 2 where the comments
// start; then the typed text, then the list (and the comments).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Check.h"
#include "MemFile.h"
#include "zentrel/windows/CompletionList.h"

namespace {

using zentrel::CompletionList;

// Byte order, ASCII letters folded unless case counts; the key is the folded text.
class FoldingCollator final : public zentrel::Collator {
 public:
  explicit FoldingCollator(bool caseSense) : caseSense_(caseSense) {}
  int compare(const char* a, int la, const char* b, int lb) const noexcept override {
    if (la < 0) la = static_cast<int>(std::strlen(a));
    if (lb < 0) lb = static_cast<int>(std::strlen(b));
    for (int i = 0; i < la && i < lb; ++i) {
      const unsigned char x = fold(a[i]), y = fold(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
  }
  bool caseSense() const noexcept override { return caseSense_; }
  bool plainCharactersStandAlone() const noexcept override { return true; }
  bool appendSortKey(const char* text, int length, std::string& keys) const override {
    for (int i = 0; i < length; ++i) keys += static_cast<char>(fold(text[i]));
    return true;
  }

 private:
  unsigned char fold(char c) const noexcept {
    const unsigned char u = static_cast<unsigned char>(c);
    return (!caseSense_ && u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
  }
  bool caseSense_;
};

int sizeOf(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned bits = data[0];
  zentrel::ListBoxOptions options;
  options.sort = bits & 1;
  options.uniq = bits & 2;
  options.showOnlyMatch = bits & 4;
  options.caseSense = bits & 8;
  options.commentFix = bits & 16;
  const bool fileMode = bits & 32;
  const bool withComments = bits & 64;
  const std::size_t typedLength = std::min<std::size_t>(data[1] % 24, size - 3);
  const std::string typed(reinterpret_cast<const char*>(data + 3), typedLength);
  const std::string typedText = typed.c_str();  // the exports take zero-terminated texts
  const std::uint8_t* body = data + 3 + typedLength;
  const std::size_t n = size - 3 - typedLength;
  const std::size_t split = withComments ? n * data[2] / 256 : n;

  FoldingCollator collator(options.caseSense);
  CompletionList list;
  static MemFile listFile, commentFile;
  if (fileMode) {
    if (!listFile.put(body, split) || !commentFile.put(body + split, n - split)) return 0;
    list.load(listFile.path, withComments ? commentFile.path : nullptr, options, collator);
  } else {
    // The leading comma keeps the text from naming a file that exists.
    const std::string items = "," + std::string(reinterpret_cast<const char*>(body), split);
    const std::string comments(reinterpret_cast<const char*>(body + split), n - split);
    list.load(items.c_str(), withComments ? comments.c_str() : nullptr, options, collator);
  }

  const auto& items = list.items();
  FUZZ_CHECK(list.count() == static_cast<int>(items.size()));
  FUZZ_CHECK(list.row(-1) == nullptr && list.row(list.count()) == nullptr);
  if (options.uniq) FUZZ_CHECK(options.sort);
  if (options.sort) {
    for (std::size_t i = 1; i < items.size(); ++i) {
      const std::string& a = items[i - 1].text;
      const std::string& b = items[i].text;
      const int r = collator.compare(a.data(), sizeOf(a), b.data(), sizeOf(b));
      FUZZ_CHECK(r < 0 || (r == 0 && a <= b));
      if (options.uniq) FUZZ_CHECK(a != b);
    }
  }

  // The plain-character shortcut decides as the comparison does.
  const int typedSize = sizeOf(typedText);
  for (std::size_t i = 0; i < items.size() && i < 64; ++i) {
    CompletionList::setPlainShortcut(false);
    const bool slow = CompletionList::matches(typedText.data(), typedSize, items[i].text, collator);
    CompletionList::setPlainShortcut(true);
    FUZZ_CHECK(slow == CompletionList::matches(typedText.data(), typedSize, items[i].text, collator));
  }

  const int at = list.selectFromText(typedText.c_str(), options, collator);
  FUZZ_CHECK(at >= 0 && at <= list.count());
  const auto& visible = list.visible();
  FUZZ_CHECK(std::is_sorted(visible.begin(), visible.end()));
  FUZZ_CHECK(std::adjacent_find(visible.begin(), visible.end()) == visible.end());
  if (options.showOnlyMatch && visible.size() != items.size()) {
    for (std::size_t index : visible) {
      const std::string& item = items[index].text;
      FUZZ_CHECK(item.empty() || CompletionList::matches(typedText.data(), typedSize, item, collator));
    }
  }

  // The common prefix starts the first matching row and still matches every matching row.
  const std::string prefix = list.commonPrefix(typedText.c_str(), collator);
  bool first = true;
  for (std::size_t index : visible) {
    const std::string& item = items[index].text;
    if (!CompletionList::matches(typedText.data(), typedSize, item, collator)) continue;
    if (first) FUZZ_CHECK(item.compare(0, prefix.size(), prefix) == 0);
    first = false;
    if (!prefix.empty()) FUZZ_CHECK(CompletionList::matches(prefix.data(), sizeOf(prefix), item, collator));
  }
  if (first) FUZZ_CHECK(prefix.empty());

  // Selection moves stay on the rows.
  FUZZ_CHECK(list.select(at, true) == (at < list.count()));
  for (int step : {1, -3, 1 << 30, -(1 << 30), -2147483647 - 1, 2147483647}) {
    list.up(step, (step & 1) != 0);
    if (list.count() > 0) FUZZ_CHECK(list.position() >= 0 && list.position() < list.count());
  }
  if (const std::string* comment = list.currentComment()) FUZZ_CHECK(!comment->empty());
  return 0;
}
