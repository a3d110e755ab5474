// Helpers of the text file reader, shared with its tests.
#pragma once

#include <atomic>
#include <cstdint>

namespace rulib::textfile_detail {

// 256 flags: nonzero for the lead bytes of the ANSI code page (IsDBCSLeadByte), computed once.
const unsigned char* leadBytes();

// Largest number of bytes one UTF-16 unit can need in the ANSI code page, at least 2.
int ansiUnitBytes();

// Converts m UTF-16 units to the ANSI code page into out (size bytes, the zero included) and
// returns the number of bytes stored. When the whole text does not fit, the longest prefix of
// whole characters that does is stored.
int storeAnsi(const wchar_t* w, int m, char* out, int size);

// The ANSI forms of UTF-16 units as the system converts each unit alone, asked once per unit.
class UnitForms {
 public:
  // Stores the form of the unit u (not a surrogate) at out and returns its length: 1 or 2, or 0
  // for a form of neither length.
  static int put(unsigned u, char* out) {
    std::uint16_t form = forms_[u & 0xFFFF].load(std::memory_order_relaxed);
    if (form == 0) form = ask(u & 0xFFFF);
    if (form == kNone) return 0;
    if (form < 0x200) {
      out[0] = static_cast<char>(form & 0xFF);
      return 1;
    }
    out[0] = static_cast<char>(form >> 8);
    out[1] = static_cast<char>(form & 0xFF);
    return 2;
  }
  // The form of the unit u as a pair (first byte high) when it is one and known already, else 0.
  static std::uint16_t knownPair(unsigned u) {
    const std::uint16_t form = forms_[u & 0xFFFF].load(std::memory_order_relaxed);
    return static_cast<unsigned>(form - 0x8100u) < static_cast<unsigned>(kNone - 0x8100u) ? form : 0;
  }

 private:
  // A form is 0x100 | b for the byte b, a pair as it stands (its first byte 0x81 or above), or
  // kNone; 0 while the system has not been asked.
  static constexpr std::uint16_t kNone = 0xFFFF;
  static std::uint16_t ask(unsigned u);
  static std::atomic<std::uint16_t> forms_[0x10000];
};

// Makes a code-page text safe to step over by characters: a lead byte followed by NUL, CR or
// LF is replaced by '?'. A lead byte in the last position is left alone; the result says
// whether there is one.
bool settlePairs(char* text, int n);

}  // namespace rulib::textfile_detail
