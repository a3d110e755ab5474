/*
 * Holds a set of UTF-16 code units: units below 128 as bits in ascii_, the rest as sorted ranges
 * that add merges and containsWide binary-searches.
 */
#include "zentrel/peg/CharSet.h"

#include <algorithm>

namespace PEGspace {

CharSet::CharSet(const std::wstring& definition) {
  const std::size_t n = definition.size();
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<std::uint16_t>(definition[i]);
    // A range needs a unit after the dash, so a trailing '-' is read alone, and "z-a" adds a to z.
    if (i + 2 < n && definition[i + 1] == L'-') {
      const auto d = static_cast<std::uint16_t>(definition[i + 2]);
      add(std::min(c, d), std::max(c, d));
      i += 3;
    } else {
      add(c, c);
      ++i;
    }
  }
}

CharSet CharSet::of(const std::wstring& units) {
  CharSet set;
  for (wchar_t c : units) set.add(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c));
  return set;
}

void CharSet::add(std::uint16_t from, std::uint16_t to) {
  empty_ = false;
  // add(100, 300) sets bits 100 to 127 here and leaves [128, 300] for the ranges below.
  for (; from < 128 && from <= to; ++from) ascii_[from >> 5] |= 1u << (from & 31);
  if (from > to) return;
  // Merge [from, to] into the sorted ranges.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> merged;
  merged.reserve(wide_.size() + 1);
  bool placed = false;
  for (const auto& r : wide_) {
    // Ranges that overlap or touch [from, to] are absorbed into it; the widened range goes before
    // the first range clear of it.
    if (r.second + 1u < from) {
      merged.push_back(r);
    } else if (to + 1u < r.first) {
      if (!placed) merged.emplace_back(from, to), placed = true;
      merged.push_back(r);
    } else {
      from = std::min(from, r.first);
      to = std::max(to, r.second);
    }
  }
  if (!placed) merged.emplace_back(from, to);
  wide_ = std::move(merged);
}

bool CharSet::containsWide(std::uint16_t u) const noexcept {
  auto it = std::upper_bound(wide_.begin(), wide_.end(), u,
                             [](std::uint16_t v, const std::pair<std::uint16_t, std::uint16_t>& r) { return v < r.first; });
  // upper_bound finds the first range starting above u; only the range before it can hold u.
  if (it == wide_.begin()) return false;
  --it;
  return u <= it->second;
}

}  // namespace PEGspace
