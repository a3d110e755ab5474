// The regular-expression and text exports, called as the editor calls them, with the regex
// component stand-in loaded by path.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

using TextFn = const char*();
using IntFn = int();
using Text1 = const char*(const char*);
using Int1 = int(const char*);
using Int2 = int(const char*, const char*);
using ByIndexText = const char*(int);
using ByIndexInt = int(int);
using GsubFn = const char*(const char*, const char*, const char*, int, int);
using MatchPosFn = int(const char*, const char*, int, int);
using PrintfFn = const char*(const char*, ...);

const std::string kComponent = windowsPath(JRECOMPAT_DLL);
// ComponentVersionAndPath expects this one to report version 369 and be accepted, yet every
// compile through it fails, as MissingOrIncompleteComponentFailsTheCompile checks.
const std::string kPartial = windowsPath(PARTIAL_DLL);
// Reports version 368, which SETHMJREDLL refuses while still keeping the path.
const std::string kOld = windowsPath(OLD_DLL);
// Message that GETLASTERROR gives after a failed compile from MATCHPOS or MATCHSTR; GSUB leaves
// the error text empty instead.
const char kBadPattern[] = "正規表現が正しくありません．";

// Each wrapper looks an export up by name and calls it with the signature the editor uses;
// casesense defaults to 1 and word to 0.
class Exports : public testing::Test {
 protected:
  // ComponentVersionAndPath and NothingBeforeTheFirstSearch expect no component and no last match
  // right after this load.
  Dll dll{zentrelPath()};
  const char* lastError() { return dll.fn<TextFn>("GETLASTERROR")(); }
  int setComponent(const char* path) { return dll.fn<Int1>("SETHMJREDLL")(path); }
  int setComponent(const std::string& path) { return setComponent(path.c_str()); }
  const char* gsub(const char* s, const char* r, const char* g, int cs = 1, int w = 0) {
    return dll.fn<GsubFn>("GSUB")(s, r, g, cs, w);
  }
  const char* matchStr(const char* s, const char* r, const char* g, int cs = 1, int w = 0) {
    return dll.fn<GsubFn>("MATCHSTR")(s, r, g, cs, w);
  }
  int matchPos(const char* s, const char* r, int cs = 1, int w = 0) { return dll.fn<MatchPosFn>("MATCHPOS")(s, r, cs, w); }
  const char* lastText(int i) { return dll.fn<ByIndexText>("GETLASTMATCHSTR")(i); }
  int lastPos(int i) { return dll.fn<ByIndexInt>("GETLASTMATCHPOS")(i); }
  int lastLen(int i) { return dll.fn<ByIndexInt>("GETLASTMATCHLEN")(i); }
};

// With the stand-in component in place.
class Matching : public Exports {
 protected:
  // SETHMJREDLL answers 1 when it accepts a component; a refusal stops the test here instead of
  // failing every search in it.
  void SetUp() override { ASSERT_EQ(1, setComponent(kComponent)); }
};

TEST_F(Exports, CaseConversionSharesTheResultText) {
  const char* upper = dll.fn<Text1>("TOUPPER")("abcソｱ");
  EXPECT_STREQ("ABCソｱ", upper);
  const char* lower = dll.fn<Text1>("TOLOWER")("XYZ表");
  EXPECT_STREQ("xyz表", lower);
  // Both exports answer in one shared text, so the upper-case result is already overwritten by the
  // time lower returns; only single-byte letters change, while ソ and ｱ pass through.
  EXPECT_EQ(upper, lower);
  EXPECT_STREQ("ａｂ", dll.fn<Text1>("TOLOWER")("ＡＢ"));
  // A null text gives the empty text and sets the pointer error message checked next.
  EXPECT_STREQ("", dll.fn<Text1>("TOUPPER")(nullptr));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());
}

TEST_F(Exports, PlainSearches) {
  auto stristr = dll.fn<Int2>("STRISTR");
  auto strrstr = dll.fn<Int2>("STRRSTR");
  EXPECT_EQ(2, stristr("xyABC", "abc"));
  // An empty target is never found by either search.
  EXPECT_EQ(-1, stristr("ABC", ""));
  EXPECT_EQ(-1, strrstr("ABC", ""));
  EXPECT_EQ(2, strrstr("abab", "ab"));
  // 表's second byte is a backslash, but candidates start only at character boundaries, so nothing
  // is found.
  EXPECT_EQ(-1, strrstr("表示", "\\"));
  EXPECT_EQ(-1, stristr(nullptr, "a"));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());
  EXPECT_EQ(-1, strrstr("a", nullptr));
}

// Each export logs its own form: TOUPPER has a colon after the name and TOLOWER none, a null
// argument prints as (null), and the component exports use the shorter zentrel: prefix.
TEST_F(Exports, TraceLineForms) {
  struct Case {
    std::function<void()> call;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[&] { dll.fn<Text1>("TOUPPER")("a"); }, "zentrel.dll:TOUPPER: str = `a'"},
      {[&] { dll.fn<Text1>("TOLOWER")("a"); }, "zentrel.dll:TOLOWER str = `a'"},
      {[&] { dll.fn<Int2>("STRISTR")("a", nullptr); }, "zentrel.dll:STRISTR str = `a', target = `(null)'"},
      {[&] { dll.fn<Int2>("STRRSTR")("a", "b"); }, "zentrel.dll:STRRSTR str = `a', target = `b'"},
      {[&] { gsub("s", "r", "g", 1, 0); }, "zentrel.dll:GSUB: str = `s', reg = `r', getstr = `g', casesense = 1, word = 0"},
      {[&] { matchPos("s", "r", 0, 1); }, "zentrel.dll:MATCHPOS: str = `s', reg = `r', casesense = 0, word = 1"},
      {[&] { lastText(3); }, "zentrel.dll:GETLASTMATCHSTR: i = 3"},
      {[&] { lastPos(-1); }, "zentrel.dll:GETLASTMATCHPOS: i = -1"},
      {[&] { lastLen(0); }, "zentrel.dll:GETLASTMATCHLEN: i = 0"},
      {[&] { dll.fn<PrintfFn>("TRANSLIKESPRINTF")("%a", 'a', "x", 0); }, "zentrel.dll:TRANSLIKESPRINTF: str = `%a'"},
      {[&] { setComponent("nowhere.dll"); }, "zentrel:SETHMJREDLL: path = `nowhere.dll'"},
      {[&] { dll.fn<IntFn>("GETHMJREVERSION")(); }, "zentrel:GETHMJREVERSION:"},
  };
  // A fresh capture per call makes front() that call's first line.
  for (const Case& c : cases) {
    TraceCapture capture;
    c.call();
    ASSERT_FALSE(capture.lines().empty()) << c.line;
    EXPECT_EQ(c.line, capture.lines().front());
  }
}

TEST_F(Exports, TransLikeSprintf) {
  auto fill = dll.fn<PrintfFn>("TRANSLIKESPRINTF");
  EXPECT_STREQ("x and y%", fill("%a and %b%%", 'a', "x", 'b', "y", 0));
  EXPECT_STREQ("%c", fill("%c", 'a', "x", 0));
  // 0x100 | 'a' is 0x161; only the low byte 0x61 is used as the letter, so %a is filled.
  EXPECT_STREQ("表x示", fill("表%a示", 0x100 | 'a', "x", 0));  // only the low byte counts
  EXPECT_STREQ("", lastError());
  // A bad value text: the message and the empty text.
  EXPECT_STREQ("", fill("%a", 'a', reinterpret_cast<const char*>(8), 0));
  EXPECT_STREQ("妥当な文字列ポインタが指定されませんでした．", lastError());
  // A bad template: the empty text without a message.
  EXPECT_STREQ("", fill(nullptr, 'a', "x", 0));
  EXPECT_STREQ("", lastError());
}

TEST_F(Exports, ComponentVersionAndPath) {
  auto version = dll.fn<IntFn>("GETHMJREVERSION");
  // No component path is set when the library loads, so the version is 0.
  EXPECT_EQ(0, version());  // no path at load
  EXPECT_EQ(0, setComponent("Z:\\no\\such\\component.dll"));
  EXPECT_EQ(0, version());
  // Too old: refused, but the path is kept.
  EXPECT_EQ(0, setComponent(kOld));
  EXPECT_EQ(368, version());
  EXPECT_EQ(1, setComponent(kPartial));
  EXPECT_EQ(369, version());
  EXPECT_EQ(1, setComponent(kComponent));
  EXPECT_EQ(0x190, version());
  // A null path is refused and leaves the current component in place.
  EXPECT_EQ(0, setComponent(nullptr));
  EXPECT_EQ(0x190, version());
}

TEST_F(Exports, MissingOrIncompleteComponentFailsTheCompile) {
  // An empty path, a missing file and the partial component all make the compile fail the same
  // way.
  for (const std::string& path : {std::string(), std::string("Z:\\no\\such.dll"), kPartial}) {
    setComponent(path);
    EXPECT_EQ(-1, matchPos("abc", "b")) << path;
    EXPECT_STREQ(kBadPattern, lastError());
    EXPECT_STREQ("", matchStr("abc", "b", "x"));
    EXPECT_STREQ(kBadPattern, lastError());
    EXPECT_STREQ("", gsub("abc", "b", "x"));
    EXPECT_STREQ("", lastError());  // GSUB reports nothing
    EXPECT_EQ(-1, lastPos(0));
  }
}

TEST_F(Matching, NothingBeforeTheFirstSearch) {
  EXPECT_EQ(-1, lastPos(0));
  EXPECT_EQ(-1, lastLen(0));
  EXPECT_STREQ("", lastText(0));
}

TEST_F(Matching, WordRule) {
  struct Case {
    const char* text;
    const char* pattern;
    int word;
    int expected;
  } cases[] = {
      {"abc_def", "def", 1, -1}, {"abc1def", "def", 1, 4}, {"abc_def", "def", 0, 4},
      {"defdef def", "def", 1, 7}, {"アdef", "def", 1, 2}, {"def_", "d.f", 1, -1},
  };
  // "_" is a word character and a digit is not; in "defdef def" the first def is followed by d and
  // the second is preceded by f, so only offset 7 counts.
  for (const Case& c : cases) EXPECT_EQ(c.expected, matchPos(c.text, c.pattern, 1, c.word)) << c.text;
}

TEST_F(Matching, DoubleByteCharactersAreNeverSplit) {
  // The pattern is one escaped backslash; 表's second byte 5C is never a candidate, while the
  // backslash standing alone after ソ matches at 2.
  EXPECT_EQ(-1, matchPos("表示ソフト", "\\\\"));
  EXPECT_EQ(2, matchPos("ソ\\", "\\\\"));
  EXPECT_EQ(-1, matchPos("ア", "A"));
  EXPECT_EQ(4, matchPos("表示ab", "[a-z]+"));
  EXPECT_EQ(2, lastLen(0));
  // "." takes the whole double-byte 表, giving length 2.
  EXPECT_EQ(0, matchPos("表示ab", "."));
  EXPECT_EQ(2, lastLen(0));
  EXPECT_STREQ("表", lastText(0));
}

TEST_F(Matching, GroupsOfTheLastMatch) {
  // "." matches 示 at 2; the whole match is 示(2) + ":"(1) + "ab"(2) = 5 bytes, and group 2 starts
  // at 2 + 3 = 5.
  EXPECT_STREQ("示-ab", matchStr("表示:ab", "(.):(\\w+)", "\\1-\\2"));
  EXPECT_EQ(2, lastPos(0));
  EXPECT_EQ(5, lastLen(0));
  EXPECT_EQ(2, lastPos(1));
  EXPECT_EQ(2, lastLen(1));
  EXPECT_STREQ("ab", lastText(2));
  EXPECT_EQ(5, lastPos(2));
  // A group that did not take part, and indexes outside 0..9.
  EXPECT_EQ(0, matchPos("ab", "a(x)?"));
  EXPECT_EQ(-1, lastPos(1));
  EXPECT_EQ(0, lastLen(1));
  EXPECT_STREQ("", lastText(1));
  EXPECT_EQ(-1, lastPos(10));
  EXPECT_EQ(-1, lastPos(-1));
  // A search that finds nothing clears the last match.
  EXPECT_EQ(-1, matchPos("ab", "z"));
  EXPECT_EQ(-1, lastPos(0));
  EXPECT_STREQ("", lastText(0));
  EXPECT_STREQ("", lastError());
}

TEST_F(Matching, Templates) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\1-\\2", "b-c"}, {"\\0", "\\0"}, {"a\\\\b", "a\\b"}, {"[\\n\\t]", "[\n\t]"}, {"ソ\\1", "ソb"}, {"\\", "\\"}};
  for (const auto& [templ, expected] : cases) EXPECT_STREQ(expected, matchStr("abc", "(b)(c)", templ)) << templ;
  EXPECT_STREQ("", matchStr("abc", "z", "x"));
}

TEST_F(Matching, CaseFolding) {
  EXPECT_EQ(-1, matchPos("ABC", "b", 1));
  EXPECT_EQ(1, matchPos("ABC", "b", 0));
  EXPECT_EQ(1, matchPos("abc", "B", 0));
  // The case-folded search reports the caller's "b" rather than the pattern's "B".
  EXPECT_STREQ("b", lastText(0));  // from the caller's text, not the pattern
  // Escapes keep their meaning when case is ignored: \W is not \w.
  EXPECT_EQ(2, matchPos("ab-", "\\W", 0));
  EXPECT_EQ(0, matchPos("Ｔｅｘ", "ｔｅｘ", 0));
}

TEST_F(Matching, BadPatternReportsAndForgetsTheLastMatch) {
  EXPECT_EQ(0, matchPos("abc", "a"));
  EXPECT_EQ(-1, matchPos("abc", "(a"));
  EXPECT_STREQ(kBadPattern, lastError());
  EXPECT_EQ(-1, lastPos(0));
  EXPECT_EQ(-1, matchPos(nullptr, "a"));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());
}

// The first call creates the regex object and later calls reuse it; a failed match fetches no
// match text.
TEST_F(Matching, MatchStrTraceLines) {
  TraceCapture capture;
  matchStr("abc", "b", "x");
  const std::vector<std::string> first = {"zentrel.dll:MATCHSTR: str = `abc', reg = `b', getstr = `x', casesense = 1, word = 0",
                                          "regex new", "regex setopt", "regex compile", "regex match",
                                          "regex getmatchstr"};
  EXPECT_EQ(first, capture.lines());
  capture.clear();
  matchStr("abc", "z", "x");
  const std::vector<std::string> second = {"zentrel.dll:MATCHSTR: str = `abc', reg = `z', getstr = `x', casesense = 1, word = 0",
                                           "regex setopt", "regex compile", "regex match"};
  EXPECT_EQ(second, capture.lines());
}

// The template in GSUB keeps \0 literal; the full-width ＴＥＸ is not matched by an ASCII pattern
// even with case ignored.
TEST_F(Matching, Gsub) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* templ;
    int caseSense, word;
    const char* expected;
  } cases[] = {
      {"a1b22c333", "[0-9]+", "<\\0>", 1, 0, "a<\\0>b<\\0>c<\\0>"},
      {"key=value; k2=v2", "(\\w+)=(\\w+)", "\\2:\\1", 1, 0, "value:key; v2:k2"},
      {"abc", "x*", "-", 1, 0, "abc"},  // empty matches are refused: no loop
      {"aaa", "a*", "b", 1, 0, "b"},
      {"Abc abc", "abc", "X", 0, 0, "X X"},
      {"abc abcd", "abc", "X", 1, 1, "X abcd"},
      {"-a-a", "-a", "+", 1, 1, "++"},  // the rest is searched afresh: nothing precedes its start
      {"表示\\表", "\\\\", "/", 1, 0, "表示/表"},
      {"", "a", "b", 1, 0, ""},
      {"ＴＥＸとtex", "tex", "[\\0]", 0, 0, "ＴＥＸと[\\0]"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.expected, gsub(c.text, c.pattern, c.templ, c.caseSense, c.word)) << c.text << " " << c.pattern;
  // A bad pattern gives the empty text and leaves the error text empty.
  EXPECT_STREQ("", gsub("abc", "(", "x"));
  EXPECT_STREQ("", lastError());
  // GSUB answers in the shared result text.
  const char* result = gsub("abc", "b", "x");
  dll.fn<Text1>("TOUPPER")("zz");
  EXPECT_STREQ("ZZ", result);
}

// The backtracking patterns over 1 MiB of "a" must come back with -1; after ソ表 is appended it is
// found at 1 << 20 = 1048576, and a{1024} turns the 1048576 a's into 1024 b's.
TEST_F(Matching, HugeAndPathologicalInput) {
  std::string line(1 << 20, 'a');
  EXPECT_EQ(-1, matchPos(line.c_str(), "(a*)*b"));
  EXPECT_EQ(-1, matchPos(line.c_str(), "(a|aa)+$b"));
  line += "ソ表";
  EXPECT_EQ(1 << 20, matchPos(line.c_str(), "ソ表"));
  EXPECT_EQ(0, matchPos(line.c_str(), "a+"));
  EXPECT_EQ(1 << 20, lastLen(0));
  const std::string replaced = gsub(line.c_str(), "a{1024}", "b");
  EXPECT_EQ(std::string(1024, 'b') + "ソ表", replaced);
}

TEST_F(Matching, UnloadFreesTheComponent) {
  EXPECT_EQ(0, matchPos("abc", "a"));
  dll.unload();
  EXPECT_EQ(nullptr, GetModuleHandleA(kComponent.c_str()));
}

}  // namespace
