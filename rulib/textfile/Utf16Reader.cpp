#include "rulib/textfile/Readers.h"
#include "rulib/textfile/TextFileDetail.h"

namespace rulib {

namespace {

inline bool isHighSurrogate(int u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(int u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

TextFile::rUTF16::rUTF16(Input&& input, bool bigEndian) noexcept : FileRead(std::move(input)) {
  const int first = peekUnit();  // little-endian, swap_ being false
  if (first == 0xFFFE) {
    p_ += 2;
    swap_ = true;
  } else if (first == 0xFEFF) {
    p_ += 2;
    swap_ = false;
  } else {
    swap_ = bigEndian;
  }
}

int TextFile::rUTF16::peekUnit() {
  while (e_ - p_ < 2) {
    if (!refill()) return kEnd;
  }
  return swap_ ? (p_[0] << 8 | p_[1]) : (p_[0] | p_[1] << 8);
}

int TextFile::rUTF16::read(char* out, int size, bool block) {
  if (!textfile_detail::usable(out, size)) return 0;
  // Every unit takes at most ansiUnitBytes() bytes in the ANSI code page.
  const int limit = (size - 1) / textfile_detail::ansiUnitBytes() - 2;
  if (units_.size() < static_cast<std::size_t>(limit) + 2) units_.resize(static_cast<std::size_t>(limit) + 2);
  wchar_t* const w = units_.data();
  const int hi = swap_ ? 0 : 1;  // the byte that holds the high half of a unit
  int m = 0;
  for (;;) {
    // Units that are neither line ends nor the first of a surrogate pair, while they fit.
    while (e_ - p_ >= 2 && m < limit) {
      const int u = p_[hi] << 8 | p_[1 - hi];
      if (u == '\r' || u == '\n' || isHighSurrogate(u)) break;
      w[m++] = static_cast<wchar_t>(u);
      p_ += 2;
    }
    const int u = peekUnit();
    if (u == kEnd) break;
    if (u == '\r' || u == '\n') {
      if (m > limit) break;
      p_ += 2;
      if (u == '\r' && peekUnit() == '\n') p_ += 2;
      w[m++] = L'\n';
      if (!block) break;
      continue;
    }
    if (isHighSurrogate(u)) {
      if (m + 2 > limit) break;
      p_ += 2;
      w[m++] = static_cast<wchar_t>(u);
      const int v = peekUnit();
      if (isLowSurrogate(v)) {
        p_ += 2;
        w[m++] = static_cast<wchar_t>(v);
      }
      continue;
    }
    if (m + 1 > limit) break;
    p_ += 2;
    w[m++] = static_cast<wchar_t>(u);
  }
  return textfile_detail::storeAnsi(w, m, out, size);
}

}  // namespace rulib
