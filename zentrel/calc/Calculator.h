// The integer expression calculator: named variables, one expression read per call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class Calculator {
 public:
  Calculator();
  ~Calculator();
  Calculator(const Calculator&) = delete;
  Calculator& operator=(const Calculator&) = delete;

  // Enters name with val unless it exists (the first value stays). An empty name adds nothing.
  void setVariable(const std::string& name, std::int32_t val);
  // Reads one expression from the start of s; whatever follows it is ignored. True with the
  // value in `result` when an expression was read and evaluated without a faulting division.
  bool evaluate(const char* s, std::int32_t& result);

 private:
  struct Grammar;
  std::unique_ptr<Grammar> grammar_;
};

struct CalcContext : FamilyContext {
  static constexpr Family family = Family::Calc;
  Calculator calculator;
  std::int32_t lastResult = 0;
};

}  // namespace zentrel
