#include "zentrel/peg/ParseResult.h"

#include <utility>

namespace PEGspace {

ParseResult::ParseResult(PEGValue value) : value_(std::move(value)) { frame_.current = &value_; }

// Pushes the current frame and makes a frame for `child`, fed with the accumulated text.
void ParseResult::enter(const PEGValue& child) {
  frame_.descend = false;
  stack_.push_back(frame_);
  frame_.current = &child;
  frame_.incoming = std::move(frame_.accumulated);
  frame_.accumulated.clear();
  frame_.index = -1;
  frame_.descend = true;
}

// Pops the parent frame and hands it the finished child's result.
void ParseResult::leave(const std::wstring& result) {
  std::wstring handed = result;
  frame_ = std::move(stack_.back());
  stack_.pop_back();
  frame_.returned = std::move(handed);
}

const std::wstring& ParseResult::execute() {
  for (;;) {
    ExecState& f = frame_;
    const PEGValue& current = *f.current;
    if (current.isList()) {
      const List& items = current.list();
      if (f.index == -1) {
        f.accumulated = f.incoming;
        f.index = 0;
      } else if (static_cast<std::size_t>(f.index) == items.size()) {
        if (stack_.empty()) {
          f.returned = f.accumulated;
          output_.clear();
          return output_;
        }
        leave(f.accumulated);
      } else if (items[f.index].isText()) {
        ++f.index;
      } else if (f.descend) {
        enter(items[f.index]);
      } else {
        f.accumulated = f.returned;
        ++f.index;
        f.descend = true;
      }
    } else if (current.isAction()) {
      const Action& action = current.action();
      if (f.index == -1 && f.descend) {
        enter(*action.value);
      } else if (f.index == -1) {
        value1_ = f.returned;
        output_ = action.text;
        value0_ = f.incoming;
        f.index = 0;
        f.descend = true;
        return output_;
      } else {
        if (stack_.empty()) {
          f.returned = value0_;
          output_.clear();
          return output_;
        }
        leave(value0_);
      }
    } else {
      const std::wstring& text = current.text().text;
      if (stack_.empty()) {
        f.returned = text;
        output_.clear();
        return output_;
      }
      leave(text);
    }
  }
}

}  // namespace PEGspace
