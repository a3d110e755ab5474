// Keyword highlighting of the compile window's output, without the window: the rules, and the
// model of the box's last line, so that a line that arrives in several chunks is matched as a
// whole. Positions are characters (a double-byte character of the ANSI code page counts one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zentrel/regex/RegEx.h"

namespace zentrel {

struct HighlightRule {
  std::shared_ptr<HmJre::RegEx> regex;
  std::vector<int> groups;  // group 0 is the whole match
  std::uint32_t color = 0;  // COLORREF
  std::uint32_t back = 0;
  int style = 0;            // CFE_BOLD 1, CFE_ITALIC 2, CFE_UNDERLINE 4
};

// A rule for COMPILE_ADDHILIGHT: opt bit 0 "word", bit 1 "CaseSense"; pos 0 the whole match,
// else every set bit i (0..9) selects group i. False when the keyword does not compile.
bool makeHighlightRule(const char* keyword, int opt, int pos, std::uint32_t color,
                       std::uint32_t back, int style, HighlightRule& rule);

// A range to colour: characters [start, end) counted from the end of the box before the text
// was appended (negative: inside the line that the text continues).
struct HighlightRange {
  std::ptrdiff_t start = 0;
  std::ptrdiff_t end = 0;
  const HighlightRule* rule = nullptr;
};

class Highlighter {
 public:
  // The part of a long last line that is searched again with the next chunk: a line without
  // line end keeps growing, and searching all of it for every chunk would cost its length
  // squared.
  static constexpr std::size_t kCarryMax = 16 * 1024;

  std::vector<HighlightRule>& rules() noexcept { return rules_; }

  // Text appended to the box (code page 932, line feeds as line ends). With `highlight`, the
  // ranges to colour are computed into `ranges` (replaced), in the order they are to be
  // applied (rules applied later win). The model of the last line follows the text in any case.
  void append(const char* ansi, std::size_t length, bool highlight,
              std::vector<HighlightRange>& ranges);
  // The last character of the last line was removed (a backspace of typed input).
  void removeLastChar();
  // The box was emptied.
  void reset() noexcept;

  // The kept end of the box's last line (ANSI) and its length in characters.
  const std::string& lastLine() const noexcept { return lastLine_; }
  std::size_t lastLineChars() const noexcept { return lastLineChars_; }

 private:
  // Ranges of every rule in one line whose first character lies at `lineStart`.
  void scanLine(const std::string& line, std::ptrdiff_t lineStart,
                std::vector<HighlightRange>& ranges) const;

  std::vector<HighlightRule> rules_;
  std::string lastLine_;           // starts at a character boundary
  std::size_t lastLineChars_ = 0;
};

// The look of text that no rule colours.
struct PlainFormat {
  std::uint32_t color = 0;  // COLORREF
  std::uint32_t back = 0;
};

// An RTF fragment of `text` (UTF-16, LF as line end) in its colours, for a rich edit box to take
// at its end in one stream: the parts of `ranges` that lie in the text (from character 0, one
// character per UTF-16 unit) in their rule's format, later ranges over earlier ones, the rest
// plain. The fragment names no font: the text keeps the box's.
std::string highlightedRtf(std::wstring_view text, const std::vector<HighlightRange>& ranges,
                           const PlainFormat& plain);

}  // namespace zentrel
