// The compile window's output as an RTF fragment: the text escaped so that the box shows it as it
// came, every run in the format of the rule that wins there, the rest plain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zentrel/windows/CompileHighlight.h"

namespace {

using zentrel::HighlightRange;
using zentrel::HighlightRule;
using zentrel::PlainFormat;
using zentrel::highlightedRtf;

const PlainFormat kPlain{0x000000, 0xFFFFFF};
const char* const kHead = "{\\rtf1\\ansi\\uc1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;";
const char* const kPlainRun = "\\cf1\\highlight2\\b0\\i0\\ulnone ";

TEST(CompileRtf, TextIsEscapedSoThatTheBoxShowsItAsItCame) {
  struct Case {
    const wchar_t* text;
    const char* body;
  };
  const std::vector<Case> cases = {
      {L"plain", "plain"},
      {L"a\nb\n", "a\\par b\\par "},
      {L"\\{}", "\\\\\\{\\}"},
      {L"x\ty", "x\\tab y"},
      // Units above 0x7FFF are written as negative numbers; each is followed by one substitute.
      {L"\u3042\u8868", "\\u12354?\\u-30616?"},
      {L"\x01\x7f", "\\u1?\\u127?"},
      // A control word's delimiting space is eaten by the reader: the text's own spaces stay.
      {L"\n  x", "\\par   x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(highlightedRtf(c.text, {}, kPlain), std::string(kHead) + "}" + kPlainRun + c.body + "}");
  }
  EXPECT_EQ(highlightedRtf(L"", {}, kPlain), std::string(kHead) + "}}");
}

TEST(CompileRtf, LaterRangesWinAndRangesAreCutToTheText) {
  HighlightRule red;
  red.color = 0x0000FF;
  red.back = 0xFFFFFF;
  red.style = 1;
  HighlightRule blue;
  blue.color = 0xFF0000;
  blue.back = 0x00FFFF;
  blue.style = 6;
  // "abcdefgh": red over [-3, 5) (its part in the box already is not this text's), blue over
  // [3, 6) wins at d and e, an empty range and one past the end change nothing.
  const std::vector<HighlightRange> ranges = {
      {-3, 5, &red}, {3, 6, &blue}, {7, 7, &red}, {8, 12, &blue}};
  const std::string rtf = highlightedRtf(L"abcdefgh", ranges, kPlain);
  const std::string table =
      std::string(kHead) + "\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green255\\blue0;}";
  EXPECT_EQ(rtf, table +
                     "\\cf3\\highlight2\\b\\i0\\ulnone abc"
                     "\\cf4\\highlight5\\b0\\i\\ul def"
                     "\\cf1\\highlight2\\b0\\i0\\ulnone gh}");
}

}  // namespace
