#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rulib/platform/CodePage.h"
#include "rulib/textfile/Readers.h"
#include "rulib/textfile/TextFileDetail.h"

namespace rulib {

namespace {

// Eight bytes below 0x80, none of them CR or LF.
inline bool plainAscii8(const void* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if (w & kHighs) return false;
  const std::uint64_t cr = w ^ (kOnes * '\r');
  const std::uint64_t lf = w ^ (kOnes * '\n');
  return ((((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs) == 0;
}

}  // namespace

TextFile::rUTF7_8::rUTF7_8(Input&& input, unsigned codePage) noexcept : FileRead(std::move(input)), codePage_(codePage) {
  // The byte-order mark is passed over; the first block holds it if the file does.
  if (codePage_ == platform::kUtf8 && e_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
}

// A piece is gathered by the rules for UTF-8 bytes: whole sequences, the size limit counting the
// file's bytes. Well-formed sequences of up to three bytes go straight into their ANSI forms, the
// forms of their units. From the first other sequence on the bytes are kept as they are and the
// system converts them at the end. Neither conversion carries anything across a whole sequence,
// so the two parts join to the system's conversion of the whole piece.
int TextFile::rUTF7_8::read(char* out, int size, bool block) {
  if (!textfile_detail::usable(out, size)) return 0;
  const int limit = size - 2;
  const bool utf8 = codePage_ == platform::kUtf8;
  Piece piece;
  if (!utf8) {
    piece.raw = 0;
    piece.wide = true;
  }
  for (;;) {
    if (utf8) copyWhole(out, piece, limit);
    const int c = peek();
    if (c == kEnd) break;
    if (c == '\r' || c == '\n') {
      if (piece.count > limit) break;
      if (*p_++ == '\r' && peek() == '\n') ++p_;
      out[piece.o++] = '\n';
      ++piece.count;
      if (!block) break;
      continue;
    }
    // A sequence stays whole; it takes only the continuation bytes that follow.
    const int len = utf8 ? textfile_detail::utf8Length(c) : 1;
    if (piece.count + len > limit) break;
    ++p_;
    if (c >= 0x80) {
      if (piece.raw < 0) piece.raw = piece.o;
      piece.wide = true;
    }
    const Piece start = piece;
    out[piece.o++] = static_cast<char>(c);
    ++piece.count;
    for (int k = 1; k < len; ++k) {
      const int d = peek();
      if (d < 0x80 || d > 0xBF) {
        // Cut short: one stray continuation byte stands for it, one U+FFFD in the
        // conversion, which then cannot run on into the bytes after it.
        out[start.o] = static_cast<char>(0x80);
        piece.o = start.o + 1;
        piece.count = start.count + 1;
        break;
      }
      ++p_;
      out[piece.o++] = static_cast<char>(d);
      ++piece.count;
    }
  }
  if (piece.raw < 0 || !piece.wide) {
    out[piece.o] = '\0';
    return piece.o;
  }
  const int rest = piece.o - piece.raw;
  if (wide_.size() < static_cast<std::size_t>(rest)) wide_.resize(static_cast<std::size_t>(rest));
  const int m = platform::toWide(codePage_, 0, out + piece.raw, rest, wide_.data(), rest);
  return piece.raw + textfile_detail::storeAnsi(wide_.data(), m > 0 ? m : 0, out + piece.raw, size - piece.raw);
}

// ASCII and complete UTF-8 sequences that lie whole in the block and fit.
void TextFile::rUTF7_8::copyWhole(char* out, Piece& piece, int limit) {
  const unsigned char* p = p_;
  const unsigned char* const e = e_;
  int o = piece.o;
  int count = piece.count;
  while (p < e && count < limit) {
    const unsigned c = *p;
    if (c < 0x80) {
#if defined(__SSE2__)
      // ASCII up to the next byte above 0x7F, CR or LF, sixteen bytes at a time.
      if (e - p >= 16 && limit - count >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
        const unsigned stops = static_cast<unsigned>(
            _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))) |
            _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        const int k = stops ? __builtin_ctz(stops) : 16;
        if (k == 0) break;  // CR or LF
        p += k;
        o += k;
        count += k;
        continue;
      }
#endif
      if (e - p >= 8 && limit - count >= 8 && plainAscii8(p)) {
        std::memcpy(out + o, p, 8);
        p += 8;
        o += 8;
        count += 8;
        continue;
      }
      if (c == '\r' || c == '\n') break;
      out[o++] = static_cast<char>(c);
      ++p;
      ++count;
      continue;
    }
    if (piece.raw < 0 && c >= 0xE0 && c < 0xF0) {
      // A run of three-byte sequences, most of all Japanese text.
      const unsigned char* q = p;
      while (e - q >= 3 && limit - count >= 3 && q[0] >= 0xE0 && q[0] < 0xF0 && (q[1] & 0xC0) == 0x80 &&
             (q[2] & 0xC0) == 0x80) {
        const unsigned u = (q[0] & 0x0Fu) << 12 | (q[1] & 0x3Fu) << 6 | (q[2] & 0x3Fu);
        if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) break;
        if (const std::uint16_t pair = textfile_detail::UnitForms::knownPair(u)) {
          out[o] = static_cast<char>(pair >> 8);
          out[o + 1] = static_cast<char>(pair & 0xFF);
          o += 2;
        } else {
          const int m = textfile_detail::UnitForms::put(u, out + o);
          if (m == 0) break;
          o += m;
        }
        q += 3;
        count += 3;
      }
      if (q != p) {
        p = q;
        continue;
      }
    }
    const int len = textfile_detail::utf8Length(static_cast<int>(c));
    if (len == 1 || e - p < len || limit - count < len) break;
    int k = 1;
    while (k < len && (p[k] & 0xC0) == 0x80) ++k;
    if (k < len) break;
    if (piece.raw < 0) {
      // Two bytes that are not overlong, or three for a unit from U+0800 on that is no surrogate.
      unsigned u = 0;
      if (len == 2 && c >= 0xC2) {
        u = (c & 0x1F) << 6 | (p[1] & 0x3F);
      } else if (len == 3) {
        u = (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) u = 0;
      }
      // The form is never longer than the sequence.
      const int m = u ? textfile_detail::UnitForms::put(u, out + o) : 0;
      if (m > 0) {
        o += m;
        p += len;
        count += len;
        continue;
      }
      piece.raw = o;
    }
    for (int j = 0; j < len; ++j) out[o + j] = static_cast<char>(p[j]);
    o += len;
    p += len;
    count += len;
    piece.wide = true;
  }
  p_ = p;
  piece.o = o;
  piece.count = count;
}

}  // namespace rulib
