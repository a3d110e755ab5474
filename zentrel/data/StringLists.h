// The STRING_ family: split pieces with a read index, a sorted list that keeps duplicates and a
// sorted list without them. Order: unsigned bytes, a prefix before the longer text.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

// A sorted collection with a read position that starts at the end.
template <class Set>
class ReadList {
 public:
  void add(const char* text) { items_.insert(text); }
  void rewind() noexcept { at_ = items_.begin(); }
  bool more() const noexcept { return at_ != items_.end(); }
  // The text at the read position, then advances; null at the end.
  const char* next() noexcept {
    if (at_ == items_.end()) return nullptr;
    const char* text = at_->c_str();
    ++at_;
    return text;
  }
  void clear() noexcept {
    items_.clear();
    at_ = items_.end();
  }
  std::size_t size() const noexcept { return items_.size(); }

 private:
  Set items_;
  typename Set::const_iterator at_ = items_.end();
};

class StringContext : public FamilyContext {
 public:
  static constexpr Family family = Family::String;

  // Empties the pieces and splits; false (error set) when regex is on and key does not compile.
  bool split(const char* text, const char* key, bool regex, std::string& error);
  bool moreSplit() const noexcept { return nextPiece_ < pieces_.size(); }
  const char* nextSplit() noexcept;

  ReadList<std::multiset<std::string>> sorted;
  ReadList<std::set<std::string>> unique;

 private:
  std::vector<std::string> pieces_;
  std::size_t nextPiece_ = 0;
};

}  // namespace zentrel
