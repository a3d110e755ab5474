// Byte searches that test sixteen bytes at a time where the processor has SSE2, eight otherwise:
// the run-time's memchr and the string searches built on it may walk byte by byte. They compare
// bytes only; callers that need whole characters check the boundary of what they find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rulib::bytes {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

namespace detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;

inline std::uint64_t load(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The high bit of exactly those bytes of w that equal c (no false hits between bytes).
inline std::uint64_t equalBytes(std::uint64_t w, unsigned char c) noexcept {
  const std::uint64_t x = w ^ (kOnes * c);
  return ~(((x & kLows) + kLows) | x | kLows);
}

// The first byte in memory of a mask from equalBytes (x86 and x64 load little-endian).
inline std::size_t firstByte(std::uint64_t mask) noexcept { return static_cast<std::size_t>(__builtin_ctzll(mask)) / 8; }

}  // namespace detail

// Offset of the first byte c in text[from, n); npos when none.
inline std::size_t findByte(const char* text, std::size_t n, char c, std::size_t from = 0) noexcept {
  const auto u = static_cast<unsigned char>(c);
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i vc = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)), vc));
    if (hits) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t hits = detail::equalBytes(detail::load(text + i), u);
    if (hits) return i + detail::firstByte(hits);
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(text[i]) == u) return i;
  return npos;
}

// Offset of the first occurrence of key (m bytes) in text[from, n); npos when none. An empty key
// is found at from.
inline std::size_t find(const char* text, std::size_t n, const char* key, std::size_t m,
                        std::size_t from = 0) noexcept {
  if (from > n || m > n - from) return npos;
  if (m == 0) return from;
  if (m == 1) return findByte(text, n, key[0], from);
  const auto k0 = static_cast<unsigned char>(key[0]), k1 = static_cast<unsigned char>(key[1]);
  const std::size_t last = n - m;  // the last offset where key fits
  std::size_t i = from;
  // Candidates are offsets whose byte is key[0] and whose next byte is key[1].
#if defined(__SSE2__)
  const __m128i v0 = _mm_set1_epi8(key[0]), v1 = _mm_set1_epi8(key[1]);
  for (; i + 17 <= n && i <= last; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v0), _mm_cmpeq_epi8(b, v1))));
    while (hits) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
      if (at > last) return npos;
      if (std::memcmp(text + at + 2, key + 2, m - 2) == 0) return at;
      hits &= hits - 1;
    }
  }
#endif
  for (; i + 9 <= n && i <= last; i += 8) {
    std::uint64_t hits =
        detail::equalBytes(detail::load(text + i), k0) & detail::equalBytes(detail::load(text + i + 1), k1);
    while (hits) {
      const std::size_t at = i + detail::firstByte(hits);
      if (at > last) return npos;
      if (std::memcmp(text + at + 2, key + 2, m - 2) == 0) return at;
      hits &= hits - 1;
    }
  }
  for (; i <= last; ++i)
    if (static_cast<unsigned char>(text[i]) == k0 && std::memcmp(text + i + 1, key + 1, m - 1) == 0) return i;
  return npos;
}

// The number of bytes c in text[0, n).
inline std::size_t countByte(const char* text, std::size_t n, char c) noexcept {
  std::size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i vc = _mm_set1_epi8(c);
  while (n - i >= 16) {
    // Each byte of sum counts the hits in its lane, for at most 255 steps at a time.
    __m128i sum = _mm_setzero_si128();
    const std::size_t steps = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
    for (std::size_t k = 0; k < steps; ++k, i += 16)
      sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)), vc));
    const __m128i total = _mm_sad_epu8(sum, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
  }
#endif
  for (; i < n; ++i)
    if (text[i] == c) ++count;
  return count;
}

}  // namespace rulib::bytes
