// Stepping over code page 932 texts: lead bytes at both ends of both lead ranges, trail bytes that
// look like "\" (表 is 95 5C, ソ is 83 5C), lone lead bytes at the end, runs of lead-range bytes.
// Runs under the ANSI code page 932 the test session sets.
#include <gtest/gtest.h>

#include <string>

#include "rulib/text/Ascii.h"
#include "rulib/text/Mbcs.h"

namespace {

namespace mbcs = rulib::mbcs;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

TEST(Mbcs, LeadBytesAreThoseOfCodePage932) {
  const struct {
    unsigned char byte;
    bool lead;
  } cases[] = {{0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true},  {0x9F, true}, {0xA0, false},
               {0xA1, false}, {0xDF, false}, {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false}};
  for (const auto& c : cases) EXPECT_EQ(c.lead, mbcs::isLead(c.byte)) << std::hex << int(c.byte);
}

TEST(Mbcs, NextCharSteppsOverWholeCharacters) {
  const struct {
    std::string text;
    std::size_t at, next;
  } cases[] = {
      {"a\\", 0, 1},
      {"\x81\x5C", 0, 2},      // first lead byte, "\" as trail
      {"\x9F\x5C", 0, 2},      // last of the first range
      {"\xE0\x5C", 0, 2},      // first of the second range
      {"\xFC\x5C", 0, 2},      // last of the second range
      {"\x80\x5C", 0, 1},      // below the lead ranges
      {"\xA0\x5C", 0, 1},      // between them
      {"\xDF\x5C", 0, 1},      // half-width katakana is one byte
      {"\xFD\x5C", 0, 1},      // above them
      {"a\x81", 1, 2},         // a lone lead byte at the end is a character of its own
      {"\x81\x81\x81", 2, 3},  // the third lead-range byte as the start of a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.next, mbcs::nextChar(c.text.data(), c.text.size(), c.at)) << testing::PrintToString(c.text);
  }
}

TEST(Mbcs, PreviousCharFindsTheStartOfTheLastCharacter) {
  const struct {
    std::string text;
    std::size_t start;  // of the character ending the text
  } cases[] = {
      {"", 0},
      {"a", 0},
      {"ab", 1},
      {"\x95\x5C", 0},               // 表
      {"a\x83\x5C", 1},              // ソ after a letter
      {"\x83\x5C\\", 2},             // a real "\" after ソ
      {"\x81\x81\x5C", 2},           // pair 81 81, then "\"
      {"\x81\x81\x81\x5C", 2},       // 81 81, then pair 81 5C
      {"\x95\x5C\x81\x81\x81\x5C", 4},
      {"\xDF\x5C", 1},               // half-width kana, then "\"
      {"\x5C\x81\x40", 1},           // the lead-range run stops at a trail-range byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.start, mbcs::previousChar(c.text.data(), c.text.size())) << testing::PrintToString(c.text);
  }
}

TEST(Mbcs, EndsWithByteTakesOnlyAWholeCharacter) {
  const struct {
    std::string text;
    bool endsWithBackslash;
  } cases[] = {
      {"", false},          {"\\", true},         {"C:\\dir\\", true},   {"C:\\\x95\x5C", false},
      {"C:\\\x95\x5C\\", true}, {"\x81\x81\x5C", true}, {"\x81\x81\x81\x5C", false}, {"\xDF\x5C", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.endsWithBackslash, mbcs::endsWithByte(c.text.data(), c.text.size(), '\\'))
        << testing::PrintToString(c.text);
  }
}

TEST(Mbcs, FindMatchesOnlyOnCharacterBoundaries) {
  const struct {
    std::string text, key;
    std::size_t from, at;
  } cases[] = {
      {"\x95\x5C\\x", "\\", 0, 2},      // the trail of 表 is passed over
      {"\x83\x5C", "\\", 0, npos},      // ソ holds no "\"
      {"a\\b\\c", "\\", 2, 3},
      {"abc", "c", 3, npos},
      {"abc", "c", 4, npos},            // from past the end
      {"ab", "abc", 0, npos},           // key longer than the text
      {"abc", "", 0, npos},             // an empty key occurs nowhere
      {"\x81\x40", "\x81", 0, npos},    // a key ending in a lead byte would split a character
      {"a\x81", "\x81", 0, 1},          // ... unless the text ends there too
      {"\x81\x81\x81\x40", "\x81\x40", 0, 2},
      {"\x81\x81\x40", "\x81\x40", 0, npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.at, mbcs::find(c.text.data(), c.text.size(), c.key.data(), c.key.size(), c.from))
        << testing::PrintToString(c.text) << " / " << testing::PrintToString(c.key);
  }
}

TEST(Mbcs, WholeLengthDropsALoneLeadByteAtTheEnd) {
  const struct {
    std::string text;
    std::size_t whole;
  } cases[] = {
      {"", 0}, {"ab", 2}, {"ab\x81", 2}, {"ab\x81\x40", 4}, {"\x81\x81\x81", 2}, {"\x81\x81", 2}, {"\xDF", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.whole, mbcs::wholeLength(c.text.data(), c.text.size())) << testing::PrintToString(c.text);
  }
}

TEST(Ascii, FoldsOnlyAsciiLetters) {
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(lower ? c - 32 : c, rulib::ascii::toUpper(b)) << c;
    EXPECT_EQ(upper ? c + 32 : c, rulib::ascii::toLower(b)) << c;
  }
}

TEST(Ascii, ComparesIgnoringCase) {
  using rulib::ascii::endsWithNoCase;
  using rulib::ascii::equalNoCase;
  EXPECT_TRUE(equalNoCase("CurrentUser", "CURRENTUSER"));
  EXPECT_TRUE(equalNoCase("", ""));
  EXPECT_FALSE(equalNoCase("USERS", "USER"));
  EXPECT_FALSE(equalNoCase("USER", "USERS"));
  EXPECT_FALSE(equalNoCase("[", "{"));  // 0x5B and 0x7B are no letters
  const std::string tex = "main.TeX";
  EXPECT_TRUE(endsWithNoCase(tex.data(), tex.size(), ".tex"));
  EXPECT_FALSE(endsWithNoCase(tex.data(), tex.size() - 1, ".tex"));
  EXPECT_FALSE(endsWithNoCase("tex", 3, ".tex"));
  EXPECT_TRUE(endsWithNoCase(".tex", 4, ".tex"));
  EXPECT_TRUE(endsWithNoCase("", 0, ""));
}

}  // namespace
