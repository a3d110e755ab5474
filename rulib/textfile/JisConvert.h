// Incremental conversions of EUC-JP and ISO-2022-JP into Shift_JIS (code page 932), fed byte
// chunks of any size. A sequence cut by the end of a chunk is held back and completed by the
// next one; flush() settles what is held at the end of the input. CR and LF pass unchanged.
#pragma once

#include <cstddef>
#include <string>

namespace rulib::jis {

// What stands for a character that has no form in code page 932 or bytes that form none.
constexpr char kSubstitute = '?';

// EUC-JP: ASCII; JIS X 0208 pairs (A1-FE A1-FE); 0x8E and one byte of half-width katakana;
// 0x8F and a JIS X 0212 pair. A byte that starts no valid sequence becomes kSubstitute; a
// single shift before a line end or at the end of the input is dropped.
class EucJpToSjis {
 public:
  // Appends the Shift_JIS form of p[0, n) to out.
  void convert(const unsigned char* p, std::size_t n, std::string& out);
  // Settles a sequence held back at the end of the input; the converter is then fresh.
  void flush(std::string& out);

 private:
  unsigned char held_[4] = {};
  std::size_t heldCount_ = 0;
};

// ISO-2022-JP: ESC ( B and ESC ( J select ASCII, ESC ( I half-width katakana, ESC $ @, ESC $ B
// (and ESC $ ( @, ESC $ ( B) JIS X 0208, ESC $ ( D JIS X 0212; other escapes leave the set as
// it is. Every line end (CR or LF) returns to ASCII. The set in use is kept across chunks.
class Iso2022JpToSjis {
 public:
  void convert(const unsigned char* p, std::size_t n, std::string& out);
  // Settles a sequence held back at the end of the input and returns to ASCII.
  void flush(std::string& out);

  enum Set : int { kAscii = 0, kKatakana = 1, kJis0208 = 2, kJis0212 = 3 };
  Set set() const noexcept { return set_; }

 private:
  Set set_ = kAscii;
  unsigned char held_[4] = {};
  std::size_t heldCount_ = 0;
};

// The code page 932 form of a JIS X 0208 row and cell (1-94 each), in the codes that the
// system's own conversion from Unicode gives (IBM extensions as FA-FC rather than ED-EE, the
// row-13 duplicates of row-2 symbols as row 2). Stores 2 bytes at out.
void jis0208ToSjis(int row, int cell, char* out);

// Appends the code page 932 form of a JIS X 0212 row and cell (1-94 each): the system's
// conversion of its character, or one kSubstitute when code page 932 has no form for it.
void appendJis0212(int row, int cell, std::string& out);

}  // namespace rulib::jis
