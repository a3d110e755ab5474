// The values of one parse in compact form. Every value is a 32-bit handle into the arena: lists
// are ranges of handles, actions refer to their operand by handle, and texts are (offset, length)
// views into the parsed input (or into the arena's own texts, for texts the input does not hold
// as they are). Building a value costs one small node and no allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zentrel/peg/PEGValue.h"
#include "zentrel/peg/ValuePool.h"

namespace PEGspace {

namespace kind {
constexpr std::uint32_t kList = 0;
constexpr std::uint32_t kAction = 1;
constexpr std::uint32_t kText = 2;
}  // namespace kind

// A handle: the node index above two bits that tell the kind, in the order of PEGValue's
// alternatives. The first two nodes of every arena are the empty list and the empty text.
using Value = std::uint32_t;
constexpr Value kEmptyList = 0;
constexpr Value kEmptyText = (1u << 2) | kind::kText;

inline Value kindOf(Value v) noexcept { return v & 3u; }

class ValueArena {
 public:
  ValueArena() { clear(); }

  // Empties the arena for a parse of `length` code units whose actions have the texts
  // `actionTexts` (by action number); keeps the storage.
  void start(std::size_t length, const std::vector<const wchar_t*>& actionTexts);
  // Keeps a copy of the parsed input, which the text views read from once the parse is over.
  void keepInput(const wchar_t* input);

  // A view of [offset, offset + length) of the input.
  Value text(std::size_t offset, std::size_t length) { return node(kind::kText, offset, length); }
  // A text that the input does not hold as it is.
  Value ownText(const wchar_t* text, std::size_t length);
  Value action(std::size_t number, Value operand) { return node(kind::kAction, operand, number); }
  // A list of `count` values; the empty list for none.
  Value list(const Value* items, std::size_t count);

  // What a value holds; `v` must be of the kind asked for.
  std::size_t listSize(Value v) const noexcept { return at(v).b; }
  Value listItem(Value v, std::size_t i) const noexcept { return items_[at(v).a + i]; }
  Value operand(Value v) const noexcept { return at(v).a; }
  const wchar_t* actionText(Value v) const noexcept { return actionTexts_[at(v).b]; }
  std::wstring textOf(Value v) const;

  // Where the arena stands; rewinding to a mark drops every value made after it (the values of
  // an abandoned match, which nothing refers to).
  struct Mark {
    std::size_t nodes, items, own;
  };
  Mark mark() const noexcept { return Mark{nodes_.size(), items_.size(), own_.size()}; }
  void rewind(const Mark& m) noexcept {
    nodes_.resize(m.nodes);
    items_.resize(m.items);
    own_.resize(m.own);
  }

  // A value tree made by hand, copied into the arena (texts as own texts, action texts by
  // pointer); the arena must have been started for no input.
  Value adopt(const PEGValue& value);

 private:
  static constexpr std::size_t kMaxNodes = std::size_t{1} << 30;  // what a handle can address

  struct Node {
    std::uint32_t a;  // list: first item; action: operand; text: offset
    std::uint32_t b;  // list: count; action: number of its text; text: length
  };

  void clear();
  Value node(Value k, std::size_t a, std::size_t b) {
    if (nodes_.size() >= kMaxNodes || !fits32(a) || !fits32(b)) tooMany();
    const Value handle = static_cast<Value>(nodes_.size() << 2) | k;
    nodes_.push_back(Node{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
    return handle;
  }
  static bool fits32(std::size_t n) noexcept {
    return sizeof(std::size_t) <= sizeof(std::uint32_t) || n <= 0xFFFFFFFFu;
  }
  [[noreturn]] static void tooMany();
  const Node& at(Value v) const noexcept { return nodes_[v >> 2]; }

  std::vector<Node, PoolAllocator<Node>> nodes_;
  std::vector<Value, PoolAllocator<Value>> items_;
  std::vector<const wchar_t*> actionTexts_;
  std::size_t inputLength_ = 0;  // offsets from here on are in own_
  std::vector<wchar_t, PoolAllocator<wchar_t>> input_;
  std::vector<wchar_t, PoolAllocator<wchar_t>> own_;
};

}  // namespace PEGspace
