// Searches that split a block of text into lines: the first byte of a small set, sixteen bytes
// at a time where the processor has SSE2, eight at a time otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rulib/text/ByteSearch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rulib::textfile_detail {

// The first byte of [p, e) that equals a, b or c; e when there is none.
inline const unsigned char* findAnyOf3(const unsigned char* p, const unsigned char* e, unsigned char a,
                                       unsigned char b, unsigned char c) noexcept {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
  for (; e - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  namespace d = rulib::bytes::detail;
  for (; e - p >= 8; p += 8) {
    const std::uint64_t w = d::load(reinterpret_cast<const char*>(p));
    const std::uint64_t hit = d::equalBytes(w, a) | d::equalBytes(w, b) | d::equalBytes(w, c);
    if (hit) return p + d::firstByte(hit);
  }
  for (; p < e; ++p) {
    if (*p == a || *p == b || *p == c) return p;
  }
  return e;
}

// Copies the bytes of [p, e) before the first byte that equals a, b or c to o, and returns their
// number. Writes nothing past o + (e - p).
inline std::size_t copyUntilAnyOf3(const unsigned char* p, const unsigned char* e, unsigned char* o, unsigned char a,
                                   unsigned char b, unsigned char c) noexcept {
  const unsigned char* const start = p;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
  for (; e - p >= 16; p += 16, o += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  namespace d = rulib::bytes::detail;
  for (; e - p >= 8; p += 8, o += 8) {
    const std::uint64_t w = d::load(reinterpret_cast<const char*>(p));
    std::memcpy(o, &w, 8);
    const std::uint64_t hit = d::equalBytes(w, a) | d::equalBytes(w, b) | d::equalBytes(w, c);
    if (hit) return static_cast<std::size_t>(p - start) + d::firstByte(hit);
  }
  for (; p < e && *p != a && *p != b && *p != c; ++p) *o++ = *p;
  return static_cast<std::size_t>(p - start);
}

// Copies a line of [p, e) to o up to where it stops: the first CR, LF or NUL. Returns the number
// of bytes copied.
inline std::size_t copyLine(const unsigned char* p, const unsigned char* e, char* o) noexcept {
  return copyUntilAnyOf3(p, e, reinterpret_cast<unsigned char*>(o), '\r', '\n', '\0');
}

}  // namespace rulib::textfile_detail
