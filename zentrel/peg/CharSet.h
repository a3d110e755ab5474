// Sets of UTF-16 code units, read from class bodies and skip definitions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PEGspace {

class CharSet {
 public:
  CharSet() = default;
  // Reads a set from left to right: x-y is the range from x to y (either order), a '-' at the
  // end stands for itself, every other code unit for itself.
  explicit CharSet(const std::wstring& definition);
  // The set of these code units, each standing for itself.
  static CharSet of(const std::wstring& units);

  bool contains(wchar_t c) const noexcept {
    const auto u = static_cast<std::uint16_t>(c);
    if (u < 128) return (ascii_[u >> 5] >> (u & 31)) & 1u;
    return containsWide(u);
  }
  bool empty() const noexcept { return empty_; }
  // Whether the set holds a code unit at or above 128.
  bool hasWide() const noexcept { return !wide_.empty(); }

 private:
  void add(std::uint16_t from, std::uint16_t to);
  bool containsWide(std::uint16_t u) const noexcept;

  std::uint32_t ascii_[4] = {0, 0, 0, 0};
  // Sorted, disjoint, non-adjacent ranges at or above 128.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> wide_;
  bool empty_ = true;
};

}  // namespace PEGspace
