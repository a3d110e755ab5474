// The completion list benchmark's items, also sorted by the tests: LaTeX-like command names and
// Japanese words of code page 932, from fixed seeds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The linear congruential generator of the benchmark's lists: 15 bits a draw.
struct ListBoxRandom {
  std::uint32_t state;
  unsigned operator()() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  }
};

// A backslash and 5..15 letters, a few with a star; byte-sorted, without duplicates.
inline std::vector<std::string> listBoxWords(std::size_t count) {
  ListBoxRandom next{12345};
  std::vector<std::string> words;
  words.reserve(count);
  while (words.size() < count) {
    std::string w = "\\";
    const int length = 5 + static_cast<int>(next() % 11);
    for (int i = 0; i < length; ++i) {
      const unsigned r = next() % 30;
      w += r < 26 ? static_cast<char>('a' + r) : static_cast<char>('a' + next() % 6);
    }
    if (next() % 10 == 0) w += '*';
    words.push_back(std::move(w));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// Two to six characters each: hiragana, katakana, half-width katakana or kanji.
inline std::vector<std::string> japaneseWords(std::size_t count) {
  ListBoxRandom next{777};
  std::vector<std::string> words;
  words.reserve(count);
  while (words.size() < count) {
    std::string w;
    const int length = 2 + static_cast<int>(next() % 5);
    const unsigned kind = next() % 4;
    for (int i = 0; i < length; ++i) {
      if (kind == 0) {
        w += static_cast<char>(0xB1 + next() % 45);  // half-width katakana
      } else {
        const unsigned lead = kind == 1 ? 0x82 : kind == 2 ? 0x83 : 0x88 + next() % 8;
        const unsigned trail = kind == 1 ? 0x9F + next() % 83 : 0x40 + next() % 60;
        w += static_cast<char>(lead);
        w += static_cast<char>(trail);
      }
    }
    words.push_back(std::move(w));
  }
  return words;
}

// The words in an order of their own (a user's list comes in any order).
inline std::vector<std::string> shuffled(std::vector<std::string> words, std::uint32_t seed) {
  for (std::size_t i = words.size(); i > 1; --i) {
    seed = seed * 1103515245u + 12345u;
    std::swap(words[i - 1], words[(seed >> 8) % i]);
  }
  return words;
}

}  // namespace bench
