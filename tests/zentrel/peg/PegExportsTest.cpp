// The PEG exports, called as the editor calls them: syntaxes, rules, matching, tags and the walk
// over parse values.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

using W = const wchar_t*;
using TextFn = const char*();
using Int1 = int(W);
using Int2 = int(W, W);
using Int3 = int(W, W, W);
using Text1 = W(W);
using TextN = W(W, int);

const char kNoParse[] = "解析が行われていません．";

class Peg : public testing::Test {
 protected:
  Dll dll{zentrelPath()};
  const char* lastError() { return dll.fn<TextFn>("GETLASTERROR")(); }
  int newSyntax(W name, W base) { return dll.fn<Int2>("PEG_NEWSYNTAX")(name, base); }
  int setRule(W name, W rule, W def) { return dll.fn<Int3>("PEG_SETRULE")(name, rule, def); }
  int setSkip(W name, W def) { return dll.fn<Int2>("PEG_SETSKIP")(name, def); }
  int parse(W name, W str) { return dll.fn<Int2>("PEG_PARSE")(name, str); }
  int match(W name, W str) { return dll.fn<Int2>("PEG_MATCH")(name, str); }
  int pos(W name, W tag = nullptr) { return dll.fn<Int2>("PEG_GETLASTMATCHPOS")(name, tag); }
  int len(W name, W tag = nullptr) { return dll.fn<Int2>("PEG_GETLASTMATCHLEN")(name, tag); }
  std::wstring execute(W name) {
    W r = dll.fn<Text1>("PEG_EXECUTE")(name);
    return r ? r : L"(null)";
  }
  std::wstring value(W name, int n) {
    W r = dll.fn<TextN>("PEG_GETVALUE")(name, n);
    return r ? r : L"(null)";
  }
  int setValue(W name, W val) { return dll.fn<Int2>("PEG_SETVALUE")(name, val); }

  // A syntax "s" with its rules given as name, definition pairs.
  void syntax(std::vector<std::pair<W, W>> rules, W base = L"top") {
    ASSERT_EQ(1, newSyntax(L"s", base));
    for (const auto& [rule, def] : rules) ASSERT_EQ(1, setRule(L"s", rule, def)) << testing::PrintToString(std::wstring(def));
  }

  // Runs the walk and records each yield as "action(value0|value1)".
  std::wstring walk(W name) {
    std::wstring log;
    for (int i = 0; i < 100; ++i) {
      const std::wstring t = execute(name);
      if (t.empty()) return log;
      log += t + L"(" + value(name, 0) + L"|" + value(name, 1) + L")";
    }
    return log + L"...";
  }

  // A new syntax whose start rule top is def, under a name of its own; "" when def is refused.
  std::wstring oneRule(W def) {
    const std::wstring name = L"one" + std::to_wstring(oneRules_++);
    if (newSyntax(name.c_str(), L"top") != 1 || setRule(name.c_str(), L"top", def) != 1) return L"";
    return name;
  }

 private:
  int oneRules_ = 0;
};

TEST_F(Peg, SyntaxTableAndMissingSyntax) {
  EXPECT_EQ(1, newSyntax(L"s", L"top"));
  EXPECT_STREQ("", lastError());
  EXPECT_EQ(0, newSyntax(L"s", L"other"));
  EXPECT_STREQ("文法sはすでに存在しています．", lastError());
  EXPECT_EQ(1, newSyntax(L"S", L"top"));  // names are case-sensitive

  const char kMissing[] = "文法表xはありません．";
  struct Check {
    int got;
    int want;
  };
  const W x = L"表x";
  const Check checks[] = {
      {setRule(x, L"r", L"'a'"), 0}, {setSkip(x, L"[ ]"), 0}, {parse(x, L"a"), 0}, {match(x, L"a"), -1},
      {pos(x), -1}, {pos(x, L"t"), -1}, {len(x), -1}, {len(x, L"t"), 0}, {setValue(x, L"v"), 0},
  };
  for (const Check& c : checks) EXPECT_EQ(c.want, c.got);
  EXPECT_STREQ(kMissing, lastError());
  EXPECT_EQ(L"", execute(x));
  EXPECT_STREQ(kMissing, lastError());
  EXPECT_EQ(L"", value(x, 0));
  EXPECT_STREQ(kMissing, lastError());

  // Null texts: the frame's message, failure values; a null tag selects the untagged form.
  const char kBad[] = "文字列ポインタが妥当ではありません．";
  EXPECT_EQ(0, newSyntax(nullptr, L"top"));
  EXPECT_STREQ(kBad, lastError());
  EXPECT_EQ(0, setRule(L"s", L"r", nullptr));
  EXPECT_STREQ(kBad, lastError());
  EXPECT_EQ(L"", execute(nullptr));
  EXPECT_STREQ(kBad, lastError());
  EXPECT_EQ(-1, pos(L"s"));
  EXPECT_STREQ("", lastError());
}

TEST_F(Peg, ParsingWholeTexts) {
  ASSERT_EQ(1, newSyntax(L"s", L"top"));
  EXPECT_EQ(0, parse(L"s", L"1"));  // start rule not defined yet
  EXPECT_STREQ("", lastError());
  // A forward reference: num is defined after top.
  ASSERT_EQ(1, setRule(L"s", L"top", L"num ('+' num)*"));
  EXPECT_EQ(0, parse(L"s", L"1"));
  ASSERT_EQ(1, setRule(L"s", L"num", L"[0-9]+"));
  const struct {
    W text;
    int parsed;
  } cases[] = {{L"1", 1}, {L"1 + 22", 1}, {L"1 + 22 ", 1}, {L"\t1+2", 1}, {L"1+2x", 0}, {L"", 0},
               {L"1 +", 0}, {L"1\n+2", 0}, {L"12 3", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.parsed, parse(L"s", c.text)) << testing::PrintToString(std::wstring(c.text));
  // Redefinition in place: top follows the new num.
  ASSERT_EQ(1, setRule(L"s", L"num", L"[a-z]+"));
  EXPECT_EQ(1, parse(L"s", L"ab + c"));
  EXPECT_EQ(0, parse(L"s", L"1 + 2"));
  // A base named like a built-in: the built-in takes the name, the start rule cannot be reached.
  ASSERT_EQ(1, newSyntax(L"b", L"end"));
  EXPECT_EQ(0, parse(L"b", L""));
  ASSERT_EQ(1, setRule(L"b", L"end", L"'x'"));
  EXPECT_EQ(0, parse(L"b", L"x"));
  // Refused definitions change nothing.
  EXPECT_EQ(0, setRule(L"s", L"num", L"'a''b'"));
  EXPECT_STREQ("", lastError());
  EXPECT_EQ(1, parse(L"s", L"ab + c"));
}

TEST_F(Peg, OperatorsAndBuiltIns) {
  struct Case {
    W def;
    W text;
    int parsed;
  };
  const Case cases[] = {
      {L"'a' | 'b'", L"b", 1},
      {L"'ab' | 'a' 'c'", L"a c", 1},
      {L"[a-z]+ - 'if'", L"if", 0},
      {L"[a-z]+ - 'if'", L"ifx", 0},  // the exclusion is tested at the start only
      {L"[a-z]+ - 'if'", L"xif", 1},
      {L"'a'? 'b'", L"b", 1},
      {L"'a'+", L"", 0},
      {L"'a'+", L"a a a", 1},
      {L"&'a' [a-z]", L"a", 1},
      {L"&'a' [a-z]", L"b", 0},
      {L"!'a' [a-z]", L"b", 1},
      {L"!'a' [a-z]", L"a", 0},
      {L"[^a]+", L"xyz", 1},
      {L"[^a]+ 'a'", L"xyza", 1},
      {L"[a-c]* 'd'", L"d", 1},
      {L"[^x]* 'x'", L"x", 1},
      {L"[ab-]+", L"a-b", 1},
      {L"[z-a]+", L"m", 1},
      {L"'a' .", L"ab", 1},
      {L"'a' .", L"a", 0},
      {L".+", L"", 0},
      {L".* end", L"", 1},
      {L"'a' .+", L"a b c", 1},
      {L"start 'a'", L"a", 1},
      {L"start 'a'", L" a", 0},
      {L"'a' end", L"a  ", 1},
      {L"'a' end 'b'", L"a b", 0},
      {L"quoted_string", L"\"a\\\"b\"", 1},
      {L"quoted_string", L"\"a b", 0},
      {L"quoted_string quoted_string", L"\"\" \"x\"", 1},
      {L"'a b'", L"a  b", 0},
      {L"'a b'", L"a b", 1},
      // Repetitions of something that can match the empty text end instead of looping.
      {L"('a'?)*", L"aaa", 1},
      {L"(!'a')* 'b'", L"b", 1},
      {L"(.*)*", L"xyz", 1},
      {L"('a'*)+ 'b'", L"b", 1},
      // Left recursion fails instead of exhausting the stack.
      {L"top '+' [0-9] | [0-9]", L"1", 1},
      {L"top '+' [0-9] | [0-9]", L"1+2", 0},
      {L"top", L"x", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::wstring name = L"op" + std::to_wstring(n++);
    ASSERT_EQ(1, newSyntax(name.c_str(), L"top"));
    ASSERT_EQ(1, setRule(name.c_str(), L"top", c.def)) << testing::PrintToString(std::wstring(c.def));
    EXPECT_EQ(c.parsed, parse(name.c_str(), c.text))
        << testing::PrintToString(std::wstring(c.def)) << " on " << testing::PrintToString(std::wstring(c.text));
  }
}

TEST_F(Peg, DeepNestingIsRefusedNotACrash) {
  syntax({{L"top", L"'(' top ')' | 'x'"}});
  EXPECT_EQ(1, parse(L"s", (std::wstring(50, L'(') + L"x" + std::wstring(50, L')')).c_str()));
  EXPECT_EQ(1, setValue(L"s", L"kept"));
  const std::wstring deep = std::wstring(100000, L'(') + L"x" + std::wstring(100000, L')');
  EXPECT_EQ(0, parse(L"s", deep.c_str()));
  EXPECT_STRNE("", lastError());
  // The earlier parse result stays after a parse that ended this way.
  EXPECT_EQ(L"kept", value(L"s", 0));
  EXPECT_EQ(-1, match(L"s", deep.c_str()));
  EXPECT_STRNE("", lastError());
}

TEST_F(Peg, SkipSets) {
  syntax({{L"top", L"'a' 'b'"}});
  EXPECT_EQ(1, parse(L"s", L" a\tb "));
  EXPECT_EQ(0, parse(L"s", L"a\r\nb"));
  EXPECT_EQ(1, setSkip(L"s", L"[ \t\r\n]"));
  EXPECT_EQ(1, parse(L"s", L"a\r\n b\n"));
  EXPECT_EQ(0, setSkip(L"s", L"abc"));
  EXPECT_EQ(0, setSkip(L"s", L"["));
  EXPECT_EQ(0, setSkip(L"s", L"]"));
  EXPECT_STREQ("", lastError());
  EXPECT_EQ(1, parse(L"s", L"a\nb"));  // the old set stays
  EXPECT_EQ(1, setSkip(L"s", L"[]"));
  EXPECT_EQ(0, parse(L"s", L"a b"));
  EXPECT_EQ(1, parse(L"s", L"ab"));
  // Escapes: \] and \\; ranges; ^ is an ordinary character.
  EXPECT_EQ(1, setSkip(L"s", L"[\\]\\\\^.-/]"));
  EXPECT_EQ(1, parse(L"s", L"]a\\^b./"));
  EXPECT_EQ(0, parse(L"s", L"a b"));
}

TEST_F(Peg, SearchingAndPositions) {
  syntax({{L"top", L"[0-9]+"}});
  EXPECT_EQ(-1, pos(L"s"));
  EXPECT_EQ(2, match(L"s", L"ab12c"));
  EXPECT_EQ(2, pos(L"s"));
  EXPECT_EQ(2, len(L"s"));
  EXPECT_EQ(2, match(L"s", L"ab  12"));
  EXPECT_EQ(4, len(L"s"));
  EXPECT_EQ(0, match(L"s", L"7 x"));
  EXPECT_EQ(2, len(L"s"));  // the skip after the match is counted
  EXPECT_EQ(-1, match(L"s", L""));
  EXPECT_EQ(-1, match(L"s", L"abc"));
  EXPECT_EQ(0, pos(L"s"));
  EXPECT_EQ(2, len(L"s"));
  // A character outside the BMP counts twice.
  EXPECT_EQ(3, match(L"s", L"\U0001F600x5"));
  EXPECT_EQ(3, pos(L"s"));

  // start only at the input start; the end position itself is never tried.
  ASSERT_EQ(1, newSyntax(L"anchored", L"top"));
  ASSERT_EQ(1, setRule(L"anchored", L"top", L"start 'a'"));
  EXPECT_EQ(0, match(L"anchored", L"ab"));
  EXPECT_EQ(-1, match(L"anchored", L"ba"));
  ASSERT_EQ(1, setRule(L"anchored", L"top", L"end"));
  EXPECT_EQ(2, match(L"anchored", L"ab "));
  EXPECT_EQ(1, len(L"anchored"));
  EXPECT_EQ(-1, match(L"anchored", L"ab"));
  // The parse result is not touched by a search.
  ASSERT_EQ(1, setRule(L"anchored", L"top", L"[a-z]+{w}"));
  ASSERT_EQ(1, parse(L"anchored", L"abc"));
  EXPECT_EQ(0, match(L"anchored", L"xyz"));
  EXPECT_EQ(L"w", execute(L"anchored"));
  EXPECT_EQ(L"abc", value(L"anchored", 1));
}

TEST_F(Peg, Tags) {
  syntax({{L"top", L"(?<n>[0-9]+) 'x'"}});
  ASSERT_EQ(1, parse(L"s", L"12 x"));
  EXPECT_EQ(0, pos(L"s", L"n"));
  EXPECT_EQ(3, len(L"s", L"n"));
  EXPECT_EQ(0, pos(L"s", L"missing"));
  EXPECT_EQ(0, len(L"s", L"missing"));
  ASSERT_EQ(2, match(L"s", L"ab 34x"));
  EXPECT_EQ(3, pos(L"s", L"n"));
  EXPECT_EQ(2, len(L"s", L"n"));
  EXPECT_EQ(-1, match(L"s", L"abc"));
  EXPECT_EQ(0, len(L"s", L"n"));  // the table is emptied by every search

  // A tag inside an abandoned alternative keeps its record.
  ASSERT_EQ(1, newSyntax(L"alt", L"top"));
  ASSERT_EQ(1, setRule(L"alt", L"top", L"(?<t>'a') 'b' | 'a' 'c'"));
  ASSERT_EQ(1, parse(L"alt", L"a c"));
  EXPECT_EQ(0, pos(L"alt", L"t"));
  EXPECT_EQ(2, len(L"alt", L"t"));
  // The latest record of a name wins; positions in code units.
  ASSERT_EQ(1, newSyntax(L"rep", L"top"));
  ASSERT_EQ(1, setRule(L"rep", L"top", L"((?<w>[^ ]+))+"));
  ASSERT_EQ(1, parse(L"rep", L"\U0001F600a b \u8868c"));
  EXPECT_EQ(6, pos(L"rep", L"w"));
  EXPECT_EQ(2, len(L"rep", L"w"));
}

TEST_F(Peg, TextsOutsideTheBmp) {
  syntax({{L"top", L"(. .){pair} quoted_string{q}"}});
  ASSERT_EQ(1, parse(L"s", L"\U0001F600 \"\U0001F601\\\\\""));
  EXPECT_EQ(L"pair(|)", walk(L"s").substr(0, 7));
  ASSERT_EQ(1, newSyntax(L"dot", L"top"));
  ASSERT_EQ(1, setRule(L"dot", L"top", L".{half} .*{rest}"));
  ASSERT_EQ(1, parse(L"dot", L"\U0001F600z"));
  EXPECT_EQ(L"half", execute(L"dot"));
  EXPECT_EQ(std::wstring(1, L'\xD83D'), value(L"dot", 1));
  EXPECT_EQ(L"rest", execute(L"dot"));
  EXPECT_EQ(std::wstring(L"\xDE00z"), value(L"dot", 1));
  ASSERT_EQ(1, newSyntax(L"q", L"top"));
  ASSERT_EQ(1, setRule(L"q", L"top", L"quoted_string{q}"));
  ASSERT_EQ(1, parse(L"q", L"\"a\\\"b\\\\\\x\U0001F601\""));
  EXPECT_EQ(L"q", execute(L"q"));
  EXPECT_EQ(L"a\"b\\\\x\U0001F601", value(L"q", 1));
}

TEST_F(Peg, WorkedExampleOfTheWalk) {
  syntax({{L"top", L"num ('+' num){add}*"}, {L"num", L"[0-9]+{num}"}});
  ASSERT_EQ(1, parse(L"s", L"1+22"));
  EXPECT_EQ(L"num", execute(L"s"));
  EXPECT_EQ(L"", value(L"s", 0));
  EXPECT_EQ(L"1", value(L"s", 1));
  EXPECT_EQ(1, setValue(L"s", L"1"));
  EXPECT_EQ(L"num", execute(L"s"));
  EXPECT_EQ(L"", value(L"s", 0));
  EXPECT_EQ(L"22", value(L"s", 1));
  EXPECT_EQ(1, setValue(L"s", L"22"));
  EXPECT_EQ(L"add", execute(L"s"));
  EXPECT_EQ(L"1", value(L"s", 0));
  EXPECT_EQ(L"22", value(L"s", 1));
  EXPECT_EQ(1, setValue(L"s", L"23"));
  EXPECT_EQ(L"", execute(L"s"));
  EXPECT_EQ(L"23", value(L"s", 0));
  EXPECT_EQ(L"", execute(L"s"));
  EXPECT_EQ(L"23", value(L"s", 0));
  EXPECT_EQ(L"", value(L"s", 2));
  EXPECT_STREQ("不正な引数です．", lastError());
  EXPECT_EQ(L"", value(L"s", -1));
  // The result text is shared by the two text exports.
  W a = dll.fn<TextN>("PEG_GETVALUE")(L"s", 0);
  W b = dll.fn<Text1>("PEG_EXECUTE")(L"s");
  EXPECT_EQ(a, b);
}

TEST_F(Peg, WalkCases) {
  struct Case {
    W def;
    W text;
    W log;  // the yields when the macro never sets a value
  };
  const Case cases[] = {
      {L"[a-z]+ [0-9]+", L"ab 12", L""},
      {L"[a-z]+", L"abc", L""},
      {L"'abc'{show}", L"abc", L"show(|)"},
      {L"[a-z]{x} [a-z]{y}", L"a b", L"x(|a)y(|b)"},
      {L"([a-z]{x} [a-z]{y}){z}", L"a b", L"x(|a)y(|b)z(|)"},
      {L"(([a-z]+)*){all}", L"a b c", L"all(|)"},  // texts in a list are passed over
      {L"&[a-z]{look} [a-z]", L"q", L"look(|q)"},
      {L"'a'{one} | 'b'{two}", L"b", L"two(|)"},
      // Repetitions and options of acted items, nested, keep every value in order.
      {L"([a-z]{x})* ([0-9]{n})? '.'", L"a b c 1 .", L"x(|a)x(|b)x(|c)n(|1)"},
      {L"(([a-z]{x} [0-9]{n})+){all}", L"a1 b2", L"x(|a)n(|1)x(|b)n(|2)all(|)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::wstring name = L"w" + std::to_wstring(n++);
    ASSERT_EQ(1, newSyntax(name.c_str(), L"top"));
    ASSERT_EQ(1, setRule(name.c_str(), L"top", c.def));
    ASSERT_EQ(1, parse(name.c_str(), c.text)) << testing::PrintToString(std::wstring(c.def));
    EXPECT_EQ(std::wstring(c.log), walk(name.c_str())) << testing::PrintToString(std::wstring(c.def));
  }

  // At y, value 0 is what x's value 0 held when the walk went on.
  ASSERT_EQ(1, newSyntax(L"xy", L"top"));
  ASSERT_EQ(1, setRule(L"xy", L"top", L"[a-z]{x} [a-z]{y}"));
  ASSERT_EQ(1, parse(L"xy", L"a b"));
  EXPECT_EQ(1, setValue(L"xy", L"before"));  // allowed before the first step
  EXPECT_EQ(L"x", execute(L"xy"));
  EXPECT_EQ(L"", value(L"xy", 0));
  EXPECT_EQ(1, setValue(L"xy", L"X"));
  EXPECT_EQ(L"y", execute(L"xy"));
  EXPECT_EQ(L"X", value(L"xy", 0));
  EXPECT_EQ(L"b", value(L"xy", 1));

  // Without a parse result, and after a failed parse.
  ASSERT_EQ(1, newSyntax(L"none", L"top"));
  EXPECT_EQ(L"", execute(L"none"));
  EXPECT_STREQ(kNoParse, lastError());
  EXPECT_EQ(0, setValue(L"none", L"v"));
  EXPECT_STREQ(kNoParse, lastError());
  EXPECT_EQ(0, parse(L"xy", L"a"));
  EXPECT_EQ(L"", execute(L"xy"));
  EXPECT_STREQ(kNoParse, lastError());
  EXPECT_EQ(L"", value(L"xy", 0));
  EXPECT_STREQ(kNoParse, lastError());
}

// Actions reached only through other rules: defined later, redefined, or through recursion.
TEST_F(Peg, ActionsThroughOtherRules) {
  ASSERT_EQ(1, newSyntax(L"later", L"top"));
  ASSERT_EQ(1, setRule(L"later", L"top", L"item+"));
  ASSERT_EQ(1, setRule(L"later", L"item", L"[a-z] inner"));
  ASSERT_EQ(1, setRule(L"later", L"inner", L"[0-9]"));
  ASSERT_EQ(1, parse(L"later", L"a1 b2"));
  EXPECT_EQ(L"", walk(L"later"));
  // The rule gains an action after a parse, then loses it again.
  ASSERT_EQ(1, setRule(L"later", L"inner", L"[0-9]{num}"));
  ASSERT_EQ(1, parse(L"later", L"a1 b2"));
  EXPECT_EQ(L"num(|1)num(|2)", walk(L"later"));
  ASSERT_EQ(1, setRule(L"later", L"inner", L"'-'? [0-9]"));
  ASSERT_EQ(1, parse(L"later", L"a1 b-2"));
  EXPECT_EQ(L"", walk(L"later"));

  // Rules that refer to each other, the action at the end of the loop.
  ASSERT_EQ(1, newSyntax(L"loop", L"top"));
  ASSERT_EQ(1, setRule(L"loop", L"top", L"b (',' b)*"));
  ASSERT_EQ(1, setRule(L"loop", L"b", L"'(' a ')' | c"));
  ASSERT_EQ(1, setRule(L"loop", L"a", L"b"));
  ASSERT_EQ(1, setRule(L"loop", L"c", L"[0-9]+{n}"));
  ASSERT_EQ(1, parse(L"loop", L"((1)), 2, (3)"));
  EXPECT_EQ(L"n(|1)n(|2)n(|3)", walk(L"loop"));
}

// An arithmetic grammar whose actions the test folds through PEG_SETVALUE, as a macro would.
TEST_F(Peg, ArithmeticFoldedByTheMacro) {
  syntax({{L"expr", L"term ('+' term){add}* ('-' term){sub}*"},
          {L"term", L"factor ('*' factor){mul}*"},
          {L"factor", L"[0-9]+{num} | '(' expr ')'"},
          {L"top", L"expr end"}});
  auto evaluate = [&](W text) -> std::wstring {
    if (!parse(L"s", text)) return L"refused";
    for (int steps = 0; steps < 1000; ++steps) {
      const std::wstring t = execute(L"s");
      if (t.empty()) return value(L"s", 0);
      const long long v0 = value(L"s", 0).empty() ? 0 : std::stoll(value(L"s", 0));
      const long long v1 = std::stoll(value(L"s", 1));
      long long r = 0;
      if (t == L"num") r = v1;
      else if (t == L"add") r = v0 + v1;
      else if (t == L"sub") r = v0 - v1;
      else if (t == L"mul") r = v0 * v1;
      else return L"unknown action " + t;
      EXPECT_EQ(1, setValue(L"s", std::to_wstring(r).c_str()));
    }
    return L"endless";
  };
  EXPECT_EQ(L"7", evaluate(L"1 + 2 * 3"));
  EXPECT_EQ(L"9", evaluate(L"(1 + 2) * 3"));
  EXPECT_EQ(L"42", evaluate(L"2 * (3 + (4 * 4 + 2)) * 1"));
  EXPECT_EQ(L"10", evaluate(L"1+2+3+4"));
  EXPECT_EQ(L"5", evaluate(L"(10) - 2 - 3"));
  EXPECT_EQ(L"refused", evaluate(L"1 + (2"));
}

// A key = value list, the values read by quoted_string or as numbers, tags on the keys.
TEST_F(Peg, KeyValueList) {
  syntax({{L"top", L"(pair{pair})* end"},
          {L"pair", L"(?<key>key) '=' value ';'"},
          {L"key", L"[a-zA-Z_]+{key}"},
          {L"value", L"quoted_string{val} | [0-9]+{val}"}});
  ASSERT_EQ(1, setSkip(L"s", L"[ \t\r\n]"));
  ASSERT_EQ(1, parse(L"s", L"name = \"Ali \\\"ce\\\"\";\r\n  age=30 ;\n"));
  std::wstring out;
  for (int steps = 0; steps < 100; ++steps) {
    const std::wstring t = execute(L"s");
    if (t.empty()) break;
    if (t == L"key") setValue(L"s", value(L"s", 1).c_str());
    if (t == L"val") setValue(L"s", (value(L"s", 0) + L"=" + value(L"s", 1)).c_str());
    if (t == L"pair") setValue(L"s", (value(L"s", 0) + value(L"s", 1) + L"\n").c_str());
  }
  EXPECT_EQ(L"name=Ali \"ce\"\nage=30\n", value(L"s", 0));
  EXPECT_EQ(24, pos(L"s", L"key"));  // the latest record: "age"
  EXPECT_EQ(3, len(L"s", L"key"));
  EXPECT_EQ(0, parse(L"s", L"name = ;"));
  EXPECT_EQ(0, parse(L"s", L"name = \"open;"));
  // Searching for the first pair.
  EXPECT_EQ(3, match(L"s", L"??? x=1; y=2;"));
  EXPECT_EQ(10, len(L"s"));
  EXPECT_EQ(9, pos(L"s", L"key"));
  EXPECT_EQ(1, len(L"s", L"key"));
}

TEST_F(Peg, TraceLines) {
  TraceCapture capture;
  newSyntax(L"s", L"top");
  setRule(L"s", L"top", L"[a-z]+{w}");
  setSkip(L"s", L"[ ]");
  parse(L"s", L"ab");
  execute(L"s");
  value(L"s", 1);
  setValue(L"s", L"表");
  match(L"s", L"x");
  pos(L"s");
  len(L"s", L"t");
  const std::vector<std::string> want = {
      "zentrel.dll:PEG_NEWSYNTAX: name = s, base = top",
      "zentrel.dll:PEG_SETRULE: name = s, rulename = top, def = [a-z]+{w}",
      "zentrel.dll:PEG_SETSKIP: name = s, def = [ ]",
      "zentrel.dll:PEG_PARSE: name = s, str = ab",
      "zentrel.dll:PEG_EXECUTE: name = s",
      "zentrel.dll:PEG_GETVALUE: name = s, n = 1",
      "zentrel.dll:PEG_SETVALUE: name = s, val = 表",
      "zentrel.dll:PEG_MATCH: name = s, str = x",
      "zentrel.dll:PEG_GETLASTMATCHPOS: name = s",
      "zentrel.dll:PEG_GETLASTMATCHLEN: name = s",
      "zentrel.dll:PEG_GETLASTMATCHLEN: tag = t",
  };
  EXPECT_EQ(want, capture.lines());
}

// The texts of a parse value stay the parsed ones after the caller's buffer is reused.
TEST_F(Peg, ValueTextsOutliveTheCallersBuffer) {
  syntax({{L"top", L"([a-z]+{w} | quoted_string{q})*"}});
  const std::wstring text = L"ab \"c\\\"d\" \"ef\" gh";
  std::vector<wchar_t> buffer(text.begin(), text.end());
  buffer.push_back(L'\0');
  ASSERT_EQ(1, parse(L"s", buffer.data()));
  std::fill(buffer.begin(), buffer.end() - 1, L'x');
  EXPECT_EQ(L"w(|ab)q(|c\"d)q(|ef)w(|gh)", walk(L"s"));
}

// Values made inside an alternative or repetition that is then abandoned take no part in the walk.
TEST_F(Peg, AbandonedMatchesLeaveNoValues) {
  const struct {
    W def;
    W text;
    W log;
  } cases[] = {
      {L"[a-z]{a} '!' | [a-z]{b} '?'", L"q ?", L"b(|q)"},
      {L"([a-z]{x} ',')* [a-z]{y}", L"a, b, c", L"x(|a)x(|b)y(|c)"},
      {L"([a-z]{x} [0-9]{n})? [a-z]{y} [a-z]{z}", L"a b", L"y(|a)z(|b)"},
      {L"!([a-z]{neg} '1') &([a-z]{pos}) [a-z]{w}", L"k", L"pos(|k)w(|k)"},
      {L"([a-z]{x} '(' ([a-z]{in})+ ')' | [a-z]{y})+", L"a(b c) d e", L"x(|a)in(|b)in(|c)y(|d)y(|e)"},
  };
  for (const auto& c : cases) {
    const std::wstring name = oneRule(c.def);
    ASSERT_EQ(1, parse(name.c_str(), c.text)) << testing::PrintToString(std::wstring(c.def));
    EXPECT_EQ(std::wstring(c.log), walk(name.c_str())) << testing::PrintToString(std::wstring(c.def));
  }
}

// Alternatives and repetitions that cannot begin at the next character are passed over; what
// they would have done on the way (tags of an empty prefix) and what later rules and skip sets
// change must still show.
TEST_F(Peg, AlternativesPassedOverByTheirFirstCharacter) {
  const struct {
    W def;
    W text;
    int parsed;
  } cases[] = {
      {L"('a' | '-' | 'c')+", L"a-c-", 1}, {L"('a' | '-' | 'c')+", L"a-b", 0}, {L"('-' | 'a')+", L"--a", 1},
      {L"('\u3042' | '\u3044')+ 'x'", L"\u3042\u3044x", 1}, {L"'x' | [^a-z]+", L"\u65e5\u672c", 1},
      {L"[\u3041-\u3093]+ | 'a'", L"\u3072\u3089", 1}, {L"undefined | 'a'", L"a", 1},
      {L"('a'? 'b')* 'c'", L"b ab c", 1}, {L"(!'a' .)+", L"xyz", 1}, {L"(&'a' . | 'b')+", L"abab", 1},
      {L"('' 'a' | 'b')+", L"ab", 1}, {L"(start 'a' | 'b') 'b'*", L"abb", 1}, {L"('q' | end)", L"", 1},
      {L"(quoted_string | 'a')+", L"a \"b\" a", 1}, {L"([^]? 'z')+", L"yz xz", 1}, {L"(.* | 'a')", L"", 1},
  };
  std::wstring first;
  for (const auto& c : cases) {
    const std::wstring name = oneRule(c.def);
    ASSERT_NE(L"", name) << testing::PrintToString(std::wstring(c.def));
    if (first.empty()) first = name;
    EXPECT_EQ(c.parsed, parse(name.c_str(), c.text))
        << testing::PrintToString(std::wstring(c.def)) << " on " << testing::PrintToString(std::wstring(c.text));
  }
  ASSERT_EQ(2, match(first.c_str(), L"xb-a"));
  EXPECT_EQ(2, len(first.c_str()));

  // A tag on an empty prefix records where the alternative was tried, though it then fails.
  syntax({{L"top", L"'x' ((?<t>'a'?) 'b' | 'c')"}});
  ASSERT_EQ(1, parse(L"s", L"x c"));
  EXPECT_EQ(2, pos(L"s", L"t"));
  EXPECT_EQ(0, len(L"s", L"t"));
  ASSERT_EQ(1, setRule(L"s", L"top", L"'x' (pre 'b' | 'c')"));
  ASSERT_EQ(1, setRule(L"s", L"pre", L"(?<u>'a'?)"));
  ASSERT_EQ(1, parse(L"s", L"xc"));
  EXPECT_EQ(1, pos(L"s", L"u"));

  // What a rule can begin with follows its latest definition, also through other rules.
  ASSERT_EQ(1, newSyntax(L"r", L"top"));
  ASSERT_EQ(1, setRule(L"r", L"top", L"(item | ';')+"));
  ASSERT_EQ(1, setRule(L"r", L"item", L"'(' item ')' | atom"));
  EXPECT_EQ(0, parse(L"r", L"((1)); 2"));
  ASSERT_EQ(1, setRule(L"r", L"atom", L"[0-9]"));
  EXPECT_EQ(1, parse(L"r", L"((1)); 2"));
  ASSERT_EQ(1, setRule(L"r", L"atom", L"[a-z]{w}"));
  EXPECT_EQ(0, parse(L"r", L"((1)); 2"));
  ASSERT_EQ(1, parse(L"r", L"((a)); b"));
  EXPECT_EQ(L"w(|a)w(|b)", walk(L"r"));
  // The skip set in use is the one of the parse, whatever it was when the rules were read.
  ASSERT_EQ(1, setSkip(L"r", L"[_]"));
  EXPECT_EQ(1, parse(L"r", L"__(_a_)_;b"));
  EXPECT_EQ(0, parse(L"r", L" (a)"));
}

// Many values: every number of a long text comes back in order.
TEST_F(Peg, LongListOfValues) {
  syntax({{L"top", L"num (',' num)*"}, {L"num", L"[0-9]+{n}"}});
  std::wstring text;
  for (int i = 0; i < 3000; ++i) text += (i ? L", " : L"") + std::to_wstring(i * 7);
  ASSERT_EQ(1, parse(L"s", text.c_str()));
  int count = 0;
  for (std::wstring t = execute(L"s"); !t.empty(); t = execute(L"s")) {
    ASSERT_EQ(L"n", t);
    ASSERT_EQ(std::to_wstring(count * 7), value(L"s", 1));
    ++count;
  }
  EXPECT_EQ(3000, count);
}

}  // namespace
