/*
 * Builds and reads the arena's values: texts are views into the kept input or copies in own_,
 * lists copy their handles into one shared items_ store, and adopt copies a hand-made PEGValue
 * tree by recursion. Offsets below inputLength_ read the input; the rest read own_.
 */
#include "zentrel/peg/ValueArena.h"

#include <new>

namespace PEGspace {

void ValueArena::clear() {
  nodes_.clear();
  items_.clear();
  own_.clear();
  input_.clear();
  actionTexts_.clear();
  inputLength_ = 0;
  // Pushed directly rather than through node(), giving the handles 0 and 6 (node 1, kind 2) that
  // kEmptyList and kEmptyText name.
  nodes_.push_back(Node{0, 0});  // the empty list
  nodes_.push_back(Node{0, 0});  // the empty text
}

void ValueArena::start(std::size_t length, const std::vector<const wchar_t*>& actionTexts) {
  clear();
  actionTexts_ = actionTexts;
  inputLength_ = length;
}

void ValueArena::keepInput(const wchar_t* input) { input_.assign(input, input + inputLength_); }

// More values than handles can address, or than 32-bit offsets can: memory is as good as exhausted.
void ValueArena::tooMany() { throw std::bad_alloc(); }

Value ValueArena::ownText(const wchar_t* text, std::size_t length) {
  // With 10 input units and 3 own units already held, a new text gets offset 13, which textOf
  // reads back at own_[3].
  const std::size_t offset = inputLength_ + own_.size();
  if (!fits32(offset + length)) throw std::bad_alloc();
  own_.insert(own_.end(), text, text + length);
  return node(kind::kText, offset, length);
}

Value ValueArena::list(const Value* items, std::size_t count) {
  if (count == 0) return kEmptyList;
  const std::size_t first = items_.size();
  if (!fits32(first + count)) throw std::bad_alloc();
  items_.insert(items_.end(), items, items + count);
  return node(kind::kList, first, count);
}

std::wstring ValueArena::textOf(Value v) const {
  const Node& n = at(v);
  if (n.b == 0) return std::wstring();
  const wchar_t* from = n.a < inputLength_ ? input_.data() + n.a : own_.data() + (n.a - inputLength_);
  return std::wstring(from, n.b);
}

Value ValueArena::adopt(const PEGValue& value) {
  if (value.isText()) {
    const std::wstring& text = value.text().text;
    return ownText(text.data(), text.size());
  }
  if (value.isAction()) {
    const Action& a = value.action();
    const Value operand = a.value ? adopt(*a.value) : kEmptyList;
    actionTexts_.push_back(a.text);
    return action(actionTexts_.size() - 1, operand);
  }
  // Nested lists append to items_ while they are adopted, so this list's handles are gathered
  // first and then appended as one contiguous range.
  std::vector<Value> items;
  for (const PEGValue& item : value.list()) items.push_back(adopt(item));
  return list(items.data(), items.size());
}

}  // namespace PEGspace
