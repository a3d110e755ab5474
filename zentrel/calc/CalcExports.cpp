// CALC_SETVARIABLE, CALC_PARSE, CALC_GETLASTRESULT.
#include "zentrel/calc/Calculator.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

ZENTREL_EXPORT int CALC_SETVARIABLE(const char* name, int val) {
  trace("zentrel.dll:CALC_SETVARIABLE: name = %s, val = %d", name, val);
  // Returns val even when the name was empty or already existed and so keeps its first value.
  return runExport<CalcContext>(
      0, {name},
      [&](CalcContext& calc) {
        calc.calculator.setVariable(name, val);
        return val;
      },
      kCheckFirst);
}

ZENTREL_EXPORT int CALC_PARSE(const char* s) {
  trace("zentrel.dll:CALC_PARSE: s = %s", s);
  return runExport<CalcContext>(
      0, {s},
      [&](CalcContext& calc) {
        std::int32_t value = 0;
        // On failure lastResult keeps the value of the last successful parse.
        if (!calc.calculator.evaluate(s, value)) return 0;
        calc.lastResult = value;
        return 1;
      },
      kCheckFirst);
}

ZENTREL_EXPORT int CALC_GETLASTRESULT() {
  trace("zentrel.dll:CALC_GETLASTRESULT:");
  // 0 until the first successful CALC_PARSE.
  return runExport<CalcContext>(0, {}, [](CalcContext& calc) { return static_cast<int>(calc.lastResult); });
}
