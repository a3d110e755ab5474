// The HASHSTRSTR_ and HASHSTRINT_ families: ordered tables from a name to a list of texts or to a
// number, each with a walking position that starts at the end and that every change ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

template <class Value>
class NameTable {
 public:
  void set(const char* name, Value value) {
    table_[name] = std::move(value);
    at_ = table_.end();
  }
  // The value under name, null when absent.
  const Value* find(const char* name) const {
    auto it = table_.find(name);
    return it == table_.end() ? nullptr : &it->second;
  }
  void erase(const char* name) {
    table_.erase(name);
    at_ = table_.end();
  }
  bool exists(const char* name) const { return table_.count(name) != 0; }
  void rewind() noexcept { at_ = table_.begin(); }
  bool more() const noexcept { return at_ != table_.end(); }
  // The name at the walking position, then advances; null at the end.
  const char* next() noexcept {
    if (at_ == table_.end()) return nullptr;
    const char* name = at_->first.c_str();
    ++at_;
    return name;
  }

 private:
  std::map<std::string, Value> table_;
  typename std::map<std::string, Value>::const_iterator at_ = table_.end();
};

class HashStrStrContext : public FamilyContext {
 public:
  static constexpr Family family = Family::HashStrStr;
  NameTable<std::vector<std::string>> table;
};

class HashStrIntContext : public FamilyContext {
 public:
  static constexpr Family family = Family::HashStrInt;
  NameTable<std::int32_t> table;
};

}  // namespace zentrel
