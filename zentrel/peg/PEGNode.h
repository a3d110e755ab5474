// Definition trees: what the definition reader makes of one rule definition.
#pragma once

#include <boost/variant/recursive_wrapper.hpp>
#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include <string>
#include <vector>

namespace PEGspace {

struct PEGOperator;

// A rule reference, a tag name or an action text (the parent operator tells which).
struct PEGRule {
  std::wstring text;
};

// The unescaped contents of a quoted literal or of a character class body; also a text value.
struct StringValue {
  std::wstring text;
};

// The order of the alternatives is the tag: 0 operator, 1 rule, 2 string.
using PEGNode = boost::variant<boost::recursive_wrapper<PEGOperator>, PEGRule, StringValue>;

// Operator codes.
namespace op {
constexpr wchar_t kChoice = L'|';
constexpr wchar_t kSequence = L' ';
constexpr wchar_t kDifference = L'-';
constexpr wchar_t kOptional = L'?';
constexpr wchar_t kPlus = L'+';
constexpr wchar_t kStar = L'*';
constexpr wchar_t kAnd = L'&';
constexpr wchar_t kNot = L'!';
constexpr wchar_t kAction = L'a';
constexpr wchar_t kTag = L'(';
constexpr wchar_t kAny = L'.';
constexpr wchar_t kAnyPlus = L'X';
constexpr wchar_t kAnyStar = L'x';
constexpr wchar_t kClass = L'[';
constexpr wchar_t kNegClass = L']';
constexpr wchar_t kClassPlus = L's';
constexpr wchar_t kClassStar = L'c';
constexpr wchar_t kNegClassPlus = L'S';
constexpr wchar_t kNegClassStar = L'C';
}  // namespace op

struct PEGOperator {
  wchar_t code = 0;
  std::vector<PEGNode> children;
};

}  // namespace PEGspace
