/*
 * Builds the ANSI lead-byte table once and uses it to step over double-byte text. nextChar goes
 * forward and previousChar goes back by counting lead bytes. find uses memchr to locate the key's
 * first byte, then checks each hit with a BoundaryWalker, so boundary tests over all hits cost one
 * forward pass. endsWithByte and wholeLength rely on the same stepping.
 */
#include "rulib/text/Mbcs.h"

#include "rulib/platform/CodePage.h"

#include <cstring>

namespace rulib::mbcs {

namespace {
struct LeadTable {
  unsigned char lead[256];
  LeadTable() noexcept {
    // Each flag is 1 or 0, taken from platform::isLeadByte for that byte value.
    for (int c = 0; c < 256; ++c) lead[c] = rulib::platform::isLeadByte(static_cast<unsigned char>(c)) ? 1 : 0;
  }
};
}  // namespace

const unsigned char* leadBytes() noexcept {
  // The function-local static fills the table on the first call only.
  static const LeadTable table;
  return table.lead;
}

std::size_t previousChar(const char* text, std::size_t i) noexcept {
  // With i of 1, the single byte is the character; i must be above 0.
  if (i < 2) return 0;
  std::size_t run = 0;
  // Counts lead bytes before text[i - 1]. For "L L X" with i = 3 the run is 2, which is even, so X
  // stands alone and the result is 2. For "L X" the run is 1, so the result is 0.
  for (std::size_t k = i - 1; k > 0 && isLead(static_cast<unsigned char>(text[k - 1])); --k) ++run;
  return (run % 2 == 1) ? i - 2 : i - 1;
}

std::size_t find(const char* text, std::size_t n, const char* key, std::size_t m, std::size_t from) noexcept {
  constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Unlike bytes::find, an empty key yields npos here.
  if (m == 0 || from > n || m > n - from) return npos;
  // A key whose last byte is a lone lead byte would take the first byte of the next character,
  // unless it ends the text.
  std::size_t last = 0;
  // Steps over the key by characters so that last is the start of its final character. A one-byte
  // key that is a lead byte gives last = 0, so keyEndsWhole is false and it can only match at the
  // end of the text.
  for (std::size_t k = 0; k < m; k = nextChar(key, m, k)) last = k;
  const bool keyEndsWhole = !(last == m - 1 && isLead(static_cast<unsigned char>(key[last])));
  BoundaryWalker walker(text, n, from);
  const unsigned char first = static_cast<unsigned char>(key[0]);
  for (std::size_t at = from; at + m <= n;) {
    // The search length ends at n - m, so any hit leaves room for all m bytes of the key.
    const void* hit = std::memchr(text + at, first, n - m + 1 - at);
    if (!hit) return npos;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
    // Hits come at increasing offsets, which the forward-only walker requires.
    if (walker.isBoundary(at) && std::memcmp(text + at, key, m) == 0 && (keyEndsWhole || at + m == n)) return at;
    ++at;
  }
  return npos;
}

bool endsWithByte(const char* text, std::size_t n, char c) noexcept {
  if (n == 0 || text[n - 1] != c) return false;
  // Checks that c is a single-byte character and not the trail byte of a pair.
  return previousChar(text, n) == n - 1;
}

std::size_t wholeLength(const char* text, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t next = nextChar(text, n, i);
    // Only a lead byte in the last position advances by one to reach n; returning i drops it.
    if (next == n && next - i == 1 && isLead(static_cast<unsigned char>(text[i]))) return i;
    i = next;
  }
  return n;
}

}  // namespace rulib::mbcs
