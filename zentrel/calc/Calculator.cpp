/*
 * Evaluates integer expressions with a Boost.Spirit Qi grammar. expression handles a leading
 * minus, + and -; term handles * and /; factor reads literals, variables, parenthesised
 * expressions and max/min calls. The semantic actions call the phoenix-wrapped functors below,
 * where addition, subtraction, negation and multiplication wrap modulo 2^32. A faulting division
 * sets the grammar's flag, which evaluate clears before each parse and checks after it. Variables
 * live in the grammar's symbol table and persist across evaluations of one Calculator.
 */
#include "zentrel/calc/Calculator.h"

#include <boost/phoenix/core.hpp>
#include <boost/phoenix/function.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/spirit/include/qi_action.hpp>
#include <boost/spirit/include/qi_char.hpp>
#include <boost/spirit/include/qi_eps.hpp>
#include <boost/spirit/include/qi_int.hpp>
#include <boost/spirit/home/qi/nonterminal/grammar.hpp>
#include <boost/spirit/home/qi/nonterminal/rule.hpp>
#include <boost/spirit/include/qi_operator.hpp>
#include <boost/spirit/include/qi_parse.hpp>
#include <boost/spirit/include/qi_string.hpp>
#include <boost/spirit/include/qi_symbols.hpp>

#include <cstring>

namespace zentrel {

namespace {

namespace qi = boost::spirit::qi;
namespace ascii = boost::spirit::ascii;
namespace phx = boost::phoenix;

using It = const char*;
using Skip = ascii::space_type;

// 32-bit two's-complement arithmetic: wrap-around instead of overflow.
std::int32_t wrap(std::uint32_t v) {
  std::int32_t r;
  // Reinterprets the bits, so 0x80000000 becomes INT32_MIN without an out-of-range signed
  // conversion.
  std::memcpy(&r, &v, sizeof r);
  return r;
}

struct AddFn {
  using result_type = std::int32_t;
  std::int32_t operator()(std::int32_t a, std::int32_t b) const {
    // Unsigned arithmetic wraps: INT32_MAX + 1 is 0x80000000, read back as INT32_MIN.
    return wrap(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  }
};
struct SubFn {
  using result_type = std::int32_t;
  std::int32_t operator()(std::int32_t a, std::int32_t b) const {
    return wrap(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  }
};
struct NegFn {
  using result_type = std::int32_t;
  // Negating INT32_MIN gives INT32_MIN again.
  std::int32_t operator()(std::int32_t a) const { return wrap(0u - static_cast<std::uint32_t>(a)); }
};
struct MulFn {
  using result_type = std::int32_t;
  std::int32_t operator()(std::int32_t a, std::int32_t b) const {
    return wrap(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
  }
};
// Truncates toward zero. A division by zero or INT_MIN / -1 marks the evaluation as faulted.
struct DivFn {
  using result_type = std::int32_t;
  std::int32_t operator()(std::int32_t a, std::int32_t b, bool& fault) const {
    // INT32_MIN / -1 would be 2147483648, which does not fit. The 0 returned is never used,
    // because evaluate fails on the fault.
    if (b == 0 || (a == INT32_MIN && b == -1)) {
      fault = true;
      return 0;
    }
    // Integer division truncates toward zero: -7 / 2 is -3.
    return a / b;
  }
};
struct MaxFn {
  using result_type = std::int32_t;
  std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a < b ? b : a; }
};
struct MinFn {
  using result_type = std::int32_t;
  std::int32_t operator()(std::int32_t a, std::int32_t b) const { return b < a ? b : a; }
};

// phx::function makes the functors lazy, so the grammar's actions can call them on _val and _1
// during parsing.
const phx::function<AddFn> add;
const phx::function<SubFn> sub;
const phx::function<NegFn> neg;
const phx::function<MulFn> mul;
const phx::function<DivFn> divide;
const phx::function<MaxFn> maximum;
const phx::function<MinFn> minimum;

}  // namespace

struct Calculator::Grammar {
  // Each rule carries the nesting depth of parentheses as its inherited attribute; a text nested
  // deeper than kMaxNesting is not read past that depth (no stack exhaustion).
  static constexpr int kMaxNesting = 256;
  using Rule = qi::rule<It, std::int32_t(int), Skip>;

  // Variables; qi::symbols keeps them in a ternary search tree and finds the longest name.
  qi::symbols<char, std::int32_t> variables;
  // Each rule yields an int32 value and takes the current nesting depth as an int.
  Rule expression, term, factor;
  qi::int_parser<std::int32_t> literal;
  // Set by a faulting division during one evaluation.
  bool fault = false;

  Grammar() {
    using qi::_1;
    using qi::_r1;
    using qi::_val;
    using qi::lit;

    // The eps guard fails once the depth passes kMaxNesting; factor passes _r1 + 1 at each
    // parenthesis, max or min. The leading minus negates only the first term: "-2*3" is neg(6) =
    // -6, while "-2+3" is 1. The operators are left-associative: 10-3-2 is 5.
    expression = qi::eps(_r1 <= kMaxNesting) >>
                 (term(_r1)[_val = _1] | (lit('-') >> term(_r1)[_val = neg(_1)])) >>
                 *((lit('+') >> term(_r1)[_val = add(_val, _1)]) | (lit('-') >> term(_r1)[_val = sub(_val, _1)]));

    term = factor(_r1)[_val = _1] >> *((lit('*') >> factor(_r1)[_val = mul(_val, _1)]) |
                                       (lit('/') >> factor(_r1)[_val = divide(_val, _1, phx::ref(fault))]));

    // Alternatives are tried in order, so a variable named max or min is read as that variable
    // before the function forms are tried.
    factor = literal[_val = _1] | variables[_val = _1] |
             (lit('(') >> expression(_r1 + 1)[_val = _1] >> lit(')')) |
             (lit("max") >> lit('(') >> expression(_r1 + 1)[_val = _1] >> lit(',') >>
              expression(_r1 + 1)[_val = maximum(_val, _1)] >> lit(')')) |
             (lit("min") >> lit('(') >> expression(_r1 + 1)[_val = _1] >> lit(',') >>
              expression(_r1 + 1)[_val = minimum(_val, _1)] >> lit(')'));
  }
};

// Rules hold references to one another, so the grammar sits behind a unique_ptr where its address
// cannot change.
Calculator::Calculator() : grammar_(std::make_unique<Grammar>()) {}

Calculator::~Calculator() = default;

void Calculator::setVariable(const std::string& name, std::int32_t val) {
  // find returns non-null for an existing name, so a second call never replaces the first value.
  if (name.empty() || grammar_->variables.find(name)) return;
  grammar_->variables.add(name.c_str(), val);
}

bool Calculator::evaluate(const char* s, std::int32_t& result) {
  It first = s;
  const It last = s + std::strlen(s);
  std::int32_t value = 0;
  grammar_->fault = false;
  // Trailing text need not be consumed: "2+3abc" yields 5. Text that is empty or only spaces
  // fails.
  const bool read = qi::phrase_parse(first, last, grammar_->expression(0), ascii::space, value);
  // result is left untouched on any failure.
  if (!read || grammar_->fault) return false;
  result = value;
  return true;
}

}  // namespace zentrel
