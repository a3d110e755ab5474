// Code page 932 as the matcher sees it: one single byte or one double-byte character is one
// UTF-16 unit (code page 932 maps into the BMP only), so byte positions are pointer differences.
//
// A double-byte character is a lead byte (IsDBCSLeadByteEx(932)) followed by a trail byte
// (0x40-0x7E, 0x80-0xFC). A lead byte followed by anything else, or by the end of the text, is
// a character of its own: a broken pair never swallows a line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace jrecompat {

// Stands for bytes that decode to no character (a lone lead byte, an unassigned pair).
constexpr wchar_t kNoChar = 0xFFFD;
// No code page 932 encoding in Cp932Table::encode.
constexpr std::uint16_t kNoUnit = 0xFFFF;

struct Cp932Table {
  bool lead[256];
  bool trail[256];
  wchar_t single[256];
  wchar_t pair[65536];    // by (lead << 8) | trail
  std::uint16_t encode[65536];  // UTF-16 unit -> byte (< 0x100) or (lead << 8) | trail, or kNoUnit
};

// Built once from MultiByteToWideChar; thread-safe.
const Cp932Table& cp932();

// Set by cp932(): the iterator reads the table without a guard on every step.
extern const Cp932Table* g_cp932;

// Length in bytes (1 or 2) of the character at p; p < end.
inline std::size_t unitLength(const unsigned char* p, const unsigned char* end) {
  const Cp932Table& t = *g_cp932;
  return (t.lead[p[0]] && p + 1 < end && t.trail[p[1]]) ? 2 : 1;
}

// The character at p; p < end.
inline wchar_t decodeAt(const unsigned char* p, const unsigned char* end) {
  const Cp932Table& t = *g_cp932;
  const unsigned b = p[0];
  if (t.lead[b] && p + 1 < end && t.trail[p[1]]) return t.pair[(b << 8) | p[1]];
  return t.single[b];
}

// True when p (begin < p < end) is the second byte of a double-byte character. begin is a
// character boundary; the scan back counts the run of lead bytes before p.
inline bool isTrailAt(const unsigned char* begin, const unsigned char* p) {
  const Cp932Table& t = *g_cp932;
  if (p <= begin || !t.trail[*p] || !t.lead[p[-1]]) return false;
  const unsigned char* r = p - 1;
  while (r > begin && t.lead[r[-1]]) --r;
  return ((p - r) & 1) == 1;
}

// Encodes one UTF-16 unit as code page 932 bytes; false when it has no encoding.
bool encodeUnit(wchar_t c, std::string& out);

// The whole text as UTF-16, one unit per character.
std::wstring decode(const unsigned char* begin, const unsigned char* end);

// Walks code page 932 bytes as UTF-16 units. Carries the text's bounds: the end so that a lead
// byte in the last position is never paired with what lies beyond, the beginning for the
// backward step.
class Cp932Iterator {
 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = wchar_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const wchar_t*;
  using reference = wchar_t;

  Cp932Iterator() = default;
  Cp932Iterator(const unsigned char* p, const unsigned char* begin, const unsigned char* end)
      : p_(p), begin_(begin), end_(end) {}

  const unsigned char* bytes() const { return p_; }

  wchar_t operator*() const { return decodeAt(p_, end_); }
  Cp932Iterator& operator++() {
    p_ += unitLength(p_, end_);
    return *this;
  }
  Cp932Iterator operator++(int) {
    Cp932Iterator old = *this;
    ++*this;
    return old;
  }
  Cp932Iterator& operator--() {
    const unsigned char* q = p_ - 1;
    p_ = isTrailAt(begin_, q) ? q - 1 : q;
    return *this;
  }
  Cp932Iterator operator--(int) {
    Cp932Iterator old = *this;
    --*this;
    return old;
  }
  friend bool operator==(const Cp932Iterator& a, const Cp932Iterator& b) { return a.p_ == b.p_; }
  friend bool operator!=(const Cp932Iterator& a, const Cp932Iterator& b) { return a.p_ != b.p_; }

 private:
  const unsigned char* p_ = nullptr;
  const unsigned char* begin_ = nullptr;
  const unsigned char* end_ = nullptr;
};

}  // namespace jrecompat
