// The eight-bytes-at-a-time searches against std::string's own, at every offset and length around
// the word size, with near misses, keys cut at the end and bytes above 0x7F.
#include <gtest/gtest.h>

#include <string>

#include "rulib/text/ByteSearch.h"

namespace {

namespace bytes = rulib::bytes;

std::size_t expected(const std::string& text, const std::string& key, std::size_t from) {
  const std::size_t at = text.find(key, from);
  return at == std::string::npos ? bytes::npos : at;
}

TEST(ByteSearch, AgreesWithStringFindEverywhere) {
  const std::string keys[] = {"\\", "\\l", "\\label{", "\\\\", "\x83\x5C", "ab", "aab", "\xFF\x80"};
  for (const std::string& key : keys) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        // Near misses (the key without its last byte) all over, the key put at `at`, cut off
        // where it runs past the end.
        std::string text;
        while (text.size() < size) text += key.substr(0, key.size() - 1) + "y";
        text.replace(at, key.size(), key);
        text.resize(size);
        for (std::size_t from = 0; from <= size + 1; from += 3) {
          EXPECT_EQ(expected(text, key, from), bytes::find(text.data(), text.size(), key.data(), key.size(), from))
              << "key " << key.size() << " size " << size << " at " << at << " from " << from;
        }
        if (key.size() == 1) {
          EXPECT_EQ(expected(text, key, 0), bytes::findByte(text.data(), text.size(), key[0]));
        }
      }
    }
  }
}

TEST(ByteSearch, EdgeCases) {
  const std::string text = "0123456789abcdef";
  EXPECT_EQ(0u, bytes::find(text.data(), text.size(), "", 0));
  EXPECT_EQ(16u, bytes::find(text.data(), text.size(), "", 0, 16));
  EXPECT_EQ(bytes::npos, bytes::find(text.data(), text.size(), "", 0, 17));
  EXPECT_EQ(bytes::npos, bytes::find(text.data(), text.size(), "f0", 2));
  EXPECT_EQ(14u, bytes::find(text.data(), text.size(), "ef", 2, 14));
  EXPECT_EQ(bytes::npos, bytes::find(text.data(), text.size(), "ef", 2, 15));
  // Only the bytes before n count, whatever follows them in memory.
  EXPECT_EQ(bytes::npos, bytes::find(text.data(), 15, "ef", 2));
  EXPECT_EQ(bytes::npos, bytes::findByte(text.data(), 15, 'f'));
  EXPECT_EQ(15u, bytes::findByte(text.data(), 16, 'f', 15));
}

TEST(ByteSearch, CountByteAgreesWithCountingEveryByte) {
  // Lengths around the sixteen-byte step and the 255 steps after which the lane counts are added
  // up, every byte a hit (a lane's count must not wrap), none, or a scattered pattern.
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 255u * 16, 255u * 16 + 1, 256u * 16 + 5, 1000u * 16 + 7}) {
    for (int fill = 0; fill < 3; ++fill) {
      std::string text(size, 'a');
      for (std::size_t i = 0; i < size; ++i) {
        if (fill == 0 || (fill == 2 && (i * 7) % 5 == 1)) text[i] = '\n';
      }
      std::size_t expected = 0;
      for (char c : text) expected += c == '\n';
      EXPECT_EQ(expected, bytes::countByte(text.data(), text.size(), '\n')) << size << " fill " << fill;
    }
  }
  EXPECT_EQ(2u, bytes::countByte("\xFF\x80\xFF", 3, '\xFF'));
}

}  // namespace
