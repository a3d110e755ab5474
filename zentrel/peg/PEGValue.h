// Parse values as a tree of their own: lists, actions with their operand's value, and texts. A parse
// builds its values compactly (ValueArena.h); a tree made by hand is taken in by ParseResult.
#pragma once

#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zentrel/peg/PEGNode.h"
#include "zentrel/peg/ValuePool.h"

namespace PEGspace {

struct PEGValue;

using List = std::vector<PEGValue, PoolAllocator<PEGValue>>;

// An action text and the value of the item it acts on. The value is shared, not copied, so that
// values move without allocating (lists of them grow by moving). The text belongs to the matcher
// that made the action, which its syntax keeps as long as any value of it.
struct Action {
  const wchar_t* text;
  std::shared_ptr<const PEGValue> value;
};

// The order of the alternatives is the tag: 0 list, 1 action, 2 text. A default value is the
// empty list (no allocation). The list recurses through the vector, the action through its
// shared value.
using PEGValueBase = boost::variant<List, Action, StringValue>;

struct PEGValue : PEGValueBase {
  PEGValue() = default;
  PEGValue(List list) : PEGValueBase(std::move(list)) {}
  PEGValue(Action action) : PEGValueBase(std::move(action)) {}
  PEGValue(StringValue text) : PEGValueBase(std::move(text)) {}
  PEGValue(const PEGValue&) = default;
  PEGValue(PEGValue&&) = default;
  PEGValue& operator=(const PEGValue&) = default;
  PEGValue& operator=(PEGValue&&) = default;

  const PEGValueBase& base() const noexcept { return *this; }
  PEGValueBase& base() noexcept { return *this; }
  int kind() const noexcept { return which(); }
  bool isList() const noexcept { return which() == 0; }
  bool isAction() const noexcept { return which() == 1; }
  bool isText() const noexcept { return which() == 2; }
  List& list() { return boost::get<List>(base()); }
  const List& list() const { return boost::get<List>(base()); }
  Action& action() { return boost::get<Action>(base()); }
  const Action& action() const { return boost::get<Action>(base()); }
  StringValue& text() { return boost::get<StringValue>(base()); }
  const StringValue& text() const { return boost::get<StringValue>(base()); }
};

static_assert(std::is_nothrow_move_constructible<PEGValue>::value, "values must move without allocating");

}  // namespace PEGspace
