// Stepping over texts of the ANSI code page: a lead byte (IsDBCSLeadByte) and the byte after it
// form one character and are never separated.
#pragma once

#include <cstddef>

namespace rulib::mbcs {

// 256 flags: nonzero for the lead bytes of the ANSI code page, computed once.
const unsigned char* leadBytes() noexcept;

inline bool isLead(unsigned char c) noexcept { return leadBytes()[c] != 0; }

// Offset of the character after the one at i (i < n). A lead byte in the last position counts
// as a character of its own.
inline std::size_t nextChar(const char* text, std::size_t n, std::size_t i) noexcept {
  return (isLead(static_cast<unsigned char>(text[i])) && i + 1 < n) ? i + 2 : i + 1;
}

// Start of the character that ends at offset i (0 < i <= n), i being a character boundary.
// Counts the run of lead bytes before i - 1: an odd run makes i - 2 the lead of a pair.
std::size_t previousChar(const char* text, std::size_t i) noexcept;

// First occurrence of key (m bytes, m > 0) in text[from, n) that starts at the start of a
// character and does not end inside one; from must itself start a character. npos when none.
std::size_t find(const char* text, std::size_t n, const char* key, std::size_t m, std::size_t from) noexcept;

// Whether the last character of text[0, n) is the single byte c (the 0x5C that ends 表 or ソ
// is not a backslash).
bool endsWithByte(const char* text, std::size_t n, char c) noexcept;

// Length of text[0, n) without a lone lead byte at its end: where a fixed buffer cut a text, the
// cut falls between characters.
std::size_t wholeLength(const char* text, std::size_t n) noexcept;

// Walks a text by characters and answers, for offsets that never decrease, whether an offset is
// the start of a character. Costs one pass over the text in all.
class BoundaryWalker {
 public:
  BoundaryWalker(const char* text, std::size_t n, std::size_t from = 0) noexcept
      : text_(text), n_(n), at_(from) {}
  bool isBoundary(std::size_t i) noexcept {
    while (at_ < i) at_ = nextChar(text_, n_, at_);
    return at_ == i;
  }

 private:
  const char* text_;
  std::size_t n_;
  std::size_t at_;
};

}  // namespace rulib::mbcs
