// Fuzzy search as normalisation: pattern and target are rewritten to one form per flag set
// (README.md), the target with a map from every converted byte back to the bytes it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jrecompat/Settings.h"

namespace jrecompat {

class Normaliser {
 public:
  Normaliser(std::uint32_t flags, const Settings& settings);

  std::uint32_t flags() const { return flags_; }

  struct Char {
    std::size_t length;  // source bytes taken: 1, or 2 (a double-byte character, a half-width kana with its mark)
    wchar_t c;           // the normalised character
    bool changed;        // c differs from what the source bytes decode to
    bool ignored;
  };
  // The character at p (< end). combine: a half-width kana takes a following voiced mark.
  Char next(const unsigned char* p, const unsigned char* end, bool combine = true) const;

 private:
  wchar_t builtin(wchar_t c) const;
  wchar_t compose(wchar_t base, wchar_t mark) const;
  void addCustoms(const Settings& settings);
  void addIgnored(const std::wstring& text);

  std::uint32_t flags_;
  std::vector<wchar_t> map_;       // every UTF-16 unit to its normalised form
  std::vector<bool> ignored_;      // by normalised form
};

// The converted target and its map.
struct ConvertedText {
  std::string bytes;
  // Per converted byte: the source offset of the character it came from, bit 31 set when that
  // character took two source bytes.
  std::vector<std::uint32_t> origin;
  int sourceLength = 0;

  // The source area of the converted area [pos, pos + length); false when out of range.
  bool realArea(int pos, int length, int& realPos, int& realLength) const;
  // The converted position of a source position: the character holding it, or the next kept
  // one; -1 when out of range.
  int findPos(int realPos) const;
};

// Converts a pattern: mode 1 a regular expression (literal characters only), mode 2 plain text
// (the result matches it literally). False for another mode.
bool convertPattern(const Normaliser& n, const char* pattern, int mode, std::string& out);

// False for a null or too long text.
bool convertTarget(const Normaliser& n, const char* text, ConvertedText& out);

}  // namespace jrecompat
