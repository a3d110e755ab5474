/*
 * Builds, once, the lookup tables that the inline code page 932 helpers read: which bytes lead or
 * trail a pair, the UTF-16 unit of each single byte and each lead/trail pair, and the reverse map
 * from unit to bytes. cp932() builds the table on its first call and publishes it through g_cp932.
 * It must therefore run before unitLength, decodeAt or isTrailAt are used; encodeUnit and decode
 * call it themselves.
 */
#include "platform/jrecompat/Cp932.h"

#include <windows.h>

#include <memory>

namespace jrecompat {

const Cp932Table* g_cp932 = nullptr;

namespace {

constexpr UINT kCodePage = 932;

// Converts one single byte or one pair. A failed conversion (rejected by MB_ERR_INVALID_CHARS) or
// a result of two units gives kNoChar.
wchar_t toWide(const char* bytes, int length) {
  wchar_t w[2];
  const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, length, w, 2);
  return n == 1 ? w[0] : kNoChar;
}

std::unique_ptr<Cp932Table> build() {
  auto t = std::make_unique<Cp932Table>();
  for (unsigned b = 0; b < 256; ++b) {
    t->lead[b] = IsDBCSLeadByteEx(kCodePage, static_cast<BYTE>(b)) != FALSE;
    t->trail[b] = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
  }
  bool anyLead = false;
  for (bool l : t->lead) anyLead = anyLead || l;
  if (!anyLead) {
    // Code page 932 not installed: its lead byte ranges are fixed.
    for (unsigned b = 0; b < 256; ++b) t->lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  }
  for (auto& e : t->encode) e = kNoUnit;
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // A lead byte gets kNoChar as its single-byte decoding, so a lone lead byte decodes as
    // kNoChar.
    t->single[b] = t->lead[b] ? kNoChar : toWide(&c, 1);
  }
  for (unsigned i = 0; i < 65536; ++i) t->pair[i] = kNoChar;
  for (unsigned l = 0; l < 256; ++l) {
    if (!t->lead[l]) continue;
    for (unsigned r = 0; r < 256; ++r) {
      if (!t->trail[r]) continue;
      const char bytes[2] = {static_cast<char>(l), static_cast<char>(r)};
      t->pair[(l << 8) | r] = toWide(bytes, 2);
    }
  }
  // Encodings: the first byte sequence in code order that decodes to a unit.
  for (unsigned b = 0; b < 256; ++b) {
    const wchar_t w = t->single[b];
    if (!t->lead[b] && w != kNoChar && t->encode[w] == kNoUnit) t->encode[w] = static_cast<std::uint16_t>(b);
  }
  // Starts at 0x8100, below which the lead byte lies outside the fixed lead ranges. Walking pairs
  // in ascending index order keeps the lowest pair for a unit that several pairs decode to.
  for (unsigned i = 0x8100; i < 65536; ++i) {
    const wchar_t w = t->pair[i];
    if (w != kNoChar && t->encode[w] == kNoUnit) t->encode[w] = static_cast<std::uint16_t>(i);
  }
  return t;
}

}  // namespace

const Cp932Table& cp932() {
  // A static local is initialised once even under concurrent first calls, and g_cp932 is set
  // before any caller gets the reference.
  static const std::unique_ptr<Cp932Table> table = [] {
    std::unique_ptr<Cp932Table> t = build();
    g_cp932 = t.get();
    return t;
  }();
  return *table;
}

bool encodeUnit(wchar_t c, std::string& out) {
  const std::uint16_t u = cp932().encode[static_cast<std::uint16_t>(c)];
  if (u == kNoUnit) return false;
  // An encoding of 0x82A0 appends 0x82 and then 0xA0; an encoding below 0x100, such as 0x41,
  // appends one byte.
  if (u >= 0x100) out += static_cast<char>(u >> 8);
  out += static_cast<char>(u & 0xFF);
  return true;
}

std::wstring decode(const unsigned char* begin, const unsigned char* end) {
  // Called for its side effect: it sets g_cp932, which unitLength and decodeAt read.
  cp932();
  std::wstring w;
  // Each character takes at least one byte, so the byte count bounds the number of units.
  w.reserve(static_cast<std::size_t>(end - begin));
  for (const unsigned char* p = begin; p < end; p += unitLength(p, end)) w += decodeAt(p, end);
  return w;
}

}  // namespace jrecompat
