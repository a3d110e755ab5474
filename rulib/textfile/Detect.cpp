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

// What the encoding tests ask of a sample.
struct SampleFacts {
  bool high = false;        // a byte of 0x80 or above
  bool escape = false;      // an escape
  bool notBase32 = false;   // a byte other than 0-9 and A-V
  bool eucGap = false;      // a byte of 0x7F-0x8D or 0x90-0xA0, which EUC-JP text lacks
  std::size_t cr = 0, lf = 0;
};

void addByte(SampleFacts& f, unsigned char c) {
  f.high |= c >= 0x80;
  f.escape |= c == kESC;
  f.notBase32 |= !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'V'));
  f.eucGap |= (c >= 0x7F && c <= 0x8D) || (c >= 0x90 && c <= 0xA0);
  f.cr += c == '\r';
  f.lf += c == '\n';
}

#if defined(__SSE2__)
// The bytes of v within [lo, lo + span], as unsigned values.
inline __m128i inRange(__m128i v, unsigned char lo, unsigned char span) {
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(span))), d);
}

// The sum of the byte lanes of counts.
inline std::size_t laneSum(__m128i counts) {
  const __m128i total = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
}
#endif

// One pass over the sample, sixteen bytes at a time where the processor has SSE2.
SampleFacts sampleFacts(const unsigned char* text, std::size_t n) {
  SampleFacts f;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i esc = _mm_set1_epi8(kESC), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  __m128i high = _mm_setzero_si128(), escapes = high, base32 = _mm_set1_epi8(-1), gap = high;
  while (n - i >= 16) {
    // Byte lanes count the line ends of at most 255 steps at a time.
    __m128i crs = _mm_setzero_si128(), lfs = crs;
    const std::size_t steps = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
    for (std::size_t k = 0; k < steps; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      high = _mm_or_si128(high, v);
      escapes = _mm_or_si128(escapes, _mm_cmpeq_epi8(v, esc));
      base32 = _mm_and_si128(base32, _mm_or_si128(inRange(v, '0', 9), inRange(v, 'A', 'V' - 'A')));
      gap = _mm_or_si128(gap, _mm_or_si128(inRange(v, 0x7F, 0x8D - 0x7F), inRange(v, 0x90, 0xA0 - 0x90)));
      crs = _mm_sub_epi8(crs, _mm_cmpeq_epi8(v, cr));
      lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(v, lf));
    }
    f.cr += laneSum(crs);
    f.lf += laneSum(lfs);
  }
  f.high = _mm_movemask_epi8(high) != 0;
  f.escape = _mm_movemask_epi8(escapes) != 0;
  f.notBase32 = _mm_movemask_epi8(base32) != 0xFFFF;
  f.eucGap = _mm_movemask_epi8(gap) != 0;
#endif
  for (; i < n; ++i) addByte(f, text[i]);
  return f;
}

}  // namespace

int TextFile::detect(const unsigned char* sample, std::size_t n, int* lineEnd) {
  return classify(sample, n, true, lineEnd);
}

int TextFile::classify(const unsigned char* sample, std::size_t n, bool fileStart, int* lineEnd) {
  if (!sample) n = 0;
  const SampleFacts facts = sampleFacts(sample, n);
  const bool high = facts.high;
  const std::size_t cr = facts.cr;
  const std::size_t lf = facts.lf;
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
  if (have932 && !high && facts.escape) return kISO2022JP;
  if (!facts.notBase32) return kBase32Like;

  int code = defaultCode;
  if (!high) return code;

  if (have932 && !facts.eucGap) code = kEUCJP;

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
