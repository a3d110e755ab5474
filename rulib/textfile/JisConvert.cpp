#include "rulib/textfile/JisConvert.h"

#include "rulib/platform/CodePage.h"

#include <cstdint>
#include <cstring>

namespace rulib::jis {


namespace {

constexpr unsigned char kCR = '\r';
constexpr unsigned char kLF = '\n';
constexpr unsigned char kESC = 0x1B;
constexpr unsigned char kSS2 = 0x8E;
constexpr unsigned char kSS3 = 0x8F;

// Lead bytes of code page 932, whatever the system's code page.
inline bool sjisLead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

inline bool inJisRange(int v) { return v >= 1 && v <= 94; }

inline bool lineEnd(unsigned c) { return c == kCR || c == kLF; }

// Code page 932 codes that the system's conversion from Unicode never gives (NEC row 13 and
// the NEC-selected IBM extensions, lead bytes 87, ED and EE), each with the code it gives for
// the same character; 0 where the code stays.
class Canonical {
 public:
  Canonical() {
    for (int i = 0; i < 3; ++i) {
      const unsigned char lead = kLeads[i];
      for (int t = 0x40; t <= 0xFC; ++t) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(t)};
        wchar_t w[2];
        if (platform::toWide(932, platform::kInvalidCharsFail, pair, 2, w, 2) != 1) continue;
        char back[4];
        bool usedDefault = false;
        const int n = platform::fromWide(932, w, 1, back, sizeof back, &usedDefault);
        if (n != 2 || usedDefault) continue;
        const std::uint16_t code = static_cast<std::uint16_t>((static_cast<unsigned char>(back[0]) << 8) |
                                                              static_cast<unsigned char>(back[1]));
        if (code != ((lead << 8) | t)) map_[i][t] = code;
      }
    }
  }
  // The code to use for lead and trail, or 0.
  std::uint16_t get(unsigned lead, unsigned trail) const {
    const int i = lead == 0x87 ? 0 : lead == 0xED ? 1 : lead == 0xEE ? 2 : -1;
    return i < 0 ? 0 : map_[i][trail];
  }

 private:
  static constexpr unsigned char kLeads[3] = {0x87, 0xED, 0xEE};
  std::uint16_t map_[3][256] = {};
};

const Canonical& canonical() {
  static const Canonical table;
  return table;
}

// What a step of a converter did with the bytes before it.
enum class Step { kDone, kNeedMore };

}  // namespace

namespace {

// The pair for row and cell by the JIS X 0208 arithmetic, then in the system's codes.
inline void putSjis(int row, int cell, char* out) {
  unsigned lead = static_cast<unsigned>((row + 1) / 2 + (row < 63 ? 0x80 : 0xC0));
  unsigned trail = static_cast<unsigned>((row & 1) ? cell + (cell < 64 ? 0x3F : 0x40) : cell + 0x9E);
  if (lead == 0x87 || lead == 0xED || lead == 0xEE) {
    if (const std::uint16_t code = canonical().get(lead, trail)) {
      lead = code >> 8;
      trail = code & 0xFF;
    }
  }
  out[0] = static_cast<char>(lead);
  out[1] = static_cast<char>(trail);
}

// The pairs of every JIS X 0208 row and cell as putSjis gives them, for the converters' loops.
class Jis0208Codes {
 public:
  Jis0208Codes() {
    for (int row = 1; row <= 94; ++row) {
      for (int cell = 1; cell <= 94; ++cell) {
        char pair[2];
        putSjis(row, cell, pair);
        codes_[(row - 1) * 94 + cell - 1] =
            static_cast<std::uint16_t>(static_cast<unsigned char>(pair[0]) << 8 | static_cast<unsigned char>(pair[1]));
      }
    }
  }
  // Stores the pair of row and cell (1-94 each) at out.
  void put(int row, int cell, char* out) const {
    const std::uint16_t code = codes_[(row - 1) * 94 + cell - 1];
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
  }

 private:
  std::uint16_t codes_[94 * 94];
};

const Jis0208Codes& jis0208Codes() {
  static const Jis0208Codes codes;
  return codes;
}

// Eight bytes below 0x80.
inline bool ascii8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

void jis0208ToSjis(int row, int cell, char* out) { jis0208Codes().put(row, cell, out); }

namespace {

// Writes the code page 932 form of a JIS X 0212 character at o (at most 2 bytes) and returns
// the end.
char* putJis0212(int row, int cell, char* o) {
  // Code page 20932 holds JIS X 0212 as a byte with the high bit set and one without.
  static const bool have20932 = platform::isValidCodePage(20932) && platform::isValidCodePage(932);
  if (have20932 && inJisRange(row) && inJisRange(cell)) {
    const char pair[2] = {static_cast<char>(row + 0xA0), static_cast<char>(cell + 0x20)};
    wchar_t w[2];
    const int m = platform::toWide(20932, platform::kInvalidCharsFail, pair, 2, w, 2);
    if (m == 1 && w[0] != 0xFFFD && w[0] != 0x30FB) {
      char bytes[4];
      bool usedDefault = false;
      const int n = platform::fromWide(932, w, 1, bytes, sizeof bytes, &usedDefault);
      if (n > 0 && n <= 2 && !usedDefault) {
        std::memcpy(o, bytes, static_cast<std::size_t>(n));
        return o + n;
      }
    }
  }
  *o++ = kSubstitute;
  return o;
}

}  // namespace

void appendJis0212(int row, int cell, std::string& out) {
  char bytes[2];
  out.append(bytes, static_cast<std::size_t>(putJis0212(row, cell, bytes) - bytes));
}

namespace {

// Converts EUC-JP from p[0, n) at o (never more bytes than it takes); stops before a sequence that the end cuts short
// unless `final`. Returns the number of bytes taken.
std::size_t eucSteps(const unsigned char* p, std::size_t n, bool final, char*& o) {
  const Jis0208Codes& codes = jis0208Codes();
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    // The common case: a run of JIS X 0208 pairs.
    if (c >= 0xA1 && c <= 0xFE && i + 1 < n && p[i + 1] >= 0xA1 && p[i + 1] <= 0xFE) {
      do {
        codes.put(static_cast<int>(p[i]) - 0xA0, static_cast<int>(p[i + 1]) - 0xA0, o);
        o += 2;
        i += 2;
      } while (i + 1 < n && static_cast<unsigned>(p[i] - 0xA1) <= 0x5Du && static_cast<unsigned>(p[i + 1] - 0xA1) <= 0x5Du);
      continue;
    }
    if (c < 0x80) {
      // ASCII, eight bytes at a time while it lasts.
      while (n - i >= 8 && ascii8(p + i)) {
        std::memcpy(o, p + i, 8);
        o += 8;
        i += 8;
      }
      while (i < n && p[i] < 0x80) *o++ = static_cast<char>(p[i++]);
      continue;
    }
    if (c == kSS2) {
      if (i + 1 == n) {
        if (!final) break;
        i = n;  // a single shift at the end stands for nothing
        continue;
      }
      const unsigned d = p[i + 1];
      if (lineEnd(d)) {
        ++i;  // dropped; the line end follows
        continue;
      }
      *o++ = sjisLead(d) ? kSubstitute : static_cast<char>(d);
      i += 2;
      continue;
    }
    if (c == kSS3) {
      if (i + 1 == n) {
        if (!final) break;
        i = n;
        continue;
      }
      const unsigned d = p[i + 1];
      if (lineEnd(d)) {
        ++i;
        continue;
      }
      const int row = static_cast<int>(d & 0x7F) - 32;
      if (!inJisRange(row)) {
        *o++ = kSubstitute;
        i += 2;
        continue;
      }
      if (i + 2 == n) {
        if (!final) break;
        *o++ = kSubstitute;
        i = n;
        continue;
      }
      const unsigned e = p[i + 2];
      const int cell = static_cast<int>(e & 0x7F) - 32;
      if (lineEnd(e) || !inJisRange(cell)) {
        *o++ = kSubstitute;
        i += 2;
        continue;
      }
      o = putJis0212(row, cell, o);
      i += 3;
      continue;
    }
    const int row = static_cast<int>(c & 0x7F) - 32;
    if (i + 1 == n && inJisRange(row)) {
      if (!final) break;
      *o++ = kSubstitute;
      i = n;
      continue;
    }
    const int cell = i + 1 < n ? static_cast<int>(p[i + 1] & 0x7F) - 32 : 0;
    if (!inJisRange(row) || lineEnd(p[i + 1]) || !inJisRange(cell)) {
      *o++ = kSubstitute;
      ++i;
      continue;
    }
    codes.put(row, cell, o);
    o += 2;
    i += 2;
  }
  return i;
}

// Converts ISO-2022-JP from p[0, n) into out in the set `set`; stops before a sequence that
// the end cuts short unless `final`. Returns the number of bytes taken.
std::size_t isoSteps(const unsigned char* p, std::size_t n, bool final, Iso2022JpToSjis::Set& set, char*& o) {
  using Set = Iso2022JpToSjis::Set;
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (lineEnd(c)) {
      *o++ = static_cast<char>(c);
      set = Set::kAscii;
      ++i;
      continue;
    }
    if (c == kESC) {
      // ESC, then one intermediate byte, then "(" again after "$" for the long form, then the
      // final byte. A line end or the end of the input inside drops what came before it.
      std::size_t j = i + 1;
      unsigned b[3] = {0, 0, 0};
      int k = 0;
      bool cut = false;
      while (k < 3) {
        if (j == n) {
          cut = true;
          break;
        }
        if (lineEnd(p[j])) break;
        b[k++] = p[j++];
        if (k == 2 && !(b[0] == '$' && b[1] == '(')) break;
      }
      if (cut && !final) break;
      i = j;
      if (cut || (k < 2) || (k == 2 && b[0] == '$' && b[1] == '(')) continue;  // cut short
      if (b[0] == '(' && (b[1] == 'B' || b[1] == 'J')) set = Set::kAscii;
      if (b[0] == '(' && b[1] == 'I') set = Set::kKatakana;
      if (b[0] == '$' && (b[1] == '@' || b[1] == 'B')) set = Set::kJis0208;
      if (k == 3 && (b[2] == '@' || b[2] == 'B')) set = Set::kJis0208;
      if (k == 3 && b[2] == 'D') set = Set::kJis0212;
      continue;
    }
    switch (set) {
      case Set::kAscii: {
        std::size_t j = i;
        while (j < n && p[j] < 0x80 && p[j] != kESC && !lineEnd(p[j])) ++j;
        if (j > i) {
          std::memcpy(o, p + i, j - i);
      o += j - i;
          i = j;
        } else {
          *o++ = sjisLead(c) ? kSubstitute : static_cast<char>(c);
          ++i;
        }
        break;
      }
      case Set::kKatakana:
        if (c >= 0x21 && c <= 0x5F) {
          *o++ = static_cast<char>(c + 0x80);
        } else if (c < 0x21 || (c >= 0xA1 && c <= 0xDF)) {
          *o++ = static_cast<char>(c);
        } else {
          *o++ = kSubstitute;
        }
        ++i;
        break;
      case Set::kJis0208:
      case Set::kJis0212: {
        const int row = static_cast<int>(c & 0x7F) - 32;
        if (inJisRange(row) && i + 1 == n) {
          if (!final) return i;
          *o++ = kSubstitute;
          i = n;
          break;
        }
        const unsigned d = i + 1 < n ? p[i + 1] : 0;
        const int cell = static_cast<int>(d & 0x7F) - 32;
        if (!inJisRange(row) || lineEnd(d) || d == kESC || !inJisRange(cell)) {
          *o++ = kSubstitute;
          ++i;
          break;
        }
        if (set == Set::kJis0208) {
          jis0208Codes().put(row, cell, o);
          o += 2;
        } else {
          o = putJis0212(row, cell, o);
        }
        i += 2;
        break;
      }
    }
  }
  return i;
}

// Runs `steps` over what is held back and the input after it: the held bytes are completed
// from the front of the input first, then the input is converted and its cut-short end held.
// No sequence gives more bytes than it takes, so out grows by at most what is fed.
template <class Steps>
void feed(unsigned char* held, std::size_t& heldCount, const unsigned char* p, std::size_t n, std::string& out,
          Steps steps) {
  if (!p) n = 0;
  const std::size_t before = out.size();
  out.resize(before + heldCount + n);
  char* o = &out[0] + before;
  if (heldCount > 0) {
    // A held sequence is at most 3 bytes and every sequence at most 4: three more bytes
    // always settle it.
    unsigned char joined[8];
    std::memcpy(joined, held, heldCount);
    const std::size_t extra = n < 3 ? n : 3;
    if (extra > 0) std::memcpy(joined + heldCount, p, extra);
    const std::size_t total = heldCount + extra;
    const std::size_t taken = steps(joined, total, false, o);
    if (taken < heldCount) {
      // Still cut short: all the input is inside it.
      std::memmove(held, joined + taken, total - taken);
      heldCount = total - taken;
      out.resize(static_cast<std::size_t>(o - out.data()));
      return;
    }
    p += taken - heldCount;
    n -= taken - heldCount;
    heldCount = 0;
  }
  const std::size_t taken = n > 0 ? steps(p, n, false, o) : 0;
  heldCount = n - taken;
  if (heldCount > 0) std::memcpy(held, p + taken, heldCount);
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace

void EucJpToSjis::convert(const unsigned char* p, std::size_t n, std::string& out) {
  feed(held_, heldCount_, p, n, out,
       [](const unsigned char* q, std::size_t m, bool final, char*& o) { return eucSteps(q, m, final, o); });
}

void EucJpToSjis::flush(std::string& out) {
  char bytes[4];
  char* o = bytes;
  eucSteps(held_, heldCount_, true, o);
  out.append(bytes, static_cast<std::size_t>(o - bytes));
  heldCount_ = 0;
}

void Iso2022JpToSjis::convert(const unsigned char* p, std::size_t n, std::string& out) {
  feed(held_, heldCount_, p, n, out, [this](const unsigned char* q, std::size_t m, bool final, char*& o) {
    return isoSteps(q, m, final, set_, o);
  });
}

void Iso2022JpToSjis::flush(std::string& out) {
  char bytes[4];
  char* o = bytes;
  isoSteps(held_, heldCount_, true, set_, o);
  out.append(bytes, static_cast<std::size_t>(o - bytes));
  heldCount_ = 0;
  set_ = kAscii;
}

}  // namespace rulib::jis
