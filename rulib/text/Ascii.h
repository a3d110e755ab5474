// Case folding of the ASCII letters only: every other byte, lead and trail bytes of double-byte
// characters included, stays as it is.
#pragma once

#include <cstddef>

namespace rulib::ascii {

constexpr unsigned char toUpper(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

constexpr unsigned char toLower(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Whether two NUL-terminated texts are equal once their ASCII letters are folded. Byte by byte:
// for comparing with ASCII names (the second byte of a double-byte character is folded too).
constexpr bool equalNoCase(const char* a, const char* b) noexcept {
  for (; *a && *b; ++a, ++b) {
    if (toUpper(static_cast<unsigned char>(*a)) != toUpper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// Whether text[0, n) ends with suffix (ASCII, any case of its letters).
constexpr bool endsWithNoCase(const char* text, std::size_t n, const char* suffix) noexcept {
  std::size_t m = 0;
  while (suffix[m]) ++m;
  if (n < m) return false;
  for (std::size_t i = 0; i < m; ++i) {
    if (toUpper(static_cast<unsigned char>(text[n - m + i])) != toUpper(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

}  // namespace rulib::ascii
