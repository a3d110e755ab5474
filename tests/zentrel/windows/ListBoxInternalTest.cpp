// The completion list's text rules, checked on the library's own classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zentrel/windows/ListBoxWnd.h"

using zentrel::Collation;
using zentrel::ListBoxWnd;

namespace {

// A recognised escape turns into a newline and keeps its letter ("\n" gives newline plus 'n'), a
// doubled backslash becomes one, any other backslash is dropped, and scanning goes by character so
// that a trail byte of 0x5C is not taken as an escape.
TEST(ListBoxComment, Unescaping) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"one\\ntwo", "one\nntwo"},
      {"a\\Bbold\\Ez", "a\nBbold\nEz"},
      {"back\\\\slash", "back\\slash"},
      {"\\x\\y", "xy"},
      {"end\\", "end"},
      {"\\表", "表"},             // a backslash before a double-byte character is dropped
      {"表\\n", "表\nn"},         // 表 ends in 0x5C: not an escape
      {"ソ\\\\ト", "ソ\\ト"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, zentrel::unescapeComment(c.in)) << c.in;
  // A null pointer gives an empty string instead of failing.
  EXPECT_EQ("", zentrel::unescapeComment(nullptr));
}

// The plain-character shortcut must decide exactly as CompareStringA does.
TEST(ListBoxMatch, ShortcutAgreesWithTheLocaleComparison) {
  // Texts and items mix case, full-width letters, double-byte characters, punctuation and lone
  // backslashes, so every pair probes where the shortcut may and may not decide by itself.
  const std::vector<std::string> texts = {"", "a", "A", "\\", "\\s", "\\S", "\\sec", "\\section", "\\SECTION*",
                                          "\\sectionmark", "\\subsectionx", "sec", "ab",
                                          "abc", "ABX", "a1", "1", "\\sub", "ａ", "ａｂ", "表", "\\表", "a-b", "ab'"};
  const std::vector<std::string> items = {"\\section", "\\Section*", "\\subsection", "abc", "ABC", "ab", "a",
                                          "ａｂｃ", "abx", "表示", "\\表示", "a-bc", "ab'c", "a1b", "", "\\",
                                          "\\sectionmark", "\\SectionMarkX", "\\subsubsection"};
  // Each of the four combinations of ignoring case and width is tried, since the shortcut has to
  // agree under every one.
  for (DWORD flags : {DWORD(NORM_IGNORECASE | NORM_IGNOREWIDTH), DWORD(NORM_IGNOREWIDTH), DWORD(NORM_IGNORECASE),
                      DWORD(0)}) {
    const Collation collation(flags);
    for (const std::string& t : texts) {
      for (const std::string& text : items) {
        const int length = static_cast<int>(t.size());
        // The switch is global; each pair is decided once with the shortcut and once without, and
        // the two results must be equal.
        ListBoxWnd::setPlainShortcut(true);
        const bool fast = ListBoxWnd::matches(t.data(), length, text, collation);
        ListBoxWnd::setPlainShortcut(false);
        const bool slow = ListBoxWnd::matches(t.data(), length, text, collation);
        EXPECT_EQ(slow, fast) << "text " << t << " item " << text << " flags " << flags;
      }
    }
  }
  // Switched back on, so the rest of the process sees the shortcut enabled.
  ListBoxWnd::setPlainShortcut(true);
}

// Sorting through sort keys must agree with CompareStringA on every neighbouring pair.
TEST(ListBoxSort, OrderAgreesWithTheLocaleComparison) {
  const std::vector<std::string> texts = {"b", "B", "a", "A", "ａ", "Ａ", "co-op", "coop", "co'op", "abc", "ab",
                                          "\\section", "\\Section", "\\sec", "表示", "表", "ソース", "そーす",
                                          "ｿｰｽ", "", "1", "10", "9", "-", "_", "~", "zz", "ZZ", "\\"};
  // Every item has a comment that copies its text, so a comment separated from its item would show
  // up below.
  for (DWORD flags : {DWORD(NORM_IGNORECASE | NORM_IGNOREWIDTH), DWORD(0), DWORD(NORM_IGNORECASE)}) {
    std::vector<ListBoxWnd::Item> items;
    for (const std::string& t : texts) items.push_back(ListBoxWnd::Item{t, "c:" + t});
    ListBoxWnd::sortItems(items, flags);
    ASSERT_EQ(texts.size(), items.size());
    const Collation collation(flags);
    for (std::size_t i = 1; i < items.size(); ++i) {
      const std::string& a = items[i - 1].text;
      const std::string& b = items[i].text;
      const int r = collation.compare(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
      EXPECT_LE(r, 0) << a << " before " << b << " flags " << flags;
      // Texts that compare equal must still end up in byte order, so ties such as "a" and "A"
      // under ignore case have one fixed order.
      if (r == 0) {
        EXPECT_LT(a, b);
      }
      EXPECT_EQ("c:" + items[i].text, items[i].comment);  // comments travel with their items
    }
  }
}

}  // namespace
