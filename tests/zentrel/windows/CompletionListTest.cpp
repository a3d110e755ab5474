// The completion list's model on its own (loading, selection, search, common prefix, sorting),
// and the locale collation it sorts with: sort keys that order exactly as CompareStringA does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ListBoxWords.h"
#include "support/TestPaths.h"
#include "support/Zentrel.h"
#include "tests/zentrel/windows/OwnerWindow.h"
#include "zentrel/windows/Collation.h"
#include "zentrel/windows/CompletionList.h"

using namespace orivel::test;
using zentrel::Collation;
using zentrel::CompletionList;
using zentrel::ListBoxOptions;

namespace {

using Strings = std::vector<std::string>;
using Items = std::vector<CompletionList::Item>;

Strings texts(const Items& items) {
  Strings all;
  for (const auto& item : items) all.push_back(item.text);
  return all;
}

Strings rows(const CompletionList& list) {
  Strings all;
  for (int i = 0; i < list.count(); ++i) all.push_back(*list.row(i));
  return all;
}

Items itemsOf(const Strings& words) {
  Items items;
  for (const std::string& w : words) items.push_back(CompletionList::Item{w, "c:" + w});
  return items;
}

// What the list promises: CompareStringA's order with the flags, byte order among the texts it
// calls equal; with Uniq byte-equal neighbours reduced to one.
Strings referenceOrder(Strings words, DWORD flags, bool uniq) {
  std::sort(words.begin(), words.end(), [flags](const std::string& a, const std::string& b) {
    const int r = CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                                 static_cast<int>(b.size()));
    return r == CSTR_EQUAL ? a < b : r == CSTR_LESS_THAN;
  });
  if (uniq) words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

const DWORD kAllFlags[] = {NORM_IGNORECASE | NORM_IGNOREWIDTH, NORM_IGNORECASE, NORM_IGNOREWIDTH, 0};

// The benchmark's items in an order of their own, every twentieth twice.
Strings benchmarkList() {
  Strings words = bench::shuffled(bench::listBoxWords(100000), 99);
  for (std::size_t i = 0, n = words.size(); i < n; i += 20) words.push_back(words[i]);
  return bench::shuffled(words, 7);
}

// Japanese texts that differ in width, case, kana kind, voicing and length marks, with
// duplicates among them, and a few with a lone lead byte or a control character.
Strings japaneseVariants(std::size_t count) {
  const char* pieces[] = {"か", "カ", "ｶ",  "が", "ガ", "ｶﾞ", "ー", "ｰ",  "あ", "ア", "ｱ",  "ぁ", "ァ", "ｧ", "ａ",
                          "Ａ", "a",  "A",  "ｂ", "B",  "表",  "示", "１", "1",  "-",  "'",  "ゝ", "ヽ", "々", "\\",
                          "\x81", "\x7f"};
  bench::ListBoxRandom next{2024};
  Strings words;
  while (words.size() < count) {
    std::string w;
    for (unsigned n = 1 + next() % 4; n > 0; --n) w += pieces[next() % (sizeof pieces / sizeof *pieces)];
    words.push_back(w);
  }
  return words;
}

// ---------------------------------------------------------------- loading

TEST(CompletionListLoad, CommaListsWithTheirComments) {
  struct Case {
    const char* list;
    const char* comment;
    bool commentFix;
    Strings texts;
    Strings comments;
    bool hasComment;
    std::string fixed;
  } cases[] = {
      {"a,b,,c", ",one,two\\nlines", false, {"a", "b", "", "c"}, {"one", "two\nnlines", "", ""}, true, ""},
      {",a,b,", nullptr, false, {"a", "b"}, {"", ""}, false, ""},
      {"x,y", "", false, {"x", "y"}, {"", ""}, false, ""},
      // The comments of the last item: the rest of the comment text.
      {"x,y", "1,2,3", false, {"x", "y"}, {"1", "2,3"}, true, ""},
      // One comment for every item.
      {"x,y", "\\Bfix\\E", true, {"x", "y"}, {"", ""}, true, "\nBfix\nE"},
      {"x,y", "", true, {"x", "y"}, {"", ""}, false, ""},
  };
  const Collation collation;
  for (const Case& c : cases) {
    CompletionList list;
    ListBoxOptions options;
    options.commentFix = c.commentFix;
    list.load(c.list, c.comment, options, collation);
    EXPECT_EQ(c.texts, texts(list.items())) << c.list;
    Strings comments;
    for (const auto& item : list.items()) comments.push_back(item.comment);
    EXPECT_EQ(c.comments, comments) << c.list;
    EXPECT_EQ(c.hasComment, list.hasComment()) << c.list;
    EXPECT_EQ(c.fixed, list.fixedComment()) << c.list;
    EXPECT_EQ(c.texts, rows(list)) << c.list;  // every item is a row
  }
}

TEST(CompletionListLoad, LongFieldsAreCutBetweenCharacters) {
  // 4094 bytes and a double-byte character: the cut at 4095 bytes would split it.
  const std::string field = std::string(4094, 'a') + "表";
  CompletionList list;
  ListBoxOptions options;
  list.load((field + ",b").c_str(), nullptr, options, Collation());
  ASSERT_EQ(2, list.count());
  EXPECT_EQ(std::string(4094, 'a'), *list.row(0));
  list.load((std::string(4095, 'x') + "yz").c_str(), nullptr, options, Collation());
  EXPECT_EQ(std::string(4095, 'x'), *list.row(0));
}

TEST(CompletionListLoad, FilesReadInStepWithTheirComments) {
  TempDir dir;
  // A Shift_JIS list with CR LF; the empty line is no item but consumes its comment line.
  const std::string list = dir.write("list.txt", "\\section\r\n\r\n表示\r\n\\end\r\n");
  const std::string comments = dir.write("comments.txt", "節\\nの見出し\r\nskipped\r\n表\\\\示\r\n");
  CompletionList model;
  ListBoxOptions options;
  model.load(list.c_str(), comments.c_str(), options, Collation());
  ASSERT_EQ((Strings{"\\section", "表示", "\\end"}), texts(model.items()));
  EXPECT_EQ("節\nnの見出し", model.items()[0].comment);
  EXPECT_EQ("表\\示", model.items()[1].comment);
  EXPECT_EQ("", model.items()[2].comment);  // the comments ran out
  EXPECT_TRUE(model.hasComment());

  // No comment file: no comments; a reload empties the list first and moves the position to 0.
  ASSERT_TRUE(model.select(2, true));
  model.load(list.c_str(), dir.file("none.txt").c_str(), options, Collation());
  EXPECT_FALSE(model.hasComment());
  EXPECT_EQ(3, model.count());
  EXPECT_EQ(0, model.position());
}

TEST(CompletionListLoad, UniqSortsAndKeepsSortOn) {
  CompletionList list;
  ListBoxOptions options;
  options.uniq = true;
  list.load("b,a,B,b,a", nullptr, options, Collation());
  EXPECT_TRUE(options.sort);
  // a and B compare equal to their other case: byte order among them, byte-equal ones once.
  EXPECT_EQ((Strings{"a", "B", "b"}), rows(list));
}

// ---------------------------------------------------------------- selection

TEST(CompletionListSelection, SelectAndUpStayOnTheRows) {
  struct Case {
    int start;  // selected (highlighted) first, -1 for the state after loading
    int up;
    bool sel;
    bool changed;
    int position;
    int selection;
  } cases[] = {
      {-1, 0, true, true, 0, 0},     // highlight only
      {-1, 0, false, false, 0, -1},  // nothing changes
      {0, 1, true, false, 0, 0},     // clamped at the top
      {0, -3, true, true, 3, 3},
      {2, -100, false, true, 4, -1},  // clamped at the bottom, framed only
      {4, 2147483647, true, true, 0, 0},
      {0, -2147483647 - 1, true, true, 4, 4},
  };
  for (const Case& c : cases) {
    CompletionList list;
    ListBoxOptions options;
    list.load("a,b,c,d,e", nullptr, options, Collation());
    if (c.start >= 0) {
      ASSERT_TRUE(list.select(c.start, true));
    }
    EXPECT_EQ(c.changed, list.up(c.up, c.sel)) << c.start << " up " << c.up;
    EXPECT_EQ(c.position, list.position()) << c.start << " up " << c.up;
    EXPECT_EQ(c.selection, list.selection()) << c.start << " up " << c.up;
  }
  CompletionList list;
  ListBoxOptions options;
  list.load("a,b", nullptr, options, Collation());
  EXPECT_FALSE(list.select(2, true));
  EXPECT_FALSE(list.select(-1, true));
  EXPECT_EQ(-1, list.selection());
  EXPECT_EQ(nullptr, list.selectedRow());
  ASSERT_TRUE(list.select(1, false));
  EXPECT_EQ(nullptr, list.selectedRow());  // framed, not selected
  ASSERT_TRUE(list.select(1, true));
  EXPECT_EQ("b", *list.selectedRow());
  CompletionList empty;
  EXPECT_FALSE(empty.up(-1, true));
  EXPECT_EQ(nullptr, empty.row(0));
}

TEST(CompletionListSelection, CommentOfTheSelectedRow) {
  CompletionList list;
  ListBoxOptions options;
  list.load("a,b,c", "first,,third", options, Collation());
  EXPECT_EQ(nullptr, list.currentComment());
  ASSERT_TRUE(list.select(0, true));
  ASSERT_NE(nullptr, list.currentComment());
  EXPECT_EQ("first", *list.currentComment());
  ASSERT_TRUE(list.select(1, true));
  EXPECT_EQ(nullptr, list.currentComment());  // empty
  ASSERT_TRUE(list.select(2, false));
  EXPECT_EQ(nullptr, list.currentComment());  // not selected
}

// ---------------------------------------------------------------- search

std::vector<std::string> g_traced;

void traceInto(const char* format, ...) noexcept {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_traced.push_back(line);
}

TEST(CompletionListSearch, WalksFromTheSelectionAndTracesTheSteps) {
  struct Case {
    int selected;  // -1: none
    const char* text;
    int result;
    Strings trace;
  } cases[] = {
      {-1, "c", 2, {"GetSelect", "GetCount", "lstrlen", "comparestr: i = 1", "comparestr: i = 2", "comparestr: last"}},
      {-1, "A", 0, {"GetSelect", "GetCount", "lstrlen", "comparestr: last"}},
      {-1, "zebra", 5, {"GetSelect", "GetCount", "lstrlen", "comparestr: i = 1", "comparestr: i = 2",
                        "comparestr: i = 3", "comparestr: i = 4", "comparestr: i = 5", "comparestr: last"}},
      {4, "FIG", 4, {"GetSelect", "GetCount", "lstrlen", "comparestr"}},
      {4, "b", 1, {"GetSelect", "GetCount", "lstrlen", "comparestr", "comparestr: i = 3", "comparestr: i = 2",
                   "comparestr: i = 1", "comparestr: i = 0", "comparestr: last"}},
      {3, "a", 0, {"GetSelect", "GetCount", "lstrlen", "comparestr", "comparestr: i = 2", "comparestr: i = 1",
                   "comparestr: i = 0", "comparestr: i = -1", "comparestr: last"}},
      {2, "Date", 3, {"GetSelect", "GetCount", "lstrlen", "comparestr", "comparestr: i = 3", "comparestr: last"}},
      {0, "0", 0, {"GetSelect", "GetCount", "lstrlen", "comparestr", "comparestr: i = -1", "comparestr: last"}},
  };
  for (const Case& c : cases) {
    CompletionList list(&traceInto);
    ListBoxOptions options;
    list.load("apple,banana,cherry,date,fig", nullptr, options, Collation());
    if (c.selected >= 0) {
      ASSERT_TRUE(list.select(c.selected, true));
    }
    g_traced.clear();
    EXPECT_EQ(c.result, list.selectFromText(c.text, options, Collation())) << c.text;
    EXPECT_EQ(c.trace, g_traced) << c.text;
    EXPECT_EQ(c.selected, list.selection()) << c.text;  // unchanged
  }
}

TEST(CompletionListSearch, ShowOnlyMatchNarrowsTheRows) {
  struct Case {
    const char* text;
    Strings rows;
    int result;
  } cases[] = {
      {"\\sec", {"\\section", "", "\\Section*"}, 0},
      {"\\SUB", {"\\subsection", "\\subsubsection", ""}, 0},
      {"\\zzz", {""}, 1},  // only the empty item stays
      {"\\subsection", {"\\subsection", ""}, 0},
      // Empty text: nothing is chosen, so every item comes back.
      {"", Strings{"\\begin", "\\section", "\\subsection", "\\subsubsection", "", "\\Section*"}, 0},
  };
  for (const Case& c : cases) {
    CompletionList list;
    ListBoxOptions options;
    options.showOnlyMatch = true;
    list.load("\\begin,\\section,\\subsection,\\subsubsection,,\\Section*", nullptr, options, Collation());
    EXPECT_EQ(c.result, list.selectFromText(c.text, options, Collation())) << c.text;
    EXPECT_EQ(c.rows, rows(list)) << c.text;
  }
  // Nothing matches and no item is empty: every item comes back.
  CompletionList list;
  ListBoxOptions options;
  options.showOnlyMatch = true;
  list.load("b,c", nullptr, options, Collation());
  EXPECT_EQ(2, list.selectFromText("zz", options, Collation()));
  EXPECT_EQ((Strings{"b", "c"}), rows(list));
}

TEST(CompletionListSearch, CommonPrefixGrowsByWholeCharacters) {
  struct Case {
    const char* list;
    const char* text;
    DWORD flags;
    std::string prefix;
  } cases[] = {
      {"abcd,abce,xyz", "a", NORM_IGNORECASE | NORM_IGNOREWIDTH, "abc"},
      {"abcd,abce,xyz", "q", NORM_IGNORECASE | NORM_IGNOREWIDTH, ""},
      {"abcd,ABCE", "a", NORM_IGNORECASE | NORM_IGNOREWIDTH, "abc"},
      {"xyz", "XY", NORM_IGNORECASE | NORM_IGNOREWIDTH, "xyz"},
      {"xyz", "XY", NORM_IGNOREWIDTH, ""},
      // ソ and ー agree, the third characters share their lead byte only.
      {"ソース,ソート", "ソ", NORM_IGNORECASE | NORM_IGNOREWIDTH, "ソー"},
      {"表示,表面", "表", NORM_IGNORECASE | NORM_IGNOREWIDTH, "表"},
      // Full-width letters match half-width typing unless width counts.
      {"ａｂｃ,abx", "ab", NORM_IGNORECASE | NORM_IGNOREWIDTH, "ａｂ"},
      {"ａｂｃ,abx", "ab", NORM_IGNORECASE, "abx"},
  };
  for (const Case& c : cases) {
    CompletionList list;
    ListBoxOptions options;
    const Collation collation(c.flags);
    list.load(c.list, nullptr, options, collation);
    EXPECT_EQ(c.prefix, list.commonPrefix(c.text, collation)) << c.list << " / " << c.text;
  }
}

// ---------------------------------------------------------------- sorting

// Orders by bytes; its keys hold the first byte only, so that texts with one first byte tie.
class FirstByteKeys final : public zentrel::Collator {
 public:
  explicit FirstByteKeys(bool keys) : keys_(keys) {}
  int compare(const char* a, int la, const char* b, int lb) const noexcept override {
    const int r = std::string(a, static_cast<std::size_t>(la)).compare(std::string(b, static_cast<std::size_t>(lb)));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  bool caseSense() const noexcept override { return true; }
  bool plainCharactersStandAlone() const noexcept override { return false; }
  bool appendSortKey(const char* text, int length, std::string& keys) const override {
    if (!keys_) return false;
    keys += length > 0 ? text[0] : '\0';
    return true;
  }

 private:
  bool keys_;
};

TEST(CompletionListSort, EqualKeysAreSettledByTheComparison) {
  const Strings words = {"bz", "ba", "a", "bb", "", "ab", "bz", "c"};
  const Strings sorted = {"", "a", "ab", "ba", "bb", "bz", "bz", "c"};
  for (bool keys : {true, false}) {
    Items items = itemsOf(words);
    CompletionList::sortItems(items, FirstByteKeys(keys));
    EXPECT_EQ(sorted, texts(items)) << "keys " << keys;
    for (const auto& item : items) EXPECT_EQ("c:" + item.text, item.comment);  // comments travel along
  }
}

TEST(LocaleCollation, ComposedAsciiKeysAreTheLocalesKeys) {
  // Every ASCII character, those with special weights (hyphen, apostrophe, DEL) among them.
  bench::ListBoxRandom next{7};
  Strings samples = {"", "a", "A", "aB", "Ab", "a-b", "it's", "\\section*", "\x7f", std::string(1, '\0')};
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    for (unsigned n = 1 + next() % 12; n > 0; --n) s += static_cast<char>(i % 3 ? 0x20 + next() % 95 : 1 + next() % 127);
    samples.push_back(s);
  }
  for (DWORD flags : kAllFlags) {
    const Collation collation(flags);
    EXPECT_TRUE(collation.composesAsciiKeys()) << flags;  // the Japanese locale composes
    for (const std::string& s : samples) {
      std::string composed = "x", system = "x";  // appended to what is there
      const int length = static_cast<int>(s.size());
      ASSERT_TRUE(collation.appendSortKey(s.data(), length, composed));
      ASSERT_TRUE(collation.appendSystemSortKey(s.data(), length, system));
      ASSERT_EQ(system, composed) << "flags " << flags << " text " << s;
    }
  }
}

TEST(LocaleCollation, SortsTheBenchmarkListAsCompareStringA) {
  const Strings words = benchmarkList();
  for (bool uniq : {false, true}) {
    Items items = itemsOf(words);
    CompletionList::sortItems(items, Collation());
    Strings got = texts(items);
    if (uniq) got.erase(std::unique(got.begin(), got.end()), got.end());
    ASSERT_EQ(referenceOrder(words, NORM_IGNORECASE | NORM_IGNOREWIDTH, uniq), got) << "uniq " << uniq;
  }
}

TEST(LocaleCollation, SortsJapaneseVariantsAsCompareStringA) {
  const Strings words = japaneseVariants(2500);
  for (DWORD flags : kAllFlags) {
    for (bool uniq : {false, true}) {
      Items items = itemsOf(words);
      CompletionList::sortItems(items, Collation(flags));
      Strings got = texts(items);
      if (uniq) got.erase(std::unique(got.begin(), got.end()), got.end());
      ASSERT_EQ(referenceOrder(words, flags, uniq), got) << "flags " << flags << " uniq " << uniq;
    }
  }
}

// LISTBOX_CREATE with Sort and Uniq from a list file, as the editor's macro opens it.
class ListBoxSortTest : public ::testing::Test {
 protected:
  void TearDown() override {
    fn<int()>("LISTBOX_DESTROY")();
    for (const char* option : {"Sort", "Uniq", "CaseSense", "Width"}) set(option, 0);
    pump();
  }
  template <class F>
  F* fn(const char* name) {
    return dll.fn<F>(name);
  }
  void set(const char* option, int value) { fn<int(const char*, int)>("LISTBOX_SET")(option, value); }
  // The rows after LISTBOX_CREATE from a list file or, for texts of any bytes, a comma list.
  Strings created(const Strings& words, bool file) {
    std::string all;
    for (const std::string& w : words) all += file ? w + "\r\n" : "," + w;
    const std::string list = file ? dir.write("list.txt", all) : all;
    EXPECT_EQ(1, fn<int(int, int, int, const char*, const char*)>("LISTBOX_CREATE")(asInt(owner.handle), 0, 0,
                                                                                      list.c_str(), nullptr));
    Strings rows;
    const int n = fn<int()>("LISTBOX_GETCOUNT")();
    auto text = fn<const char*(int)>("LISTBOX_GETTEXT");
    for (int i = 0; i < n; ++i) rows.push_back(text(i));
    fn<int()>("LISTBOX_DESTROY")();
    return rows;
  }

  Dll dll{zentrelPath()};
  TempDir dir;
  OwnerWindow owner;
};

TEST_F(ListBoxSortTest, BenchmarkListInCompareStringAOrder) {
  Strings words = benchmarkList();
  words.resize(10000);  // the rows are read back one export call each
  set("Sort", 1);
  EXPECT_EQ(referenceOrder(words, NORM_IGNORECASE | NORM_IGNOREWIDTH, false), created(words, true));
  set("Uniq", 1);
  EXPECT_EQ(referenceOrder(words, NORM_IGNORECASE | NORM_IGNOREWIDTH, true), created(words, true));
}

TEST_F(ListBoxSortTest, JapaneseVariantsUnderEveryOption) {
  const Strings words = japaneseVariants(1500);
  for (int caseSense : {0, 1}) {
    for (int width : {0, 1}) {
      set("CaseSense", caseSense);
      set("Width", width);
      set("Uniq", 1);
      const DWORD flags = (caseSense ? 0 : NORM_IGNORECASE) | (width ? 0 : NORM_IGNOREWIDTH);
      EXPECT_EQ(referenceOrder(words, flags, true), created(words, false)) << "flags " << flags;
    }
  }
}

}  // namespace
