#include "zentrel/regex/TextSearch.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "rulib/text/Mbcs.h"
#include "zentrel/regex/RegEx.h"

namespace zentrel {

namespace mbcs = rulib::mbcs;

namespace {

// Character starts of a text, one flag per byte (all set when the text has no lead byte).
std::vector<bool> characterStarts(const std::string& text) {
  std::vector<bool> starts(text.size() + 1, false);
  const char* p = text.c_str();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; i = mbcs::nextChar(p, n, i)) starts[i] = true;
  starts[n] = true;
  return starts;
}

bool hasLeadByte(const std::string& text) {
  for (unsigned char c : text)
    if (mbcs::isLead(c)) return true;
  return false;
}

}  // namespace

int findIgnoringCase(const std::string& text, const std::string& target) {
  if (target.empty() || target.size() > text.size()) return -1;
  const std::string t = HmJre::lowerCopy(text), k = HmJre::lowerCopy(target);
  mbcs::BoundaryWalker walker(text.c_str(), text.size());
  for (std::size_t at = t.find(k); at != std::string::npos; at = t.find(k, at + 1)) {
    if (walker.isBoundary(at)) return static_cast<int>(at);
  }
  return -1;
}

int findLast(const std::string& text, const std::string& target) {
  const std::size_t n = text.size(), m = target.size();
  if (m == 0 || m > n) return -1;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* k = reinterpret_cast<const unsigned char*>(target.data());
  // Hash of a window read from its end: h = sum of byte[i] * B^(i - start), so that moving the
  // window one byte to the left is h * B + new byte - old byte * B^m.
  const std::uint32_t base = 257;
  std::uint32_t power = 1, want = 0, have = 0;
  for (std::size_t i = m; i-- > 0;) {
    want = want * base + k[i];
    have = have * base + t[n - m + i];
    power *= base;  // B^m after the loop
  }
  std::vector<bool> starts;
  const bool multibyte = hasLeadByte(text);
  if (multibyte) starts = characterStarts(text);
  for (std::size_t at = n - m;; --at) {
    if (have == want && std::memcmp(t + at, k, m) == 0 && (!multibyte || starts[at])) return static_cast<int>(at);
    if (at == 0) break;
    have = have * base + t[at - 1] - power * t[at - 1 + m];
  }
  return -1;
}

std::string fillLetters(const char* templ, const LetterValue* pairs, std::size_t count) {
  std::string out;
  const std::size_t n = std::strlen(templ);
  for (std::size_t i = 0; i < n;) {
    std::size_t next = mbcs::nextChar(templ, n, i);
    if (templ[i] != '%' || next == n) {
      out.append(templ + i, next - i);
      i = next;
      continue;
    }
    const char c = templ[next];
    if (c == '%') {
      out += '%';
      i = next + 1;
      continue;
    }
    const LetterValue* hit = nullptr;
    for (std::size_t p = 0; p < count && !hit; ++p)
      if (pairs[p].letter == c) hit = &pairs[p];
    if (hit) {
      out += hit->value;
      i = next + 1;
    } else {
      out += '%';  // the character after it is copied as it stands
      i = next;
    }
  }
  return out;
}

}  // namespace zentrel
