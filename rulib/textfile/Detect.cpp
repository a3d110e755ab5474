#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rulib/platform/CodePage.h"
#include "rulib/textfile/Readers.h"

namespace rulib {

namespace {

constexpr int kESC = 0x1B;

// Offset of the first byte of text[0, n) that is 0x80 or above or an escape, the bytes the
// encoding tests go by; n when there is none.
std::size_t firstDeciding(const unsigned char* text, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i esc = _mm_set1_epi8(kESC);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, esc)));
    if (hits) return i + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text + i, 8);
    const std::uint64_t esc = w ^ (kOnes * kESC);
    if ((w & kHighs) || (((esc - kOnes) & ~esc) & kHighs)) break;
  }
  for (; i < n; ++i) {
    if (text[i] >= 0x80 || text[i] == kESC) return i;
  }
  return n;
}

// How often each byte value occurs in text[0, n). Four tables taken in turn, so that a run of
// one value does not wait on its own count.
void countBytes(const unsigned char* text, std::size_t n, std::size_t count[256]) {
  std::uint32_t part[4][256] = {};
  std::size_t i = 0;
  for (; n - i >= 4; i += 4) {
    ++part[0][text[i]];
    ++part[1][text[i + 1]];
    ++part[2][text[i + 2]];
    ++part[3][text[i + 3]];
  }
  for (; i < n; ++i) ++part[0][text[i]];
  for (int c = 0; c < 256; ++c) count[c] = std::size_t{part[0][c]} + part[1][c] + part[2][c] + part[3][c];
}

}  // namespace

int TextFile::detect(const unsigned char* sample, std::size_t n, int* lineEnd) {
  return classify(sample, n, true, lineEnd);
}

int TextFile::classify(const unsigned char* sample, std::size_t n, bool fileStart, int* lineEnd) {
  if (!sample) n = 0;
  std::size_t count[256];
  countBytes(sample, n, count);
  bool high = false;
  for (int c = 0x80; c < 256 && !high; ++c) high = count[c] != 0;

  const std::size_t cr = count['\r'];
  const std::size_t lf = count['\n'];
  const int kind = cr > 2 * lf ? kCR : (lf > 2 * cr ? kLF : kCRLF);
  if (lineEnd) *lineEnd = kind;

  const unsigned acp = platform::ansiCodePage();
  const int defaultCode = (acp == 932 || acp == 936 || acp == 949 || acp == 950) ? static_cast<int>(acp) : kUnknownACP;
  const unsigned char* s = sample;
  if (fileStart) {
    if (n <= 4) return defaultCode;
    if (s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) return kUTF8BOM;
    if (s[0] == 0x00 && s[1] == 0x00 && s[2] == 0xFE && s[3] == 0xFF) return kUTF32BE;
    if (s[0] == 0xFF && s[1] == 0xFE && s[2] == 0x00 && s[3] == 0x00) return kUTF32LE;
    if (s[0] == 0xFE && s[1] == 0xFF) return kUTF16BE;
    if (s[0] == 0xFF && s[1] == 0xFE) return kUTF16LE;
    if (s[0] == 0x1B && s[1] == 0x24 && s[2] == 0x29) {
      if (s[3] == 0x43 && platform::isValidCodePage(949)) return kISO2022KR;
      if (s[3] == 0x41 && platform::isValidCodePage(936)) return kISO2022CN;
    }
  }

  const bool have932 = platform::isValidCodePage(932);
  if (have932 && !high && count[kESC] != 0) return kISO2022JP;

  std::size_t base32 = 0;
  for (int c = '0'; c <= '9'; ++c) base32 += count[c];
  for (int c = 'A'; c <= 'V'; ++c) base32 += count[c];
  if (base32 == n) return kBase32Like;

  int code = defaultCode;
  if (!high) return code;

  if (have932) {
    bool euc = true;
    for (int c = 0x7F; c <= 0x8D && euc; ++c) euc = count[c] == 0;
    for (int c = 0x90; c <= 0xA0 && euc; ++c) euc = count[c] == 0;
    if (euc) code = kEUCJP;
  }

  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i++];
    if (c < 0x80) continue;
    if (c < 0xC0 || c >= 0xFE) return code;
    const int len = textfile_detail::utf8Length(c);
    for (int k = 1; k < len && i < n; ++k, ++i) {
      if (s[i] < 0x80 || s[i] > 0xBF) return code;
    }
  }
  return kUTF8;
}

bool TextFile::deciding(const unsigned char* text, std::size_t n) { return firstDeciding(text, n) < n; }

bool TextFile::detectFurther(Input& input, int& code) {
  std::unique_ptr<unsigned char[]> sample(new (std::nothrow) unsigned char[kSampleSize]);
  if (!sample) return true;  // the sample's code stands
  std::size_t n = 0;
  // The rest of the first block, then large reads while nothing decides. The tests run over the
  // bytes from the first deciding one on.
  const unsigned char* const data = input.data();
  const std::size_t at = kSampleSize + firstDeciding(data + kSampleSize, input.fill - kSampleSize);
  if (at < input.fill) {
    n = std::min(input.fill - at, kSampleSize);
    std::memcpy(sample.get(), data + at, n);
    if (n < kSampleSize && input.fill == Input::kBlock) n += std::fread(sample.get() + n, 1, kSampleSize - n, input.file.get());
  } else if (input.fill == Input::kBlock) {
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[Input::kBlock]);
    if (!block) return true;
    for (;;) {
      const std::size_t m = std::fread(block.get(), 1, Input::kBlock, input.file.get());
      if (m == 0) break;  // the end: nothing decides
      const std::size_t from = firstDeciding(block.get(), m);
      if (from == m) continue;
      n = std::min(m - from, kSampleSize);
      std::memcpy(sample.get(), block.get() + from, n);
      if (n < kSampleSize && m == Input::kBlock) n += std::fread(sample.get() + n, 1, kSampleSize - n, input.file.get());
      break;
    }
  }
  if (n > 0) code = classify(sample.get(), n, false, nullptr);
  return input.fill == Input::kBlock ? std::fseek(input.file.get(), static_cast<long>(input.fill), SEEK_SET) == 0 : true;
}

}  // namespace rulib
