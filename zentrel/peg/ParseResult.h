// The value of a successful parse and the walk that hands its actions to the macro one by one.
#pragma once

#include <string>
#include <vector>

#include "zentrel/peg/PEGValue.h"
#include "zentrel/peg/ValueArena.h"

namespace PEGspace {

// One frame of the walk.
struct ExecState {
  Value current = kEmptyList;
  std::wstring incoming;
  std::wstring returned;
  std::wstring accumulated;
  bool descend = true;
  int index = -1;
};

class ParseResult {
 public:
  // The value `root` of a parse, held in `values`.
  ParseResult(ValueArena&& values, Value root);
  // A value tree made by hand.
  explicit ParseResult(const PEGValue& value);
  ParseResult(const ParseResult&) = delete;
  ParseResult& operator=(const ParseResult&) = delete;

  // Walks to the next action and returns its text, or the empty text when the walk is finished.
  const std::wstring& execute();
  const std::wstring& value0() const noexcept { return value0_; }
  const std::wstring& value1() const noexcept { return value1_; }
  void setValue0(std::wstring text) { value0_ = std::move(text); }

 private:
  void enter(Value child);
  void leave(std::wstring result);

  ValueArena values_;
  std::wstring output_;
  std::wstring value0_;
  std::wstring value1_;
  ExecState frame_;
  std::vector<ExecState> stack_;
};

}  // namespace PEGspace
