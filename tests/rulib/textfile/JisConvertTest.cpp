// The incremental EUC-JP and ISO-2022-JP converters: whole inputs, every split into two chunks,
// byte by byte, and the codes they give beside the system's own conversion from Unicode.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rulib/textfile/JisConvert.h"
#include "tests/rulib/textfile/ReadHelpers.h"

namespace {

using textfile_test::ansi;

// One input and the code page 932 bytes it must give however it is cut into chunks; the name only
// labels failures through SCOPED_TRACE.
struct ConvertCase {
  const char* name;
  std::string input;
  std::string expected;
};

// The Shift_JIS text for the input fed in the given chunk sizes (the rest in one last chunk),
// then flushed.
template <class Conv>
std::string convertInChunks(const std::string& input, const std::vector<std::size_t>& sizes) {
  // A fresh converter for each call, so no set or held byte from an earlier split can leak into
  // this one.
  Conv conv;
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t at = 0;
  for (std::size_t size : sizes) {
    // Clamped to what is left, so a size past the end feeds only the remaining bytes; with a
    // 3-byte input and sizes {5}, this chunk takes 3 bytes and the last one takes 0.
    const std::size_t n = std::min(size, input.size() - at);
    conv.convert(p + at, n, out);
    at += n;
  }
  // The last chunk is whatever the sizes did not cover, often zero bytes, so an empty convert call
  // is exercised as well.
  conv.convert(p + at, input.size() - at, out);
  // flush comes once, after every chunk, so whatever the converter still holds is settled only
  // when the whole input has been seen.
  conv.flush(out);
  return out;
}

template <class Conv>
void checkConversions(const std::vector<ConvertCase>& cases) {
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No sizes: the whole input arrives in the single last chunk.
    EXPECT_EQ(c.expected, convertInChunks<Conv>(c.input, {}));
    // k runs up to the input size, so both an empty first chunk and an empty last chunk are tried;
    // a 3-byte input gives the splits 0|3, 1|2, 2|1 and 3|0.
    for (std::size_t k = 0; k <= c.input.size(); ++k) {
      EXPECT_EQ(c.expected, convertInChunks<Conv>(c.input, {k})) << "split at " << k;
    }
    // One-byte chunks for every byte, so each multi-byte sequence and escape is cut at every
    // position.
    EXPECT_EQ(c.expected, convertInChunks<Conv>(c.input, std::vector<std::size_t>(c.input.size(), 1)))
        << "byte by byte";
  }
}

TEST(JisConvert, EucJp) {
  // Where an expected character is given in Unicode, ansi() turns it into the system's own code
  // page bytes, so the comparison is against the system's choice of code.
  checkConversions<rulib::jis::EucJpToSjis>({
      {"ASCII and JIS X 0208", "a\xC6\xFC\xCB\xDC" "b\r\n", "a日本b\r\n"},
      {"half-width katakana is one byte", "\x8E\xB6\x8E\xDEx", "\xB6\xDEx"},
      // IBM extensions arrive through the NEC-selected rows 89-92.
      {"IBM extension", "\xFC\xE2", ansi(L"\u9AD9")},
      {"row-13 duplicate of a row-2 symbol", "\xAD\xF0", ansi(L"\u2252")},
      {"row-13 character of its own", "\xAD\xA1", ansi(L"\u2460")},
      {"JIS X 0212 that code page 932 has", "\x8F\xB0\xA9x", ansi(L"\u4E28") + "x"},
      {"JIS X 0212 that it lacks is one substitute", "\x8F\xB0\xA1x", "?x"},
      {"JIS X 0212 row out of range", "\x8F\xA0\xA1\xA2", "?、"},
      {"JIS X 0212 cell cut by a line end", "\x8F\xB0\nx", "?\nx"},
      {"JIS X 0212 cut by the end", "a\x8F\xB0", "a?"},
      {"single shift before a line end", "\x8E\nx", "\nx"},
      {"single shift last", "a\x8E", "a"},
      {"single shift before a lead byte", "\x8E\xE0x", "?x"},
      {"first byte last", "a\xC6", "a?"},
      {"first byte before a line end", "\xC6\r\n", "?\r\n"},
      {"byte outside the sets", "\xA0\xC6\xFC", "?日"},
  });
}

TEST(JisConvert, Iso2022Jp) {
  // Escapes choose the set that the following bytes are read in, and "?" appears where a character
  // cannot be given.
  checkConversions<rulib::jis::Iso2022JpToSjis>({
      {"JIS X 0208 and back", "a\x1B$BF|K\\\x1B(Bb", "a日本b"},
      {"old JIS X 0208 and JIS Roman", "\x1B$@$\"\x1B(Jc", "あc"},
      {"long form of JIS X 0208", "\x1B$(BF|\x1B(B", "日"},
      {"half-width katakana", "\x1B(I6^\x1B(Bx", "\xB6\xDEx"},
      {"katakana, out of its range", "\x1B(I`6", "?\xB6"},
      {"IBM extension", "\x1B$B|b\x1B(B", ansi(L"\u9AD9")},
      {"JIS X 0212 that code page 932 has", "\x1B$(D0)\x1B(Bx", ansi(L"\u4E28") + "x"},
      {"JIS X 0212 that it lacks is one substitute", "\x1B$(D0!0)\x1B(B", "?" + ansi(L"\u4E28")},
      {"every line end returns to ASCII", "\x1B$BF|\nF|\x1B(I6\r6", "日\nF|\xB6\r6"},
      {"other escapes keep the set", "\x1B$BF|\x1B$AF|\x1B(B", "日日"},
      {"escape cut by a line end", "a\x1B$\nb\x1B\nc", "a\nb\nc"},
      {"long escape cut by a line end", "a\x1B$(\nF|", "a\nF|"},
      {"escape last", "ab\x1B$", "ab"},
      {"first byte last", "\x1B$BF", "?"},
      {"row out of range", "\x1B$B !!", "?　"},
      {"lead byte in ASCII", "a\x93" "b", "a?b"},
  });
}

// A set chosen in one chunk holds for the next, and flush() ends it.
TEST(JisConvert, IsoSetLastsAcrossChunksUntilFlush) {
  // One converter across several calls, with set() read between them.
  rulib::jis::Iso2022JpToSjis conv;
  std::string out;
  const std::string first = "\x1B$BF|";
  conv.convert(reinterpret_cast<const unsigned char*>(first.data()), first.size(), out);
  EXPECT_EQ(rulib::jis::Iso2022JpToSjis::kJis0208, conv.set());
  conv.convert(reinterpret_cast<const unsigned char*>("K\\"), 2, out);
  conv.flush(out);
  // After flush the set is ASCII again, so the same "K\" bytes that gave 本 under JIS X 0208 now
  // come through as they are.
  EXPECT_EQ(rulib::jis::Iso2022JpToSjis::kAscii, conv.set());
  conv.convert(reinterpret_cast<const unsigned char*>("K\\"), 2, out);
  conv.flush(out);
  EXPECT_EQ("日本K\\", out);
}

// Every JIS X 0208 character that code page 932 has comes out in the code the system gives for
// its Unicode character, whichever way it arrives.
TEST(JisConvert, EveryJis0208CharacterGivesTheSystemsCode) {
  // Counts the cells that were compared; the bound at the end fails if nearly every cell was
  // skipped.
  int checked = 0;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      char pair[2];
      rulib::jis::jis0208ToSjis(row, cell, pair);
      wchar_t w[2];
      // MB_ERR_INVALID_CHARS makes the call fail on pairs that code page 932 lacks, so those cells
      // are skipped rather than compared with a default character.
      if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, w, 2) != 1) continue;
      const std::string viaUnicode = ansi(std::wstring(1, w[0]));
      // The pair must survive the trip through Unicode unchanged; ASSERT stops the test at the
      // first cell that does not.
      ASSERT_EQ(viaUnicode, std::string(pair, 2)) << "row " << row << " cell " << cell;
      // The EUC-JP form adds 0xA0 to the row and to the cell, so row 1, cell 1 becomes A1 A1.
      const std::string euc = {static_cast<char>(row + 0xA0), static_cast<char>(cell + 0xA0)};
      EXPECT_EQ(viaUnicode, convertInChunks<rulib::jis::EucJpToSjis>(euc, {}));
      ++checked;
    }
  }
  EXPECT_GT(checked, 7000);
}

}  // namespace
