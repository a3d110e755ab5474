// The reader of rule definitions (which texts it accepts, the trees it makes of them) and the walk
// over parse values built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zentrel/peg/DefinitionGrammar.h"
#include "zentrel/peg/ParseResult.h"
#include "zentrel/peg/ValuePool.h"

using namespace PEGspace;

namespace {

// Trees written compactly: operators as code[children] (the blank operator as _), rule texts
// bare, string values in quotes.
std::wstring describe(const PEGNode& node) {
  if (const auto* rule = boost::get<PEGRule>(&node)) return rule->text;
  if (const auto* text = boost::get<StringValue>(&node)) return L"'" + text->text + L"'";
  const auto& op = boost::get<PEGOperator>(node);
  std::wstring out(1, op.code == L' ' ? L'_' : op.code);
  out += L'[';
  for (std::size_t i = 0; i < op.children.size(); ++i) {
    if (i) out += L", ";
    out += describe(op.children[i]);
  }
  return out + L']';
}

struct Case {
  const wchar_t* definition;
  const wchar_t* tree;  // null: refused
};

class Notation : public testing::TestWithParam<Case> {};

TEST_P(Notation, ReadsOrRefuses) {
  const Case& c = GetParam();
  DefinitionGrammar reader;
  PEGNode node;
  const bool read = reader.read(c.definition, node);
  if (!c.tree) {
    EXPECT_FALSE(read) << "accepted as " << testing::PrintToString(describe(node));
  } else {
    ASSERT_TRUE(read);
    EXPECT_EQ(std::wstring(c.tree), describe(node));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, Notation,
    testing::Values(
        Case{L"item", L"|[_[item]]"}, Case{L"1st", L"|[_[1st]]"},
        Case{L"a b", L"|[_[a, b]]"}, Case{L"a  b", L"|[_[a, b]]"},
        Case{L"  a b \t\r\n", L"|[_[a, b]]"},
        Case{L"a|b", L"|[_[a], _[b]]"}, Case{L"a | b", L"|[_[a], _[b]]"},
        Case{L"a\n  | b\n  | c", L"|[_[a], _[b], _[c]]"},
        Case{L"'a''b'", nullptr}, Case{L"'a' 'b'", L"|[_['a', 'b']]"},
        Case{L"'a' *", nullptr}, Case{L"'a'*", L"|[_[*['a']]]"},
        Case{L"& 'a'", nullptr}, Case{L"&'a'", L"|[_[&['a']]]"},
        Case{L"'a' {x}", nullptr}, Case{L"'a'{x}", L"|[_[a['a', x]]]"},
        Case{L"a-b", L"|[_[-[a, b]]]"}, Case{L"a - b", L"|[_[-[a, b]]]"}, Case{L"a -b", L"|[_[-[a, b]]]"},
        Case{L"a - b - c", nullptr},
        Case{L"'it\\'s'", L"|[_['it's']]"}, Case{L"'a\\b'", L"|[_['a\\b']]"}, Case{L"'\\\\'", L"|[_['\\']]"},
        Case{L"'say \"hi\"'", L"|[_['say \"hi\"']]"}, Case{L"''", L"|[_['']]"},
        Case{L"[a-z]+", L"|[_[s['a-z']]]"}, Case{L"[a-z] +", nullptr}, Case{L"[a-z]+*", L"|[_[*[s['a-z']]]]"},
        Case{L"[a-z]*", L"|[_[c['a-z']]]"}, Case{L"[^a-z]+", L"|[_[S['a-z']]]"},
        Case{L"[^a-z]*", L"|[_[C['a-z']]]"}, Case{L"[a-z]", L"|[_[[['a-z']]]"}, Case{L"[^a]", L"|[_[]['a']]]"},
        Case{L"[^^]", nullptr}, Case{L"[a^]", nullptr}, Case{L"[^\\^]", L"|[_[]['^']]]"},
        Case{L"[a\\]b]", L"|[_[[['a]b']]]"}, Case{L"[]", L"|[_[[['']]]"}, Case{L"[^]", L"|[_[]['']]]"},
        Case{L".+", L"|[_[X[]]]"}, Case{L".*", L"|[_[x[]]]"}, Case{L".", L"|[_[.[]]]"}, Case{L"..", nullptr},
        Case{L". .?", L"|[_[.[], ?[.[]]]]"},
        Case{L"(?<num>[0-9]+)", L"|[_[([num, |[_[s['0-9']]]]]]"},
        Case{L"(?<t> a b )", L"|[_[([t, |[_[a, b]]]]]"},
        Case{L"(?<t>'a''b')", nullptr}, Case{L"(?< t>a)", nullptr},
        Case{L"( a )", L"|[_[|[_[a]]]]"},
        Case{L"!'a'*", L"|[_[*[!['a']]]]"}, Case{L"&x?", L"|[_[?[&[x]]]]"}, Case{L"'a'**", nullptr},
        Case{L"item ('+' item){sum}*", L"|[_[item, *[a[|[_['+', item]], sum]]]]"},
        Case{L"item ('+' item)*{sum}", nullptr},
        Case{L"item (('+' item)*){sum}", L"|[_[item, a[|[_[*[|[_['+', item]]]]], sum]]]"},
        Case{L"x{}", nullptr}, Case{L"x{a 'b'\n\"c}", L"|[_[a[x, a 'b'\n\"c]]]"}, Case{L"x{a}b}", nullptr},
        Case{L"", nullptr}, Case{L"   ", nullptr}, Case{L"a |", nullptr}, Case{L"| a", nullptr},
        Case{L"'unclosed", nullptr}, Case{L"(a", nullptr}, Case{L"a)", nullptr}, Case{L"\"a\"", nullptr},
        Case{L"a\u3000b", L"|[_[a, b]]"}));

TEST(NotationLimits, DeepGroupsAreRefusedNotACrash) {
  DefinitionGrammar reader;
  PEGNode node;
  const std::wstring deep = std::wstring(100000, L'(') + L"a" + std::wstring(100000, L')');
  EXPECT_FALSE(reader.read(deep, node));
  const std::wstring nested = std::wstring(20, L'(') + L"a" + std::wstring(20, L')');
  EXPECT_TRUE(reader.read(nested, node));
}

PEGValue text(const wchar_t* t) { return StringValue{t}; }
PEGValue act(const wchar_t* name, PEGValue v) { return Action{name, std::make_shared<PEGValue>(std::move(v))}; }
PEGValue list(std::initializer_list<PEGValue> items) { return List(items.begin(), items.end()); }

// The value of top = «num ('+' num){add}*», num = «[0-9]+{num}» on «1+22», exactly as the
// matchers describe it, walked step by step.
TEST(Walk, WorkedExample) {
  ParseResult result(list({act(L"num", text(L"1")), list({act(L"add", list({text(L""), act(L"num", text(L"22"))}))})}));
  EXPECT_EQ(L"num", result.execute());
  EXPECT_EQ(L"", result.value0());
  EXPECT_EQ(L"1", result.value1());
  result.setValue0(L"1");
  EXPECT_EQ(L"num", result.execute());
  EXPECT_EQ(L"", result.value0());
  EXPECT_EQ(L"22", result.value1());
  result.setValue0(L"22");
  EXPECT_EQ(L"add", result.execute());
  EXPECT_EQ(L"1", result.value0());
  EXPECT_EQ(L"22", result.value1());
  result.setValue0(L"23");
  EXPECT_EQ(L"", result.execute());
  EXPECT_EQ(L"23", result.value0());
  EXPECT_EQ(L"", result.execute());
}

TEST(Walk, ValuesWithoutActions) {
  for (PEGValue v : {PEGValue(), text(L"abc"), list({text(L"a"), list({text(L"b")}), list({})})}) {
    ParseResult result(std::move(v));
    EXPECT_EQ(L"", result.execute());
    EXPECT_EQ(L"", result.execute());
    EXPECT_EQ(L"", result.value0());
  }
}

// Accumulation through nested lists: value 0 at an action is the result of the previous action
// at its level or the text handed into the enclosing list.
TEST(Walk, AccumulatedTexts) {
  ParseResult result(list({act(L"a", text(L"1")), list({text(L"skip"), act(L"b", text(L"2"))}),
                           act(L"c", list({act(L"d", text(L"3")), text(L"4")}))}));
  EXPECT_EQ(L"a", result.execute());
  result.setValue0(L"A");
  EXPECT_EQ(L"b", result.execute());
  EXPECT_EQ(L"A", result.value0());  // handed into the nested list
  EXPECT_EQ(L"2", result.value1());
  result.setValue0(L"B");
  EXPECT_EQ(L"d", result.execute());
  EXPECT_EQ(L"", result.value0());  // the start of an action's operand
  EXPECT_EQ(L"c", result.execute());
  EXPECT_EQ(L"B", result.value0());
  EXPECT_EQ(L"", result.value1());  // d passed its empty value 0 on
  EXPECT_EQ(L"", result.execute());
  EXPECT_EQ(L"B", result.value0());
}

// Freed large blocks come back for the same size only, and only up to the pool's limit; the
// memory is written through whole to show the blocks are real and apart.
TEST(ValuePool, LargeBlocksComeBackForTheSameSize) {
  const std::size_t sizes[] = {257, 4096, 1u << 20};
  for (std::size_t bytes : sizes) {
    void* a = poolAllocate(bytes);
    void* b = poolAllocate(bytes);
    ASSERT_NE(a, b);
    std::memset(a, 1, bytes);
    std::memset(b, 2, bytes);
    poolFree(a, bytes);
    void* other = poolAllocate(bytes + 16);
    EXPECT_NE(a, other) << bytes;
    EXPECT_EQ(a, poolAllocate(bytes)) << bytes;
    EXPECT_EQ(2, static_cast<unsigned char*>(b)[bytes - 1]);
    poolFree(other, bytes + 16);
    poolFree(a, bytes);
    poolFree(b, bytes);
  }
  // Past the pool's limit blocks go back to the heap; all stay apart.
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(poolAllocate(8u << 20));
  for (void* block : blocks) poolFree(block, 8u << 20);
  for (int i = 0; i < 6; ++i) {
    blocks[static_cast<std::size_t>(i)] = poolAllocate(8u << 20);
    std::memset(blocks[static_cast<std::size_t>(i)], i, 8u << 20);
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(i, static_cast<unsigned char*>(blocks[static_cast<std::size_t>(i)])[(8u << 20) - 1]);
  for (void* block : blocks) poolFree(block, 8u << 20);
  poolRelease();
}

}  // namespace
