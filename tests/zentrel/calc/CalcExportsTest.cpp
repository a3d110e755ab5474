// The calculator exports, called as the editor calls them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

using TextFn = const char*();
using SetVarFn = int(const char*, int);
using ParseFn = int(const char*);
using ResultFn = int();

// A new fixture, and so a new Dll member, is made for every test; each helper looks its export up
// by name on every call and passes its arguments straight through.
class Calc : public testing::Test {
 protected:
  Dll dll{zentrelPath()};
  int setVariable(const char* name, int val) { return dll.fn<SetVarFn>("CALC_SETVARIABLE")(name, val); }
  int parse(const char* s) { return dll.fn<ParseFn>("CALC_PARSE")(s); }
  int result() { return dll.fn<ResultFn>("CALC_GETLASTRESULT")(); }
  const char* lastError() { return dll.fn<TextFn>("GETLASTERROR")(); }
};

struct Case {
  const char* text;
  int parsed;
  int value;  // the last result afterwards (the sentinel 4242 when the parse fails)
};

TEST_F(Calc, Expressions) {
  // The rows show 32-bit wrapping arithmetic and a parse that stops at the first thing it cannot
  // use. 65536 * 65536 is 2^32, which wraps to 0, so that row gives 7. "1+2)", "5+" and "2*-(3)"
  // succeed with the value read so far. Division truncates toward zero. Only division by zero and
  // INT_MIN / -1 refuse the whole text.
  const Case cases[] = {
      {"1 + 2 * 3", 1, 7},
      {"(1 + 2) * 3", 1, 9},
      {"7 / 2", 1, 3},
      {"-7 / 2", 1, -3},
      {"7 / -2", 1, -3},
      {"2*-3", 1, -6},
      {"10 - 2 - 3", 1, 5},
      {"100 / 10 / 5", 1, 2},
      {"1 - -2", 1, 3},
      {"- (2 + 3) * 2", 1, -10},
      {" \t\r\n\v\f12", 1, 12},
      {"+5", 1, 5},
      {"max(3, 10)", 1, 10},
      {"min( 3 ,10 )", 1, 3},
      {"max (-3, min(4, 2))", 1, 2},
      {"max(1,2,3)", 0, 4242},
      {"2 * max(1,2,3)", 1, 2},
      {"1+2)", 1, 3},
      {"1+2 abc", 1, 3},
      {"5+", 1, 5},
      {"2*-(3)", 1, 2},
      {"- 7", 1, -7},
      {"", 0, 4242},
      {"   ", 0, 4242},
      {"abc", 0, 4242},
      {"(1+2", 0, 4242},
      {")", 0, 4242},
      {"MAX(1,2)", 0, 4242},
      {"2147483647 + 1", 1, INT_MIN},
      {"-2147483648", 1, INT_MIN},
      {"-2147483648 - 1", 1, INT_MAX},
      {"65536 * 65536 + 7", 1, 7},
      {"-(-2147483647 - 1)", 1, INT_MIN},
      {"2147483648", 0, 4242},
      {"99999999999", 0, 4242},
      {"1 / 0", 0, 4242},
      {"5 + 10 / (3 - 3)", 0, 4242},
      {"(-2147483647 - 1) / -1", 0, 4242},
      {"2147483647 / -1", 1, -2147483647},
  };
  for (const Case& c : cases) {
    // ASSERT ends the test at once if the seed cannot be parsed, since every later row would then
    // be checked against a stale value.
    ASSERT_EQ(1, parse("4242"));
    EXPECT_EQ(c.parsed, parse(c.text)) << c.text;
    EXPECT_EQ(c.value, result()) << c.text;
    // Rejected rows leave the error text empty too: a bad expression is reported only through the
    // return value.
    EXPECT_STREQ("", lastError()) << c.text;
  }
}

// Before any parse the result reads 0, and a failed parse, whether of unknown text or an empty
// string, keeps the earlier result.
TEST_F(Calc, ResultStartsAtZeroAndFailuresKeepIt) {
  EXPECT_EQ(0, result());
  EXPECT_EQ(0, parse("x"));
  EXPECT_EQ(0, result());
  EXPECT_EQ(1, parse("6*7"));
  EXPECT_EQ(0, parse(""));
  EXPECT_EQ(42, result());
}

TEST_F(Calc, Variables) {
  EXPECT_EQ(5, setVariable("x", 5));
  EXPECT_EQ(1, parse("x*2"));
  EXPECT_EQ(10, result());
  // The first value stays.
  EXPECT_EQ(7, setVariable("x", 7));
  EXPECT_EQ(1, parse("x"));
  // setVariable returns the value passed even for a name already set, yet x keeps 5: the first
  // value for a name wins.
  EXPECT_EQ(5, result());
  // A minus before a non-literal factor only at the start.
  EXPECT_EQ(1, parse("-x*2"));
  EXPECT_EQ(-10, result());
  EXPECT_EQ(1, parse("2*-x"));
  // "2*-x" stops at the minus and keeps only 2, while "-x*2" works because a leading minus is read
  // before the first factor.
  EXPECT_EQ(2, result());
  // Longest name, no word boundary after it.
  EXPECT_EQ(10, setVariable("ab", 10));
  EXPECT_EQ(1, parse("abc"));
  // "abc" matches the variable ab and the trailing c is ignored; once abc exists, the longest name
  // wins, giving 100 + 10.
  EXPECT_EQ(10, result());
  EXPECT_EQ(100, setVariable("abc", 100));
  EXPECT_EQ(1, parse("abc + ab"));
  EXPECT_EQ(110, result());
  // An empty name adds nothing.
  EXPECT_EQ(3, setVariable("", 3));
  EXPECT_EQ(0, parse(""));
  // A variable that is a prefix of a function name is found first.
  EXPECT_EQ(2, setVariable("m", 2));
  EXPECT_EQ(1, parse("max(5, 9)"));
  // The variable m matches the start of "max", so the parse ends after it and yields 2.
  EXPECT_EQ(2, result());
  // Case-sensitive names, Japanese bytes compared as they are.
  EXPECT_EQ(4, setVariable("表", 4));
  EXPECT_EQ(1, parse("表*X"));
  EXPECT_EQ(4, result());
  // In "表*X", X is not the variable x, so only 表 (4) is kept, and X alone fails.
  EXPECT_EQ(0, parse("X"));
}

TEST_F(Calc, NullTextsAndTrace) {
  const char kBad[] = "文字列ポインタが妥当ではありません．";
  EXPECT_EQ(0, setVariable(nullptr, 3));
  EXPECT_STREQ(kBad, lastError());
  EXPECT_EQ(0, parse(nullptr));
  EXPECT_STREQ(kBad, lastError());
  EXPECT_EQ(0, result());
  EXPECT_STREQ("", lastError());

  TraceCapture capture;
  setVariable("v", -4);
  parse("1 + v");
  result();
  const auto lines = capture.lines();
  // Each export writes exactly one trace line naming itself and its arguments.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("zentrel.dll:CALC_SETVARIABLE: name = v, val = -4", lines[0]);
  EXPECT_EQ("zentrel.dll:CALC_PARSE: s = 1 + v", lines[1]);
  EXPECT_EQ("zentrel.dll:CALC_GETLASTRESULT:", lines[2]);
  EXPECT_EQ(-3, result());
}

TEST_F(Calc, LongAndDeepTexts) {
  // A long flat sum.
  std::string sum = "0";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  EXPECT_EQ(1, parse(sum.c_str()));
  EXPECT_EQ(100000, result());
  // Moderately deep nesting.
  const std::string deep = std::string(200, '(') + "7" + std::string(200, ')');
  EXPECT_EQ(1, parse(deep.c_str()));
  EXPECT_EQ(7, result());
  // Nesting beyond what the stack can take is refused, not a crash.
  const std::string tooDeep = std::string(100000, '(') + "7" + std::string(100000, ')');
  EXPECT_EQ(0, parse(tooDeep.c_str()));
  EXPECT_EQ(7, result());
  EXPECT_EQ(1, parse(("1 + " + tooDeep).c_str()));
  // With "1 + " in front the parse succeeds and keeps 1, as with "5+": an operand that cannot be
  // read ends the parse instead of failing it.
  EXPECT_EQ(1, result());
}

}  // namespace
