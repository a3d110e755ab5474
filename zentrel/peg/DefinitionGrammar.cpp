/*
 * Parses a rule definition with Boost.Spirit Qi into a PEGNode tree. Each rule's semantic action
 * calls one of the Phoenix functions below, which replaces the attribute _val with a node built
 * from what was parsed. Binding runs from choice (|), loosest, through sequence (blanks),
 * difference (-), suffixes, prefixes and actions down to primaries. The inherited depth grows by
 * one inside each group or tag, and read succeeds only when the whole text is consumed.
 */
#include "zentrel/peg/DefinitionGrammar.h"

#include <boost/phoenix/core.hpp>
#include <boost/phoenix/function.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/spirit/include/qi_action.hpp>
#include <boost/spirit/include/qi_char.hpp>
#include <boost/spirit/include/qi_eps.hpp>
#include <boost/spirit/home/qi/nonterminal/grammar.hpp>
#include <boost/spirit/home/qi/nonterminal/rule.hpp>
#include <boost/spirit/include/qi_operator.hpp>
#include <boost/spirit/include/qi_parse.hpp>
#include <boost/spirit/include/qi_string.hpp>

#include <utility>

namespace PEGspace {

namespace {

namespace qi = boost::spirit::qi;
namespace wide = boost::spirit::standard_wide;
namespace phx = boost::phoenix;

using It = const wchar_t*;

// Copies whatever character container Qi gives as the attribute into a wstring.
template <class Text>
std::wstring toWide(const Text& text) {
  return std::wstring(text.begin(), text.end());
}

// node := code[child]
struct WrapFn {
  using result_type = void;
  // child is taken by value, so wrap(_val, code, _val) in suffixed copies the operand before node
  // is overwritten.
  void operator()(PEGNode& node, wchar_t code, PEGNode child) const {
    PEGOperator op;
    op.code = code;
    op.children.push_back(std::move(child));
    node = std::move(op);
  }
};

// Appends child to the operator in node.
struct AppendFn {
  using result_type = void;
  // node must already hold an operator made by wrap earlier in the same rule; boost::get throws
  // otherwise.
  void operator()(PEGNode& node, const PEGNode& child) const {
    boost::get<PEGOperator>(node).children.push_back(child);
  }
};

// node := code[node, right]
struct BinaryFn {
  using result_type = void;
  // The old node becomes the left child before node is replaced: «a - b» gives difference[a, b].
  void operator()(PEGNode& node, wchar_t code, const PEGNode& right) const {
    PEGOperator op;
    op.code = code;
    op.children.push_back(std::move(node));
    op.children.push_back(right);
    node = std::move(op);
  }
};

// a{x} becomes action[a, PEGRule "x"], the action text carried as a rule reference.
struct ActionFn {
  using result_type = void;
  template <class Text>
  void operator()(PEGNode& node, const Text& text) const {
    PEGOperator op;
    op.code = op::kAction;
    op.children.push_back(std::move(node));
    op.children.push_back(PEGRule{toWide(text)});
    node = std::move(op);
  }
};

// The tag name is the first child, as a PEGRule, and the body the second.
struct TagFn {
  using result_type = void;
  template <class Text>
  void operator()(PEGNode& node, const Text& name, const PEGNode& body) const {
    PEGOperator op;
    op.code = op::kTag;
    op.children.push_back(PEGRule{toWide(name)});
    op.children.push_back(body);
    node = std::move(op);
  }
};

// A class node: code[StringValue(body)].
struct ClassFn {
  using result_type = void;
  template <class Text>
  void operator()(PEGNode& node, wchar_t code, const Text& body) const {
    PEGOperator op;
    op.code = code;
    op.children.push_back(StringValue{toWide(body)});
    node = std::move(op);
  }
};

// An operator without children (the dot forms).
struct LeafFn {
  using result_type = void;
  void operator()(PEGNode& node, wchar_t code) const {
    PEGOperator op;
    op.code = code;
    node = std::move(op);
  }
};

struct StringFn {
  using result_type = void;
  template <class Text>
  void operator()(PEGNode& node, const Text& text) const {
    node = StringValue{toWide(text)};
  }
};

struct RuleFn {
  using result_type = void;
  template <class Text>
  void operator()(PEGNode& node, const Text& text) const {
    node = PEGRule{toWide(text)};
  }
};

// The lazy wrappers the semantic actions call; they run only when their part matches.
const phx::function<WrapFn> wrap;
const phx::function<AppendFn> append;
const phx::function<BinaryFn> binary;
const phx::function<ActionFn> action;
const phx::function<TagFn> tag;
const phx::function<ClassFn> klass;
const phx::function<LeafFn> leaf;
const phx::function<StringFn> string;
const phx::function<RuleFn> ruleRef;

}  // namespace

// Each node rule carries the nesting depth of groups and tags as its inherited attribute.
struct DefinitionGrammar::Rules {
  using NodeRule = qi::rule<It, PEGNode(int)>;
  using TextRule = qi::rule<It, std::wstring()>;

  NodeRule expression, sequence, difference, suffixed, prefixed, acted, primary;
  TextRule literal, classBody, name, actionText;
  qi::rule<It> blanks, blanks1;

  Rules() {
    using qi::_1;
    using qi::_2;
    using qi::_r1;
    using qi::_val;
    using qi::lit;
    using wide::char_;

    blanks = *wide::space;
    blanks1 = +wide::space;

    // eps fails once the depth passes kMaxNesting, refusing the whole definition. Even one
    // alternative is wrapped, as a choice of one child.
    expression = qi::eps(_r1 <= kMaxNesting) >> blanks >> sequence(_r1)[wrap(_val, op::kChoice, _1)] >>
                 *(blanks >> lit(L'|') >> blanks >> sequence(_r1)[append(_val, _1)]) >> blanks;

    // A failed item after the blanks gives them back, so blanks before '|' or ')' are left for
    // expression.
    sequence = difference(_r1)[wrap(_val, op::kSequence, _1)] >> *(blanks1 >> difference(_r1)[append(_val, _1)]);

    // «a - b», else «a»: one operand or exactly two.
    difference = suffixed(_r1)[_val = _1] >>
                 -(blanks >> lit(L'-') >> blanks >> suffixed(_r1)[binary(_val, op::kDifference, _1)]);

    // At most one suffix: in "a*?" the '?' is never consumed, so read refuses it.
    suffixed = prefixed(_r1)[_val = _1] >> -(lit(L'?')[wrap(_val, op::kOptional, _val)] |
                                             lit(L'+')[wrap(_val, op::kPlus, _val)] |
                                             lit(L'*')[wrap(_val, op::kStar, _val)]);

    prefixed = (lit(L'&') >> acted(_r1)[wrap(_val, op::kAnd, _1)]) |
               (lit(L'!') >> acted(_r1)[wrap(_val, op::kNot, _1)]) | acted(_r1)[_val = _1];

    // The action text runs to the first '}', so it cannot hold one and is never empty.
    acted = primary(_r1)[_val = _1] >> -((lit(L'{') >> actionText >> lit(L'}'))[action(_val, _1)]);

    // Order matters: the "]+" and "]*" forms come before plain ']', and ".*" and ".+" before '.'.
    // Because classBody stops at an unescaped '^', a "[^" text fails every '[' form and falls to
    // the negated ones.
    primary = literal[string(_val, _1)] |
              (lit(L'[') >> classBody >> lit(L"]+"))[klass(_val, op::kClassPlus, _1)] |
              (lit(L"[^") >> classBody >> lit(L"]+"))[klass(_val, op::kNegClassPlus, _1)] |
              (lit(L'[') >> classBody >> lit(L"]*"))[klass(_val, op::kClassStar, _1)] |
              (lit(L"[^") >> classBody >> lit(L"]*"))[klass(_val, op::kNegClassStar, _1)] |
              (lit(L'[') >> classBody >> lit(L']'))[klass(_val, op::kClass, _1)] |
              (lit(L"[^") >> classBody >> lit(L']'))[klass(_val, op::kNegClass, _1)] |
              name[ruleRef(_val, _1)] |
              (lit(L"(?<") >> name >> lit(L'>') >> blanks >> expression(_r1 + 1) >> lit(L')'))[tag(_val, _1, _2)] |
              (lit(L'(') >> blanks >> expression(_r1 + 1) >> blanks >> lit(L')'))[_val = _1] |
              lit(L".*")[leaf(_val, op::kAnyStar)] | lit(L".+")[leaf(_val, op::kAnyPlus)] |
              lit(L'.')[leaf(_val, op::kAny)];

    literal = lit(L'\'') >>
              *((lit(L'\\') >> char_(L'\'')) | (lit(L'\\') >> char_(L'\\')) | (char_ - lit(L'\''))) >>
              lit(L'\'');

    // The body keeps '-' as it is; CharSet reads the ranges later.
    classBody = *((lit(L'\\') >> char_(L'^')) | (lit(L'\\') >> char_(L']')) | (lit(L'\\') >> char_(L'\\')) |
                  (char_ - lit(L']') - lit(L'^')));

    // A Qi character-set definition: letters, digits and underscore.
    name = +char_(L"a-zA-Z0-9_");

    actionText = +(char_ - lit(L'}'));
  }
};

// The rules refer to one another by reference, so they live once behind a pointer that never
// moves.
DefinitionGrammar::DefinitionGrammar() : rules_(std::make_unique<Rules>()) {}

DefinitionGrammar::~DefinitionGrammar() = default;

bool DefinitionGrammar::read(const std::wstring& definition, PEGNode& node) const {
  It first = definition.data();
  const It last = first + definition.size();
  PEGNode result;
  // Starts at depth 0; on a partial or failed parse node is left untouched.
  if (!qi::parse(first, last, rules_->expression(0), result) || first != last) return false;
  node = std::move(result);
  return true;
}

}  // namespace PEGspace
