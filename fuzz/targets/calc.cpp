// The calculator over any text, with variables named by the input.
// Input: NUL-separated parts; all but the last are variable names, given values in turn; the
// last part is the expression.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "zentrel/calc/Calculator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  zentrel::Calculator calc;
  std::int32_t value = -7;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) calc.setVariable(parts[k], static_cast<std::int32_t>(k * 2654435761u));
  std::int32_t result = 0;
  calc.evaluate(parts.back().c_str(), result);
  // A second evaluation on the same object gives the same answer.
  std::int32_t again = 0;
  const bool ok1 = calc.evaluate(parts.back().c_str(), value);
  const bool ok2 = calc.evaluate(parts.back().c_str(), again);
  FUZZ_CHECK(ok1 == ok2);
  if (ok1) FUZZ_CHECK(value == again);
  return 0;
}
