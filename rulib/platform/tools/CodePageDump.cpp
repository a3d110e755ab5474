// Writes what the code-page services answer for every single byte and byte pair of code page 932,
// every UTF-16 unit converted back to it, and the JIS X 0212 pairs of code page 20932, as
// little-endian 16-bit words. Built for Windows it records the system's conversion; built for the
// host it shows what the host side answers, and the two files must be equal.
#include <cstdio>
#include <vector>

#include "rulib/platform/CodePage.h"

namespace {

std::vector<unsigned short> words;

void put(unsigned v) { words.push_back(static_cast<unsigned short>(v)); }

void toWide(unsigned cp, unsigned flags, const char* in, int n) {
  wchar_t w[4] = {};
  const int needed = rulib::platform::toWide(cp, flags, in, n, nullptr, 0);
  const int r = rulib::platform::toWide(cp, flags, in, n, w, 4);
  put(static_cast<unsigned>(needed));
  put(static_cast<unsigned>(r));
  put(r > 0 ? static_cast<unsigned>(w[0]) : 0xFFFFu);
  put(r > 1 ? static_cast<unsigned>(w[1]) : 0xFFFFu);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: CodePageDump <output file>\n");
    return 2;
  }
  namespace p = rulib::platform;
  put(p::ansiCodePage());
  for (unsigned cp : {932u, 936u, 949u, 950u, 20932u, 65001u}) put(p::isValidCodePage(cp));
  put(static_cast<unsigned>(p::maxCharSize(0)));
  put(static_cast<unsigned>(p::maxCharSize(932)));
  for (int c = 0; c < 256; ++c) put(p::isLeadByte(static_cast<unsigned char>(c)));
  for (unsigned flags : {0u, p::kInvalidCharsFail}) {
    for (int c = 0; c < 256; ++c) {
      const char b = static_cast<char>(c);
      toWide(932, flags, &b, 1);
    }
    for (int v = 0; v < 65536; ++v) {
      const char pair[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
      toWide(932, flags, pair, 2);
    }
  }
  // Three bytes after a lead byte: what happens to a trail byte that forms no pair.
  for (int v = 0; v < 65536; ++v) {
    const char three[3] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF), 'A'};
    toWide(932, 0, three, 3);
  }
  for (int v = 0; v < 65536; ++v) {
    const wchar_t w = static_cast<wchar_t>(v);
    char out[8] = {};
    bool used = false;
    const int r = p::fromWide(932, &w, 1, out, 8, &used);
    put(static_cast<unsigned>(r));
    put((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
    put(used);
  }
  // Surrogate pairs and a too-small buffer.
  {
    const wchar_t pair[2] = {0xD842, 0xDFB7};
    char out[8] = {};
    bool used = false, small = false;
    put(static_cast<unsigned>(p::fromWide(932, pair, 2, out, 8, &used)));
    put((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
    const wchar_t kanji[2] = {0x6F22, 0x5B57};
    put(static_cast<unsigned>(p::fromWide(932, kanji, 2, out, 3, &used, &small)));
    put(small);
  }
  for (int lead = 0xA1; lead <= 0xFE; ++lead) {
    for (int trail = 0x21; trail <= 0x7E; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      toWide(20932, p::kInvalidCharsFail, pair, 2);
    }
  }
  // UTF-8: every two-byte sequence, and three- and four-byte starts around the limits.
  for (int v = 0; v < 65536; ++v) {
    const char two[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    toWide(p::kUtf8, 0, two, 2);
  }
  for (int first : {0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8}) {
    for (int second = 0x70; second <= 0xC1; ++second) {
      for (int third : {0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0}) {
        const char three[3] = {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third)};
        toWide(p::kUtf8, 0, three, 3);
        const char four[4] = {three[0], three[1], three[2], static_cast<char>(0x80)};
        toWide(p::kUtf8, 0, four, 4);
      }
    }
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  std::vector<unsigned char> bytes;
  for (unsigned short w : words) {
    bytes.push_back(static_cast<unsigned char>(w & 0xFF));
    bytes.push_back(static_cast<unsigned char>(w >> 8));
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
