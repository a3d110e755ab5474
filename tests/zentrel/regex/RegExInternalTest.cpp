// The expression object's own parts that need no component: plain search, rendering, the
// pattern case folding, and the plain text searches.
#include <gtest/gtest.h>

#include <string>

#include "zentrel/regex/RegEx.h"
#include "zentrel/regex/TextSearch.h"

using HmJre::RegEx;

namespace {

struct PlainCase {
  const char* text;
  const char* pattern;
  bool caseSense;
  bool word;
  int expected;  // byte offset, -1 for none
};

class PlainSearch : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainSearch, FindsFirstAcceptedCandidate) {
  const PlainCase& c = GetParam();
  RegEx re;
  ASSERT_TRUE(re.setOption("use_regular", false));
  re.setOption("CaseSense", c.caseSense);
  re.setOption("word", c.word);
  ASSERT_TRUE(re.compile(c.pattern));
  EXPECT_EQ(c.expected >= 0, re.search(c.text, 0)) << c.text << " / " << c.pattern;
  EXPECT_EQ(c.expected, re.matchPos(0));
  if (c.expected >= 0) {
    EXPECT_EQ(static_cast<int>(std::string(c.pattern).size()), re.matchLen(0));
    // The match text is the caller's text at the match, whatever its case.
    EXPECT_EQ(std::string(c.text).substr(c.expected, std::string(c.pattern).size()), re.matchText(0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainSearch,
    testing::Values(
        PlainCase{"hello world", "world", true, false, 6}, PlainCase{"hello world", "World", true, false, -1},
        PlainCase{"hello World", "wORLD", false, false, 6}, PlainCase{"abcabcabd", "abd", true, false, 6},
        PlainCase{"aaaaaab", "aab", true, false, 4}, PlainCase{"x", "x", true, false, 0},
        PlainCase{"abc", "abcd", true, false, -1},
        // Word rule: "_" is a word character, digits are not.
        PlainCase{"abc_def", "def", true, true, -1}, PlainCase{"abc1def", "def", true, true, 4},
        PlainCase{"defx def", "def", true, true, 5}, PlainCase{"def", "def", true, true, 0},
        // A double-byte character before a word is not a word character, even when its second
        // byte is a letter (ア is 83 41).
        PlainCase{"アdef", "def", true, true, 2},
        // No candidate at the second byte of a character: ソ is 83 5C, 表 is 95 5C.
        PlainCase{"ソ\\", "\\", true, false, 2}, PlainCase{"表示", "\\", true, false, -1},
        PlainCase{"アA", "A", true, false, 2}, PlainCase{"ソフト表示", "表示", true, false, 6},
        PlainCase{"ＡＢＣａｂｃ", "ａｂｃ", false, false, 0}));

TEST(PlainCompile, EmptyPatternDoesNotCompile) {
  RegEx re;
  re.setOption("use_regular", false);
  EXPECT_FALSE(re.compile(""));
  EXPECT_FALSE(re.search("abc", 0));
  EXPECT_EQ(-1, re.matchPos(0));
}

TEST(PlainCompile, SearchFromStartAndBeyondText) {
  RegEx re;
  re.setOption("use_regular", false);
  ASSERT_TRUE(re.compile("ab"));
  EXPECT_TRUE(re.search("ab ab ab", 1));
  EXPECT_EQ(3, re.matchPos(0));
  EXPECT_FALSE(re.search("ab", 3));
  EXPECT_FALSE(re.search("ab", 1));
}

TEST(PlainCompile, RegularAndFuzzyNeedTheComponent) {
  HmJre::componentPath().clear();
  RegEx re;
  EXPECT_FALSE(re.compile("a+"));
  std::string message;
  EXPECT_FALSE(re.errorMessage(message));
  EXPECT_TRUE(re.setOption("AIMAI", true));
  EXPECT_FALSE(re.compile("a"));
  EXPECT_FALSE(re.setOption("fuzzy", true));
}

TEST(PlainSearch, LongTextWithManyNearMisses) {
  std::string text(1 << 20, 'a');
  text += "b";
  RegEx re;
  re.setOption("use_regular", false);
  ASSERT_TRUE(re.compile(std::string(100, 'a') + "b"));
  ASSERT_TRUE(re.search(text, 0));
  EXPECT_EQ((1 << 20) - 100, re.matchPos(0));
}

TEST(Render, PlainObjectKeepsTemplate) {
  RegEx re;
  re.setOption("use_regular", false);
  ASSERT_TRUE(re.compile("b"));
  ASSERT_TRUE(re.search("abc", 0));
  EXPECT_EQ("\\1-\\n", re.render("\\1-\\n"));
}

TEST(Render, EscapesWithoutGroups) {
  // A regular object without a match: groups are empty, the escapes still apply.
  RegEx re;
  const std::pair<const char*, const char*> cases[] = {
      {"a\\\\b", "a\\b"},   {"x\\ny\\tz", "x\ny\tz"}, {"\\0", "\\0"},     {"\\q", "\\q"},
      {"\\1-\\2", "-"},     {"end\\", "end\\"},       {"ソ\\1", "ソ"},    {"表\\n", "表\n"}};
  for (const auto& [templ, expected] : cases) EXPECT_EQ(expected, re.render(templ)) << templ;
}

TEST(LowerPattern, KeepsEscapedCharacters) {
  EXPECT_EQ("abc\\Sd\\W", HmJre::lowerPattern("ABC\\SD\\W"));
  EXPECT_EQ("\\\\a", HmJre::lowerPattern("\\\\A"));
  // ソ's second byte is a backslash: not an escape.
  EXPECT_EQ("ソa", HmJre::lowerPattern("ソA"));
  EXPECT_EQ("ａ", HmJre::lowerPattern("Ａ"));
}

TEST(TextSearch, FindLast) {
  using zentrel::findLast;
  EXPECT_EQ(2, findLast("abab", "ab"));
  EXPECT_EQ(-1, findLast("ABC", ""));
  EXPECT_EQ(-1, findLast("ab", "abc"));
  EXPECT_EQ(0, findLast("abc", "abc"));
  EXPECT_EQ(5, findLast("aaaaaa", "a"));
  EXPECT_EQ(-1, findLast("abc", "d"));
  // Not at the second byte of ソ or 表.
  EXPECT_EQ(-1, findLast("ソ表", "\\"));
  EXPECT_EQ(4, findLast("ソ表\\x", "\\"));
  const std::string big = std::string(100000, 'x') + "needle" + std::string(100000, 'x');
  EXPECT_EQ(100000, findLast(big, "needle"));
}

TEST(TextSearch, FindIgnoringCase) {
  using zentrel::findIgnoringCase;
  EXPECT_EQ(1, findIgnoringCase("xABC", "abc"));
  EXPECT_EQ(-1, findIgnoringCase("ABC", ""));
  EXPECT_EQ(-1, findIgnoringCase("ア", "a"));  // 83 41: the A is a second byte
  EXPECT_EQ(2, findIgnoringCase("アa", "A"));
  EXPECT_EQ(0, findIgnoringCase("Ｔｅｘ", "ｔｅｘ"));
}

TEST(TextSearch, FillLetters) {
  using zentrel::LetterValue;
  const LetterValue pairs[] = {{'a', "x"}, {'b', "y"}, {'a', "second"}};
  const std::pair<const char*, const char*> cases[] = {
      {"%a and %b%%", "x and y%"}, {"%c", "%c"},   {"end%", "end%"}, {"%%a", "%a"},
      {"ソ%a表", "ソx表"},          {"%ソ", "%ソ"}, {"", ""},         {"%%%a%", "%x%"}};
  for (const auto& [templ, expected] : cases) EXPECT_EQ(expected, zentrel::fillLetters(templ, pairs, 3)) << templ;
}

}  // namespace
