/*
 * Reads a file block by block into one buffer and lets readers scan the untaken bytes [p_, e_) in
 * place. refill slides the untaken bytes and the byte before them just below each new block, and
 * copyLineText copies line text across refills. After endAtCtrlZ, a Ctrl-Z ends the text. Helpers
 * convert wide text to the ANSI code page within a byte limit, cache each unit's ANSI form, and
 * settle lead bytes that lack a trail byte.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rulib/platform/CodePage.h"
#include "rulib/textfile/LineScan.h"
#include "rulib/textfile/Readers.h"
#include "rulib/textfile/TextFileDetail.h"

namespace rulib {

TextFile::FileRead::FileRead(Input&& input) noexcept
    : p_(input.data()),
      e_(input.data() + input.fill),
      lead_(mbcs::leadBytes()),
      file_(std::move(input.file)),
      buffer_(std::move(input.buffer)) {}

bool TextFile::FileRead::refill() {
  // end_ is set by an empty read or a Ctrl-Z, and from then on nothing more is read.
  if (end_) return false;
  unsigned char* const data = buffer_.get() + Input::kBack;
  const std::size_t tail = static_cast<std::size_t>(e_ - p_);
  // With 3 bytes untaken, keep is 4, so the byte before p_ moves as well. The cap at p_ - buffer_
  // keeps the copy from starting before the buffer.
  const std::size_t keep = std::min(tail + 1, static_cast<std::size_t>(p_ - buffer_.get()));
  std::memmove(data - keep, e_ - keep, keep);
  p_ = data - tail;
  e_ = data;
  const std::size_t got = std::fread(data, 1, Input::kBlock, file_.get());
  if (got == 0) {
    end_ = true;  // the end of the file or a read error
    return false;
  }
  e_ = data + got;
  if (ctrlZ_) cutAtCtrlZ(data);
  // This is false when a Ctrl-Z was the first byte read.
  return e_ > data;
}

int TextFile::FileRead::copyLineText(char* out, int& n, int room) {
  for (;;) {
    if (n >= room) return kFull;
    if (p_ == e_ && !refill()) return kEnd;
    // The copy is bounded by room - n, so out is never overrun. Reaching bound loops round to
    // return kFull or to refill.
    const unsigned char* const bound = p_ + std::min<std::ptrdiff_t>(e_ - p_, room - n);
    const unsigned char* const stop = p_ + textfile_detail::copyLine(p_, bound, out + n);
    n += static_cast<int>(stop - p_);
    p_ = stop;
    // A stop before bound is a CR, LF or NUL, which stays untaken.
    if (stop < bound) return *stop;
  }
}

void TextFile::FileRead::endAtCtrlZ() {
  ctrlZ_ = true;
  // The bytes already buffered are cut here, and setting ctrlZ_ makes each later refill cut its
  // block.
  cutAtCtrlZ(const_cast<unsigned char*>(p_));
}

void TextFile::FileRead::cutAtCtrlZ(unsigned char* from) {
  const std::size_t at = bytes::findByte(reinterpret_cast<const char*>(from), static_cast<std::size_t>(e_ - from), 0x1A);
  if (at == bytes::npos) return;
  e_ = from + at;
  end_ = true;
}

namespace textfile_detail {

namespace {

bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Eight bytes below 0x80.
inline bool ascii8(const void* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

const unsigned char* leadBytes() { return rulib::mbcs::leadBytes(); }

int ansiUnitBytes() {
  static const int bytes = [] {
    return std::max<int>(2, platform::maxCharSize(platform::kAnsiCodePage));
  }();
  return bytes;
}

int storeAnsi(const wchar_t* w, int m, char* out, int size) {
  const int cap = size - 1;
  int r = 0;
  if (m > 0 && cap > 0) {
    bool tooSmall = false;
    r = platform::fromWide(platform::kAnsiCodePage, w, m, out, cap, nullptr, &tooSmall);
    // The loop counts the characters whose bytes fit, with a surrogate pair kept whole, and
    // converts only that prefix.
    if (r <= 0 && tooSmall) {
      int k = 0;
      int bytes = 0;
      while (k < m) {
        const int len = (k + 1 < m && isHighSurrogate(w[k]) && isLowSurrogate(w[k + 1])) ? 2 : 1;
        const int b = platform::fromWide(platform::kAnsiCodePage, w + k, len, nullptr, 0, nullptr);
        if (b <= 0 || bytes + b > cap) break;
        bytes += b;
        k += len;
      }
      r = k > 0 ? platform::fromWide(platform::kAnsiCodePage, w, k, out, cap, nullptr) : 0;
    }
    if (r < 0) r = 0;
  }
  if (size > 0) out[r] = '\0';
  return r;
}

std::atomic<std::uint16_t> UnitForms::forms_[0x10000];

std::uint16_t UnitForms::ask(unsigned u) {
  const wchar_t w = static_cast<wchar_t>(u);
  unsigned char bytes[8] = {};
  const int n = platform::fromWide(platform::kAnsiCodePage, &w, 1, reinterpret_cast<char*>(bytes), sizeof bytes, nullptr);
  std::uint16_t form = kNone;
  if (n == 1) {
    // Adding 0x100 keeps a single byte apart from a pair. For example, 0x41 gives 0x141.
    form = static_cast<std::uint16_t>(0x100 | bytes[0]);
  } else if (n == 2 && bytes[0] >= 0x81 && bytes[0] != 0xFF) {
    form = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  }
  forms_[u].store(form, std::memory_order_relaxed);
  return form;
}

bool settlePairs(char* text, int n) {
  const unsigned char* lead = leadBytes();
  int i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && n - i >= 8 && ascii8(text + i)) {
      i += 8;
      continue;
    }
    if (!lead[c]) {
      ++i;
      continue;
    }
    // True reports a lead byte last in the text, whose trail byte is not there.
    if (i + 1 == n) return true;
    const char d = text[i + 1];
    // A lead byte before NUL, CR or LF has no trail byte, so lead then LF becomes '?' then LF.
    if (d == '\0' || d == '\r' || d == '\n') {
      text[i] = '?';
      ++i;
    } else {
      i += 2;
    }
  }
  return false;
}

}  // namespace textfile_detail

}  // namespace rulib
