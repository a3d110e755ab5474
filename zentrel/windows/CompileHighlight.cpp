#include "zentrel/windows/CompileHighlight.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rulib/text/Mbcs.h"

namespace zentrel {

namespace {

// Counts characters up to byte offsets that never decrease.
class CharCounter {
 public:
  CharCounter(const std::string& text) noexcept : text_(text) {}
  std::size_t charsTo(std::size_t offset) noexcept {
    while (at_ < offset && at_ < text_.size()) {
      at_ = rulib::mbcs::nextChar(text_.data(), text_.size(), at_);
      ++chars_;
    }
    return chars_;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
  std::size_t chars_ = 0;
};

std::size_t countChars(const char* text, std::size_t n) noexcept {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < n; i = rulib::mbcs::nextChar(text, n, i)) ++chars;
  return chars;
}

}  // namespace

bool makeHighlightRule(const char* keyword, int opt, int pos, std::uint32_t color,
                       std::uint32_t back, int style, HighlightRule& rule) {
  auto regex = std::make_shared<HmJre::RegEx>();
  regex->setOption("word", (opt & 1) != 0);
  regex->setOption("CaseSense", (opt & 2) != 0);
  if (!regex->compile(keyword)) return false;
  rule.regex = std::move(regex);
  rule.groups.clear();
  if (pos == 0) {
    rule.groups.push_back(0);
  } else {
    for (int i = 0; i < HmJre::RegEx::kGroups; ++i)
      if (pos & (1 << i)) rule.groups.push_back(i);
  }
  rule.color = color;
  rule.back = back;
  rule.style = style;
  return true;
}

void Highlighter::append(const char* ansi, std::size_t length, bool highlight,
                         std::vector<HighlightRange>& ranges) {
  ranges.clear();
  const bool scan = highlight && !rules_.empty();
  std::ptrdiff_t consumed = 0;  // characters of the text before the current piece
  bool first = true;
  std::size_t from = 0;
  for (;;) {
    const void* lf = length > from ? std::memchr(ansi + from, '\n', length - from) : nullptr;
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - ansi) : length;
    const std::size_t pieceChars = countChars(ansi + from, end - from);
    // The first piece continues the box's last line: it is matched together with it.
    const std::ptrdiff_t lineStart =
        first ? -static_cast<std::ptrdiff_t>(lastLineChars_) : consumed;
    if (first) {
      lastLine_.append(ansi + from, end - from);
      lastLineChars_ += pieceChars;
    } else {
      lastLine_.assign(ansi + from, end - from);
      lastLineChars_ = pieceChars;
    }
    if (scan && !lastLine_.empty()) scanLine(lastLine_, lineStart, ranges);
    if (!lf) break;
    consumed += static_cast<std::ptrdiff_t>(pieceChars) + 1;
    first = false;
    from = end + 1;
  }
  // Keep only the end of a long line for the next chunk.
  if (lastLine_.size() > kCarryMax) {
    std::size_t cut = 0;
    std::size_t dropped = 0;
    while (lastLine_.size() - cut > kCarryMax) {
      cut = rulib::mbcs::nextChar(lastLine_.data(), lastLine_.size(), cut);
      ++dropped;
    }
    lastLine_.erase(0, cut);
    lastLineChars_ -= dropped;
  }
}

void Highlighter::scanLine(const std::string& line, std::ptrdiff_t lineStart,
                           std::vector<HighlightRange>& ranges) const {
  for (const HighlightRule& rule : rules_) {
    CharCounter counter(line);
    std::size_t start = 0;
    while (start <= line.size() && rule.regex->search(line, start)) {
      const int pos = rule.regex->matchPos(0);
      const int len = rule.regex->matchLen(0);
      if (pos < 0 || static_cast<std::size_t>(pos) < start) break;
      // Groups are reported in ascending order of their number; a group may start before an
      // earlier one, so each is counted on its own walker when it lies behind.
      for (int g : rule.groups) {
        const int gp = rule.regex->matchPos(g);
        const int gl = rule.regex->matchLen(g);
        if (gp < 0 || gl <= 0) continue;
        std::size_t a;
        std::size_t b;
        if (static_cast<std::size_t>(gp) >= static_cast<std::size_t>(pos)) {
          CharCounter inner = counter;
          a = inner.charsTo(static_cast<std::size_t>(gp));
          b = inner.charsTo(static_cast<std::size_t>(gp + gl));
        } else {
          CharCounter inner(line);
          a = inner.charsTo(static_cast<std::size_t>(gp));
          b = inner.charsTo(static_cast<std::size_t>(gp + gl));
        }
        ranges.push_back({lineStart + static_cast<std::ptrdiff_t>(a),
                          lineStart + static_cast<std::ptrdiff_t>(b), &rule});
      }
      // The next search starts at the end of the match; an empty match moves on by one
      // character, so that the search ends and later matches are still found.
      std::size_t next = static_cast<std::size_t>(pos + len);
      if (len == 0) {
        if (next >= line.size()) break;
        next = rulib::mbcs::nextChar(line.data(), line.size(), next);
      }
      counter.charsTo(static_cast<std::size_t>(pos));
      start = next;
    }
  }
}

void Highlighter::removeLastChar() {
  if (lastLine_.empty()) return;
  lastLine_.resize(rulib::mbcs::previousChar(lastLine_.data(), lastLine_.size()));
  if (lastLineChars_ > 0) --lastLineChars_;
}

std::string highlightedRtf(std::wstring_view text, const std::vector<HighlightRange>& ranges,
                           const PlainFormat& plain) {
  // The rule of each character: later ranges win.
  std::vector<const HighlightRule*> ruleAt(text.size(), nullptr);
  for (const HighlightRange& r : ranges) {
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(text.size());
    const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, r.start);
    const std::ptrdiff_t b = std::min(size, r.end);
    for (std::ptrdiff_t i = a; i < b; ++i) ruleAt[static_cast<std::size_t>(i)] = r.rule;
  }
  // Colour table: entry 0 is the reader's automatic colour, so indexes start at 1.
  std::vector<std::uint32_t> colors;
  auto colorIndex = [&colors](std::uint32_t c) {
    const auto at = std::find(colors.begin(), colors.end(), c & 0xFFFFFFu);
    if (at != colors.end()) return static_cast<int>(at - colors.begin()) + 1;
    colors.push_back(c & 0xFFFFFFu);
    return static_cast<int>(colors.size());
  };
  colorIndex(plain.color);
  colorIndex(plain.back);
  for (const HighlightRange& r : ranges) {
    colorIndex(r.rule->color);
    colorIndex(r.rule->back);
  }

  std::string out = "{\\rtf1\\ansi\\uc1{\\colortbl;";
  char word[48];
  for (std::uint32_t c : colors) {
    std::snprintf(word, sizeof word, "\\red%u\\green%u\\blue%u;", c & 0xFF, (c >> 8) & 0xFF,
                  (c >> 16) & 0xFF);
    out += word;
  }
  out += '}';
  out.reserve(out.size() + text.size() * 2 + 64);
  bool first = true;
  const HighlightRule* current = nullptr;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const HighlightRule* rule = ruleAt[i];
    if (first || rule != current) {
      const std::uint32_t color = rule ? rule->color : plain.color;
      const std::uint32_t back = rule ? rule->back : plain.back;
      const int style = rule ? rule->style : 0;
      std::snprintf(word, sizeof word, "\\cf%d\\highlight%d%s%s%s ", colorIndex(color),
                    colorIndex(back), style & 1 ? "\\b" : "\\b0", style & 2 ? "\\i" : "\\i0",
                    style & 4 ? "\\ul" : "\\ulnone");
      out += word;
      current = rule;
      first = false;
    }
    const wchar_t c = text[i];
    if (c == L'\n') {
      out += "\\par ";
    } else if (c == L'\t') {
      out += "\\tab ";
    } else if (c == L'\\' || c == L'{' || c == L'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Any other unit by its number (signed 16 bits) and one substitute character, which a
      // reader that knows the number skips.
      std::snprintf(word, sizeof word, "\\u%d?", static_cast<int>(static_cast<std::int16_t>(c)));
      out += word;
    }
  }
  out += '}';
  return out;
}

void Highlighter::reset() noexcept {
  lastLine_.clear();
  lastLineChars_ = 0;
}

}  // namespace zentrel
