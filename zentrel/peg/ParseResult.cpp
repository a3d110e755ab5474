/*
 * Walks a parse value depth first on an explicit stack of frames and stops at each action, so the
 * caller can run it and set its result before the walk goes on. A list passes a running text
 * through its non-text items, each result feeding the next, and texts inside lists are passed
 * over.
 */
#include "zentrel/peg/ParseResult.h"

#include <utility>

namespace PEGspace {

ParseResult::ParseResult(ValueArena&& values, Value root) : values_(std::move(values)) { frame_.current = root; }

ParseResult::ParseResult(const PEGValue& value) {
  values_.start(0, {});
  frame_.current = values_.adopt(value);
}

// Pushes the current frame and makes a frame for `child`, fed with the accumulated text.
void ParseResult::enter(Value child) {
  // Cleared before the push so that, once popped, the parent takes its child as finished and reads
  // returned.
  frame_.descend = false;
  stack_.push_back(frame_);
  frame_.current = child;
  frame_.incoming = std::move(frame_.accumulated);
  frame_.accumulated.clear();
  frame_.index = -1;
  frame_.descend = true;
}

// Pops the parent frame and hands it the finished child's result.
void ParseResult::leave(std::wstring result) {
  frame_ = std::move(stack_.back());
  stack_.pop_back();
  frame_.returned = std::move(result);
}

const std::wstring& ParseResult::execute() {
  for (;;) {
    ExecState& f = frame_;
    const Value current = f.current;
    switch (kindOf(current)) {
      case kind::kList: {
        const std::size_t size = values_.listSize(current);
        if (f.index == -1) {
          f.accumulated = f.incoming;
          f.index = 0;
        } else if (static_cast<std::size_t>(f.index) == size) {
          // The root list is done, so the walk is over, which the empty text signals to the
          // caller.
          if (stack_.empty()) {
            f.returned = f.accumulated;
            output_.clear();
            return output_;
          }
          leave(f.accumulated);
        } else {
          const Value item = values_.listItem(current, static_cast<std::size_t>(f.index));
          if (kindOf(item) == kind::kText) {
            ++f.index;
          } else if (f.descend) {
            enter(item);
          } else {
            f.accumulated = f.returned;
            ++f.index;
            f.descend = true;
          }
        }
        break;
      }
      case kind::kAction:
        // An action walks its operand first, from the empty text, since enter hands over the
        // action frame's accumulated, which is empty.
        if (f.index == -1 && f.descend) {
          enter(values_.operand(current));
        } else if (f.index == -1) {
          value1_ = f.returned;
          output_ = values_.actionText(current);
          value0_ = f.incoming;
          f.index = 0;
          f.descend = true;
          return output_;
        } else {
          // Second visit: the action's result is value0_, as setValue0 may have changed it since
          // the action's text was returned.
          if (stack_.empty()) {
            f.returned = value0_;
            output_.clear();
            return output_;
          }
          leave(value0_);
        }
        break;
      default:
        if (stack_.empty()) {
          f.returned = values_.textOf(current);
          output_.clear();
          return output_;
        }
        leave(values_.textOf(current));
        break;
    }
  }
}

}  // namespace PEGspace
