// The STRING_, HASHSTRSTR_ and HASHSTRINT_ exports of zentrel.dll: splitting (plain over
// double-byte characters, and by pattern through the component stand-in), the sorted and unique
// lists, the two tables with their byte order, walking positions and last-error rule.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

using TextFn = const char*();
using IntFn = int();
using Int1 = int(const char*);
using Text1 = const char*(const char*);
using SplitFn = int(const char*, const char*, int);
using StrStrSetFn = int(const char*, ...);
using StrStrGetFn = const char*(const char*, int);
using StrIntSetFn = int(const char*, int);

const char kBadPointer[] = "文字列ポインタが妥当ではありません．";
const char kEmptyName[] = "ファイル名が空です．";

using Pieces = std::vector<std::string>;

// gtest builds a new fixture object for each test, so each test constructs its own Dll member from
// zentrelPath().
class Exports : public testing::Test {
 public:
  // Declared before the export pointers at the bottom of the class, because member initialisers
  // run in declaration order and strSet, strGet, intSet and intGet look up their exports through
  // this member.
  Dll dll{zentrelPath()};
  const char* lastError() { return dll.fn<TextFn>("GETLASTERROR")(); }
  // A failure of another family, to see whether a later export clears it.
  void leaveAnError() {
    // An empty file name makes FILE_OPENFILE return 0 and leave kEmptyName as the last error. An
    // ASSERT failure inside this void helper returns only from the helper, not from the calling
    // test.
    ASSERT_EQ(0, dll.fn<int(const char*, const char*)>("FILE_OPENFILE")("", "r"));
    ASSERT_STREQ(kEmptyName, lastError());
  }

  // The regex argument is 0 for a plain key and 1 for a pattern, which needs the component set by
  // SETHMJREDLL.
  int split(const char* s, const char* key, int regex) { return dll.fn<SplitFn>("STRING_SPLITSTR")(s, key, regex); }
  // Every piece left, read the way a macro does.
  Pieces pieces() {
    Pieces result;
    // The guard caps the loop at 1000 pieces, so an ISMORE that never turns 0 cannot hang the
    // test.
    for (int guard = 0; guard < 1000 && dll.fn<IntFn>("STRING_ISMORESPLITSTR")(); ++guard)
      result.emplace_back(dll.fn<TextFn>("STRING_GETSPLITSTR")());
    // Once the pieces are used up, a further read must return the empty text.
    EXPECT_STREQ("", dll.fn<TextFn>("STRING_GETSPLITSTR")());
    return result;
  }
  // A sorted or unique list read from its start: prefix "SORT" or "UNIQ".
  Pieces readList(const std::string& kind) {
    // For example, the kind "SORT" builds STRING_SORTSTR. It must return 1 before reading, and the
    // lists read the same twice in a row, so this call starts the reading again from the first
    // entry.
    EXPECT_EQ(1, dll.fn<IntFn>(("STRING_" + kind + "STR").c_str())());
    Pieces result;
    for (int guard = 0; guard < 1000 && dll.fn<IntFn>(("STRING_ISMORE" + kind + "STR").c_str())(); ++guard)
      result.emplace_back(dll.fn<TextFn>(("STRING_GET" + kind + "STR").c_str())());
    EXPECT_STREQ("", dll.fn<TextFn>(("STRING_GET" + kind + "STR").c_str())());
    return result;
  }
  // The names of a table in walking order: prefix "HASHSTRSTR" or "HASHSTRINT".
  Pieces walk(const std::string& family) {
    // ENUM starts a walk at the first name in byte order; ISMORE and NEXT then step through it.
    EXPECT_EQ(1, dll.fn<IntFn>((family + "_ENUM").c_str())());
    Pieces result;
    for (int guard = 0; guard < 1000 && dll.fn<IntFn>((family + "_ISMORE").c_str())(); ++guard)
      result.emplace_back(dll.fn<TextFn>((family + "_NEXT").c_str())());
    EXPECT_STREQ("", dll.fn<TextFn>((family + "_NEXT").c_str())());
    return result;
  }

  // HASHSTRSTR_SET takes a name and then texts up to a terminating nullptr, as every call here
  // passes them.
  StrStrSetFn* strSet = dll.fn<StrStrSetFn>("HASHSTRSTR_SET");
  StrStrGetFn* strGet = dll.fn<StrStrGetFn>("HASHSTRSTR_GET");
  StrIntSetFn* intSet = dll.fn<StrIntSetFn>("HASHSTRINT_SET");
  Int1* intGet = dll.fn<Int1>("HASHSTRINT_GET");
};

// Concatenates the pieces, so a split can be checked to give back every byte of its text.
std::string join(const Pieces& p) {
  std::string r;
  for (const std::string& s : p) r += s;
  return r;
}

TEST_F(Exports, PlainSplitKeepsDoubleByteCharactersWhole) {
  struct Case {
    const char* text;
    const char* key;
    Pieces expected;
  };
  // "ソa" is 83 5C 61; the key 5C 61 sits at offset 1, but 5C there is the second byte of ソ, so
  // nothing matches. In "ab\x81" the lone 81 counts as a character and matches the key, giving
  // "ab" and "".
  const Case cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"abc", ",", {"abc"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",", ",", {"", ""}},
      {"", ",", {""}},
      {"a::b:::c", "::", {"a", "b", ":c"}},
      {"ab", "", {"ab"}},                        // an empty key occurs nowhere
      {"C:\\ソ\\a", "\\", {"C:", "ソ", "a"}},     // ソ is 83 5C
      {"表示\\ソース\\", "\\", {"表示", "ソース", ""}},
      {"ソa", "\\a", {"ソa"}},                     // 5C 61 inside "ソa" starts at a second byte
      {"表示表", "表", {"", "示", ""}},
      {"x\x81\\", "\\", {"x\x81\\"}},             // a lead byte followed by its second byte
      {"ab\x81", "\x81", {"ab", ""}},             // a lone lead byte at the end is a character
  };
  for (const Case& c : cases) {
    // ASSERT, so a failed split does not go on to read pieces left over from an earlier case.
    ASSERT_EQ(1, split(c.text, c.key, 0)) << c.text;
    EXPECT_EQ(c.expected, pieces()) << c.text << " / " << c.key;
    EXPECT_EQ(0, dll.fn<IntFn>("STRING_ISMORESPLITSTR")());
  }
}

TEST_F(Exports, PlainSplitTraceLines) {
  TraceCapture trace;
  ASSERT_EQ(1, split("C:\\ソ", "\\", 0));
  // Each search line shows the text from where the search starts, and found shows the text from
  // the separator on. After "\ソ" is found at offset 2, the search resumes at ソ, whose 5C is a
  // second byte, so nothing more is found.
  const std::vector<std::string> expected = {
      "zentrel.dll:STRING_SPLITSTR: str = `C:\\ソ', key = `\\'",
      "String::split: value = C:\\ソ, key = \\",
      "search: from = C:\\ソ",
      "found: \\ソ",
      "search: from = ソ",
      "not found",
  };
  EXPECT_EQ(expected, trace.lines());
}

TEST_F(Exports, SplitByPattern) {
  // Loads the pattern component; splits with regex 1 depend on it.
  ASSERT_EQ(1, dll.fn<Int1>("SETHMJREDLL")(windowsPath(JRECOMPAT_DLL).c_str()));
  ASSERT_EQ(1, split("ab12cd3ef", "[0-9]+", 1));
  EXPECT_EQ((Pieces{"ab", "cd", "ef"}), pieces());
  ASSERT_EQ(1, split("表1ソ", "[0-9]", 1));
  EXPECT_EQ((Pieces{"表", "ソ"}), pieces());
  // Matches at both ends give empty first and last pieces.
  ASSERT_EQ(1, split("1a1", "1", 1));
  EXPECT_EQ((Pieces{"", "a", ""}), pieces());

  // Empty matches end: every byte comes back, no character is cut.
  for (const char* text : {"ab", "表示ソース", ""}) {
    // "x*" matches the empty text at every position. Joining the pieces must give back the input,
    // and no piece may be a lone 5C cut from 表 or ソ.
    ASSERT_EQ(1, split(text, "x*", 1)) << text;
    const Pieces p = pieces();
    EXPECT_EQ(text, join(p));
    for (const std::string& piece : p) EXPECT_NE("\\", piece) << text;
  }

  // A pattern that does not compile: 0, the message, and the earlier pieces are gone.
  ASSERT_EQ(1, split("a,b", ",", 0));
  EXPECT_EQ(0, split("abc", "(a", 1));
  EXPECT_STRNE("", lastError());  // the component's message for the pattern
  EXPECT_EQ(0, dll.fn<IntFn>("STRING_ISMORESPLITSTR")());
  EXPECT_STREQ("", dll.fn<TextFn>("STRING_GETSPLITSTR")());
}

TEST_F(Exports, SplitArgumentsChecked) {
  EXPECT_EQ(0, split(nullptr, ",", 0));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, split("a", nullptr, 0));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(1, split("a", ",", 0));
  // A successful split resets the last error to the empty text.
  EXPECT_STREQ("", lastError());
}

TEST_F(Exports, SortedAndUniqueListsUseByteOrder) {
  EXPECT_STREQ("", dll.fn<TextFn>("STRING_GETSORTSTR")());  // nothing to read before sorting
  EXPECT_EQ(0, dll.fn<IntFn>("STRING_ISMORESORTSTR")());
  // "b" is added twice and the empty text once, to both lists.
  for (const char* s : {"b", "B", "a", "b", "ab", "\x81\x40", "z", "ア", "ｱ", ""}) {
    EXPECT_EQ(1, dll.fn<Int1>("STRING_SETSORTSTR")(s));
    EXPECT_EQ(1, dll.fn<Int1>("STRING_SETUNIQSTR")(s));
  }
  // Unsigned bytes: ASCII, then "　" (81 40), "ア" (83 41), "ｱ" (B1); a prefix first.
  const Pieces sorted = {"", "B", "a", "ab", "b", "b", "z", "\x81\x40", "ア", "ｱ"};
  EXPECT_EQ(sorted, readList("SORT"));
  EXPECT_EQ(sorted, readList("SORT"));  // the list stays for another read
  Pieces unique = sorted;
  // std::unique removes only adjacent repeats, here the second "b".
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(unique, readList("UNIQ"));

  // A returned text stays valid across an export that writes the shared result.
  ASSERT_EQ(1, dll.fn<IntFn>("STRING_SORTSTR")());
  dll.fn<TextFn>("STRING_GETSORTSTR")();
  // The first read returned ""; this second read returns "B". TOUPPER then writes the shared
  // result, and held must still read "B".
  const char* held = dll.fn<TextFn>("STRING_GETSORTSTR")();
  dll.fn<Text1>("TOUPPER")("zzz");
  EXPECT_STREQ("B", held);

  EXPECT_EQ(1, dll.fn<IntFn>("STRING_CLEARSORTSTR")());
  EXPECT_EQ(0, dll.fn<IntFn>("STRING_ISMORESORTSTR")());
  // After a clear, STRING_SORTSTR still returns 1 but yields no entries.
  EXPECT_EQ(Pieces{}, readList("SORT"));
  EXPECT_EQ(unique, readList("UNIQ"));  // the unique list is its own
  EXPECT_EQ(1, dll.fn<IntFn>("STRING_CLEARUNIQSTR")());
  EXPECT_EQ(Pieces{}, readList("UNIQ"));

  EXPECT_EQ(0, dll.fn<Int1>("STRING_SETSORTSTR")(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, dll.fn<Int1>("STRING_SETUNIQSTR")(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
}

TEST_F(Exports, SetUniqueWritesNoTraceLine) {
  TraceCapture trace;
  EXPECT_EQ(1, dll.fn<Int1>("STRING_SETUNIQSTR")("x"));
  EXPECT_TRUE(trace.lines().empty());
  EXPECT_EQ(1, dll.fn<Int1>("STRING_SETSORTSTR")("x"));
  EXPECT_EQ(std::vector<std::string>{"zentrel.dll:STRING_SETSORTSTR: str = `x'"}, trace.lines());
}

TEST_F(Exports, TextTableStoresCopiedLists) {
  // The buffer is changed after the call, and strGet still returns "y", so the text was copied
  // when it was stored.
  char buffer[] = "y";
  EXPECT_EQ(1, strSet("k", "x", buffer, nullptr));
  buffer[0] = 'Q';
  EXPECT_STREQ("x", strGet("k", 0));
  EXPECT_STREQ("y", strGet("k", 1));
  EXPECT_STREQ("", strGet("k", 2));
  // Indexes past the end and negative indexes both return the empty text, as does an absent name.
  EXPECT_STREQ("", strGet("k", -1));
  EXPECT_STREQ("", strGet("absent", 0));
  EXPECT_EQ(1, dll.fn<Int1>("HASHSTRSTR_EXIST")("k"));

  EXPECT_EQ(1, strSet("k", "表示", nullptr));  // replaces the whole list
  EXPECT_STREQ("表示", strGet("k", 0));
  EXPECT_STREQ("", strGet("k", 1));
  EXPECT_EQ(1, strSet("empty", nullptr));  // present with no texts
  EXPECT_EQ(1, dll.fn<Int1>("HASHSTRSTR_EXIST")("empty"));
  EXPECT_STREQ("", strGet("empty", 0));

  EXPECT_EQ(1, dll.fn<Int1>("HASHSTRSTR_ERASE")("k"));
  EXPECT_EQ(0, dll.fn<Int1>("HASHSTRSTR_EXIST")("k"));
  // Erasing an absent name still returns 1.
  EXPECT_EQ(1, dll.fn<Int1>("HASHSTRSTR_ERASE")("k"));  // absent: nothing to do
  EXPECT_STREQ("", strGet("k", 0));
}

TEST_F(Exports, TablesWalkInByteOrderAndChangesEndTheWalk) {
  const char* names[] = {"b", "ｱ", "B", "ア", "", "ab", "a"};
  for (const char* n : names) {
    ASSERT_EQ(1, strSet(n, "v", nullptr));
    // HASHSTRINT_SET returns 0 even when it stores the value.
    ASSERT_EQ(0, intSet(n, 1));
  }
  // Both tables walk in the same unsigned byte order as the sorted list, with the empty name
  // first.
  const Pieces order = {"", "B", "a", "ab", "b", "ア", "ｱ"};
  EXPECT_EQ(order, walk("HASHSTRSTR"));
  EXPECT_EQ(order, walk("HASHSTRINT"));

  struct Change {
    const char* what;
    void (*apply)(Exports&);
  };
  const Change changes[] = {
      {"strstr set", [](Exports& t) { t.strSet("zz", "v", nullptr); }},
      {"strstr set of a present name", [](Exports& t) { t.strSet("a", "w", nullptr); }},
      {"strstr erase", [](Exports& t) { t.dll.fn<Int1>("HASHSTRSTR_ERASE")("zz"); }},
      {"strstr erase of an absent name", [](Exports& t) { t.dll.fn<Int1>("HASHSTRSTR_ERASE")("none"); }},
  };
  for (const Change& c : changes) {
    ASSERT_EQ(1, dll.fn<IntFn>("HASHSTRSTR_ENUM")());
    // The first name in the order is the empty text, so this "" is the first entry, not the end;
    // ISMORE still returns 1.
    ASSERT_STREQ("", dll.fn<TextFn>("HASHSTRSTR_NEXT")());
    ASSERT_EQ(1, dll.fn<IntFn>("HASHSTRSTR_ISMORE")());
    // Any set or erase ends the walk, even one that changes no name, such as overwriting "a" or
    // erasing an absent name.
    c.apply(*this);
    EXPECT_EQ(0, dll.fn<IntFn>("HASHSTRSTR_ISMORE")()) << c.what;
    EXPECT_STREQ("", dll.fn<TextFn>("HASHSTRSTR_NEXT")()) << c.what;
  }
  // These leave "a" holding 7, which is read below.
  const Change intChanges[] = {
      {"strint set", [](Exports& t) { t.intSet("zz", 5); }},
      {"strint set of a present name", [](Exports& t) { t.intSet("a", 7); }},
      {"strint erase", [](Exports& t) { t.dll.fn<Int1>("HASHSTRINT_ERASE")("zz"); }},
  };
  for (const Change& c : intChanges) {
    ASSERT_EQ(1, dll.fn<IntFn>("HASHSTRINT_ENUM")());
    ASSERT_STREQ("", dll.fn<TextFn>("HASHSTRINT_NEXT")());
    c.apply(*this);
    EXPECT_EQ(0, dll.fn<IntFn>("HASHSTRINT_ISMORE")()) << c.what;
    EXPECT_STREQ("", dll.fn<TextFn>("HASHSTRINT_NEXT")()) << c.what;
  }
  // Reading does not end a walk.
  ASSERT_EQ(1, dll.fn<IntFn>("HASHSTRINT_ENUM")());
  EXPECT_EQ(7, intGet("a"));
  EXPECT_EQ(1, dll.fn<Int1>("HASHSTRINT_EXIST")("a"));
  // GET and EXIST leave the walk at its start, so NEXT still returns the first name and ISMORE
  // stays 1.
  EXPECT_STREQ("", dll.fn<TextFn>("HASHSTRINT_NEXT")());
  EXPECT_EQ(1, dll.fn<IntFn>("HASHSTRINT_ISMORE")());
}

TEST_F(Exports, NumberTable) {
  EXPECT_EQ(0, intSet("n", 42));  // 0 also when stored
  EXPECT_EQ(42, intGet("n"));
  // The minimum int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // an int.
  EXPECT_EQ(0, intSet("n", -2147483647 - 1));
  EXPECT_EQ(-2147483647 - 1, intGet("n"));
  EXPECT_EQ(0, intSet("zero", 0));
  EXPECT_EQ(0, intGet("zero"));
  // An absent name reads 0, the same as a stored 0; only EXIST tells the two apart.
  EXPECT_EQ(0, intGet("absent"));
  EXPECT_EQ(1, dll.fn<Int1>("HASHSTRINT_EXIST")("zero"));
  EXPECT_EQ(0, dll.fn<Int1>("HASHSTRINT_EXIST")("absent"));
  EXPECT_EQ(1, dll.fn<Int1>("HASHSTRINT_ERASE")("n"));
  EXPECT_EQ(0, dll.fn<Int1>("HASHSTRINT_EXIST")("n"));
  EXPECT_EQ(0, intGet("n"));
  // The families are apart: a name of one is not in the other.
  EXPECT_EQ(0, dll.fn<Int1>("HASHSTRSTR_EXIST")("zero"));
}

TEST_F(Exports, TablesNeverClearTheLastError) {
  leaveAnError();
  // The call returns 0 even on success, and the earlier file error must survive every table call
  // that follows.
  ASSERT_EQ(0, intSet("n", 3));
  EXPECT_EQ(3, intGet("n"));
  EXPECT_EQ(1, strSet("s", "v", nullptr));
  EXPECT_STREQ("v", strGet("s", 0));
  walk("HASHSTRSTR");
  walk("HASHSTRINT");
  dll.fn<Int1>("HASHSTRSTR_ERASE")("s");
  dll.fn<Int1>("HASHSTRINT_ERASE")("n");
  EXPECT_STREQ(kEmptyName, lastError());
  // Other families do clear it.
  leaveAnError();
  // STRING_SORTSTR resets the last error to the empty text.
  EXPECT_EQ(1, dll.fn<IntFn>("STRING_SORTSTR")());
  EXPECT_STREQ("", lastError());
}

TEST_F(Exports, BadNamesInTables) {
  // A non-null pointer, to show that checking for null alone is not enough.
  const char* bad = reinterpret_cast<const char*>(static_cast<INT_PTR>(16));  // never mapped
  struct Case {
    const char* what;
    int (*call)(Exports&, const char*);
  };
  const Case intCalls[] = {
      {"HASHSTRSTR_SET", [](Exports& t, const char* n) { return t.strSet(n, "v", nullptr); }},
      {"HASHSTRSTR_ERASE", [](Exports& t, const char* n) { return t.dll.fn<Int1>("HASHSTRSTR_ERASE")(n); }},
      {"HASHSTRSTR_EXIST", [](Exports& t, const char* n) { return t.dll.fn<Int1>("HASHSTRSTR_EXIST")(n); }},
      {"HASHSTRINT_SET", [](Exports& t, const char* n) { return t.intSet(n, 9); }},
      {"HASHSTRINT_GET", [](Exports& t, const char* n) { return t.intGet(n); }},
      {"HASHSTRINT_ERASE", [](Exports& t, const char* n) { return t.dll.fn<Int1>("HASHSTRINT_ERASE")(n); }},
      {"HASHSTRINT_EXIST", [](Exports& t, const char* n) { return t.dll.fn<Int1>("HASHSTRINT_EXIST")(n); }},
  };
  for (const Case& c : intCalls) {
    // The file error left before each call shows that the bad-pointer message replaces it.
    // HASHSTRINT_SET returns 0 on success too, so only the message shows that it failed.
    leaveAnError();
    EXPECT_EQ(0, c.call(*this, nullptr)) << c.what;
    EXPECT_STREQ(kBadPointer, lastError()) << c.what;
  }
  leaveAnError();
  EXPECT_STREQ("", strGet(nullptr, 0));
  EXPECT_STREQ(kBadPointer, lastError());

  // HASHSTRSTR_SET tests its name (and texts) for readability, not only for null.
  leaveAnError();
  EXPECT_EQ(0, strSet(bad, "v", nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  leaveAnError();
  // A bad pointer among the texts fails the whole call.
  EXPECT_EQ(0, strSet("k", "v", bad, nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, dll.fn<Int1>("HASHSTRSTR_EXIST")("k"));  // nothing half-stored
  // The walk yields no names, so nothing was stored in the text table at any point in this test.
  EXPECT_EQ(Pieces{}, walk("HASHSTRSTR"));
}

TEST_F(Exports, TableTraceLines) {
  TraceCapture trace;
  strSet("k", "x", nullptr);
  strGet("k", 1);
  intSet("n", 5);
  intGet("n");
  // The formats differ between exports (a colon or a comma after the export name, an extra space
  // in HASHSTRINT_SET), so these lines must copy them exactly. The SET line shows only the name,
  // not the texts.
  const std::vector<std::string> expected = {
      "zentrel.dll:HASHSTRSTR_SET: name = `k'",
      "zentrel.dll:HASHSTRSTR_GET, name = `k', i = 1",
      "zentrel.dll: HASHSTRINT_SET: name = `n', val = 5",
      "zentrel.dll:HASHSTRINT_GET, name = `n'",
  };
  EXPECT_EQ(expected, trace.lines());
}

}  // namespace
