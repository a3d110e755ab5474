// The host side of the code-page services, for builds that run on Linux. Code page 932 (the ANSI
// code page here) answers from tables taken from the Windows conversion (cp932.dat, see
// tools/make-cp932-table.py); UTF-8 follows the Unicode rules for ill-formed sequences as Windows
// does; code page 20932 converts its JIS X 0212 pairs only, the one use the core makes of it.
// Code pages 936, 949 and 950 are reported valid, as the core only asks whether they exist, but
// convert nothing.
#define _GNU_SOURCE 1
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <pthread.h>

#include "rulib/platform/CodePage.h"
#include "rulib/platform/Stack.h"

extern const unsigned char kCp932Table[];
extern const std::size_t kCp932TableSize;

namespace rulib::platform {

namespace {

constexpr unsigned kDefaultUnit = 0x30FB;   // what 932 gives for bytes that form no character
constexpr unsigned char kDefaultByte = '?';
constexpr std::uint16_t kNone = 0xFFFF;
constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailLast = 0xFC;
constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;

struct Cp932 {
  bool lead[256] = {};
  std::uint16_t single[256] = {};
  std::uint16_t singleStrict[256] = {};  // kNone: fails when invalid characters fail
  int leadIndex[256] = {};
  std::vector<std::uint16_t> pairs;      // 0: no character
  std::vector<std::uint16_t> back;       // UTF-16 unit to code; kNone: the default character
  std::vector<std::uint16_t> jis0212;    // 94 x 94; 0: fails

  Cp932() : back(65536, kNone) {
    std::size_t at = 0;
    auto word = [&]() -> std::uint16_t {
      if (at + 2 > kCp932TableSize) return 0;
      const std::uint16_t w = static_cast<std::uint16_t>(kCp932Table[at] | (kCp932Table[at + 1] << 8));
      at += 2;
      return w;
    };
    int leads = 0;
    for (int c = 0; c < 256; ++c) {
      lead[c] = word() != 0;
      leadIndex[c] = lead[c] ? leads++ : -1;
    }
    for (int c = 0; c < 256; ++c) single[c] = word();
    for (int c = 0; c < 256; ++c) singleStrict[c] = word();
    pairs.resize(static_cast<std::size_t>(leads) * kTrails);
    for (auto& p : pairs) p = word();
    // Back: the lowest code that gives a unit, then the exceptions.
    std::vector<bool> set(65536, false);
    for (int c = 0; c < 256; ++c) {
      if (!lead[c] && !set[single[c]]) {
        set[single[c]] = true;
        back[single[c]] = static_cast<std::uint16_t>(c);
      }
    }
    for (int c = 0; c < 256; ++c) {
      if (!lead[c]) continue;
      for (unsigned t = kTrailFirst; t <= kTrailLast; ++t) {
        const std::uint16_t u = pairs[static_cast<std::size_t>(leadIndex[c]) * kTrails + (t - kTrailFirst)];
        if (u && !set[u]) {
          set[u] = true;
          back[u] = static_cast<std::uint16_t>((c << 8) | t);
        }
      }
    }
    const unsigned exceptions = word();
    for (unsigned k = 0; k < exceptions; ++k) {
      const std::uint16_t u = word();
      const std::uint16_t code = word();
      back[u] = code ? code : kNone;
    }
    jis0212.resize(94 * 94);
    for (auto& j : jis0212) j = word();
  }

  std::uint16_t pair(unsigned l, unsigned t) const {
    if (t < kTrailFirst || t > kTrailLast) return 0;
    return pairs[static_cast<std::size_t>(leadIndex[l]) * kTrails + (t - kTrailFirst)];
  }
};

const Cp932& cp932() {
  static const Cp932 table;
  return table;
}

bool isAnsi(unsigned codePage) { return codePage == kAnsiCodePage || codePage == 932; }

// Collects units or bytes; counts only when there is no buffer; remembers running out of room.
template <class T>
struct Sink {
  T* out;
  int size;
  int count = 0;
  bool full = false;
  void put(unsigned v) {
    if (out) {
      if (count >= size) {
        full = true;
        return;
      }
      out[count] = static_cast<T>(v);
    }
    ++count;
  }
};
using WideSink = Sink<wchar_t>;
using ByteSink = Sink<char>;

bool cp932ToWide(bool strict, const unsigned char* p, int n, WideSink& sink) {
  const Cp932& t = cp932();
  for (int i = 0; i < n;) {
    const unsigned c = p[i];
    if (t.lead[c]) {
      // A lead byte takes the next byte unless it is the last one or NUL.
      if (i + 1 < n && p[i + 1] != 0) {
        const std::uint16_t u = t.pair(c, p[i + 1]);
        if (!u && strict) return false;
        sink.put(u ? u : kDefaultUnit);
        i += 2;
      } else {
        if (strict) return false;
        sink.put(kDefaultUnit);
        ++i;
      }
      continue;
    }
    if (strict && t.singleStrict[c] == kNone) return false;
    sink.put(t.single[c]);
    ++i;
  }
  return true;
}

// One character of UTF-8 starting at p[*at], as Windows decodes it: a sequence that the end of
// the input cuts short is taken whole as one bad character; otherwise a bad sequence takes the
// lead byte and the continuation bytes accepted before the fault. ~0u for a bad character.
unsigned decodeUtf8(const unsigned char* p, int n, int* at) {
  const unsigned c = p[(*at)++];
  if (c < 0x80) return c;
  const int len = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
  if (len == 0) return ~0u;
  if (n - *at < len) {
    *at = n;
    return ~0u;
  }
  unsigned code = c & (len == 1 ? 0x1F : len == 2 ? 0x0F : 0x07);
  auto next = [&](unsigned& d) {
    d = p[*at] ^ 0x80u;
    return d < 0x40;
  };
  unsigned d = 0;
  if (len == 3) {
    if (!next(d)) return ~0u;
    code = (code << 6) | d;
    ++*at;
    if (code < 0x10) return ~0u;  // overlong
  }
  if (len >= 2) {
    if (!next(d)) return ~0u;
    code = (code << 6) | d;
    if (code >= (0x110000 >> 6)) return ~0u;  // beyond U+10FFFF
    ++*at;
    if (code < 0x20) return ~0u;  // overlong
    if (code >= (0xD800 >> 6) && code <= (0xDFFF >> 6)) return ~0u;  // surrogate
  }
  if (!next(d)) return ~0u;
  ++*at;
  return (code << 6) | d;
}

bool utf8ToWide(bool strict, const unsigned char* p, int n, WideSink& sink) {
  for (int i = 0; i < n;) {
    const unsigned code = decodeUtf8(p, n, &i);
    if (code == ~0u) {
      if (strict) return false;
      sink.put(0xFFFD);
    } else if (code >= 0x10000) {
      sink.put(0xD800 + ((code - 0x10000) >> 10));
      sink.put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      sink.put(code);
    }
  }
  return true;
}

bool jis0212ToWide(const unsigned char* p, int n, WideSink& sink) {
  if (n != 2 || p[0] < 0xA1 || p[0] > 0xFE || p[1] < 0x21 || p[1] > 0x7E) return false;
  const std::uint16_t u = cp932().jis0212[static_cast<std::size_t>(p[0] - 0xA1) * 94 + (p[1] - 0x21)];
  if (!u) return false;
  sink.put(u);
  return true;
}

}  // namespace

unsigned ansiCodePage() noexcept { return 932; }

bool isValidCodePage(unsigned codePage) noexcept {
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 20932:
    case kUtf8:
      return true;
    default:
      return false;
  }
}

int maxCharSize(unsigned codePage) noexcept {
  if (isAnsi(codePage)) return 2;
  if (codePage == kUtf8) return 4;
  return 0;
}

bool isLeadByte(unsigned char c) noexcept { return cp932().lead[c]; }

int toWide(unsigned codePage, unsigned flags, const char* in, int n, wchar_t* out, int size) noexcept {
  if (!in || n == 0 || (out && size <= 0)) return 0;
  if (n < 0) n = static_cast<int>(std::strlen(in)) + 1;
  const bool strict = (flags & kInvalidCharsFail) != 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
  WideSink sink{out, size};
  bool ok = false;
  if (isAnsi(codePage)) {
    ok = cp932ToWide(strict, p, n, sink);
  } else if (codePage == kUtf8) {
    ok = utf8ToWide(strict, p, n, sink);
  } else if (codePage == 20932 && strict) {
    ok = jis0212ToWide(p, n, sink);
  }
  return (ok && !sink.full) ? sink.count : 0;
}

int fromWide(unsigned codePage, const wchar_t* in, int n, char* out, int size, bool* usedDefault,
             bool* tooSmall) noexcept {
  if (usedDefault) *usedDefault = false;
  if (tooSmall) *tooSmall = false;
  if (!in || n == 0 || (out && size <= 0)) return 0;
  if (n < 0) {
    n = 0;
    while (in[n]) ++n;
    ++n;
  }
  ByteSink sink{out, size};
  bool used = false;
  if (isAnsi(codePage)) {
    const Cp932& t = cp932();
    for (int i = 0; i < n; ++i) {
      const unsigned u = static_cast<unsigned>(in[i]);
      const std::uint16_t code = u < 65536 ? t.back[u] : kNone;
      if (code == kNone) {
        used = true;
        sink.put(kDefaultByte);
      } else if (code > 0xFF) {
        sink.put(code >> 8);
        sink.put(code & 0xFF);
      } else {
        sink.put(code);
      }
    }
  } else if (codePage == kUtf8) {
    for (int i = 0; i < n; ++i) {
      unsigned u = static_cast<unsigned>(in[i]);
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<unsigned>(in[++i]) - 0xDC00);
      } else if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
        u = 0xFFFD;
      }
      if (u < 0x80) {
        sink.put(u);
      } else if (u < 0x800) {
        sink.put(0xC0 | (u >> 6));
        sink.put(0x80 | (u & 0x3F));
      } else if (u < 0x10000) {
        sink.put(0xE0 | (u >> 12));
        sink.put(0x80 | ((u >> 6) & 0x3F));
        sink.put(0x80 | (u & 0x3F));
      } else {
        sink.put(0xF0 | (u >> 18));
        sink.put(0x80 | ((u >> 12) & 0x3F));
        sink.put(0x80 | ((u >> 6) & 0x3F));
        sink.put(0x80 | (u & 0x3F));
      }
    }
  } else {
    return 0;
  }
  if (sink.full) {
    if (tooSmall) *tooSmall = true;
    return 0;
  }
  if (usedDefault) *usedDefault = used;
  return sink.count;
}

const char* stackBase() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  void* base = nullptr;
  std::size_t size = 0;
  const int r = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  return r == 0 ? static_cast<const char*>(base) : nullptr;
}

}  // namespace rulib::platform
