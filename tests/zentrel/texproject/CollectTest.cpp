// The COLLECTSTR_ exports and the project collection (TEXPROJECT_COLLECT*) of zentrel.dll through
// the regular-expression component stand-in: line mode with its five-line window, block mode,
// collecting from a text, output and comment files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TeXProjectTools.h"

using namespace texproject_test;

namespace {

const char kLabel[] = "\\\\label\\{([^}]*)\\}";

class CollectExports : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, dll.fn<int(const char*)>("SETHMJREDLL")(windowsPath(JRECOMPAT_DLL).c_str())); }

  struct Item {
    std::string text, comment;
    int line;
    bool operator==(const Item& o) const { return text == o.text && comment == o.comment && line == o.line; }
  };
  std::vector<Item> items() {
    std::vector<Item> out;
    for (int i = 0; i < size(); ++i) out.push_back({getStr(i), getComment(i), getLine(i)});
    return out;
  }

  TempDir dir;
  Dll dll{zentrelPath()};
  int (*set)(const char*, const char*) = dll.fn<int(const char*, const char*)>("COLLECTSTR_SET");
  int (*setOpt)(const char*, int) = dll.fn<int(const char*, int)>("COLLECTSTR_SETOPT");
  int (*collect)(const char*, const char*, const char*) =
      dll.fn<int(const char*, const char*, const char*)>("COLLECTSTR_COLLECT");
  int (*clear)() = dll.fn<int()>("COLLECTSTR_CLEARSTR");
  int (*size)() = dll.fn<int()>("COLLECTSTR_GETDATASIZE");
  const char* (*getStr)(int) = dll.fn<const char*(int)>("COLLECTSTR_GETSTR");
  const char* (*getComment)(int) = dll.fn<const char*(int)>("COLLECTSTR_GETCOMMENT");
  int (*getLine)(int) = dll.fn<int(int)>("COLLECTSTR_GETLINE");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");
};

std::string numbered(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line" + std::to_string(i) + (i == 7 ? " \\label{eq:a}" : "") + "\n";
  return out;
}

std::string escaped(const std::string& lines) {
  std::string body = lines.substr(0, lines.size() - 1), out;
  for (char c : body) out += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

TEST_F(CollectExports, LineModeWindow) {
  const std::string file = dir.write("ten.tex", numbered(1, 10));
  ASSERT_EQ(1, collect(file.c_str(), kLabel, "\\1"));
  EXPECT_EQ((std::vector<Item>{{"eq:a", escaped(numbered(5, 9)), 7}}), items());

  // Every line with its window: two lines before and two after, fewer at the ends.
  EXPECT_EQ(1, clear());
  ASSERT_EQ(10, collect(file.c_str(), "^line([0-9]+)", "L\\1"));
  const std::vector<Item> all = items();
  ASSERT_EQ(10u, all.size());
  for (int i = 1; i <= 10; ++i) {
    const int from = i - 2 < 1 ? 1 : i - 2, to = i + 2 > 10 ? 10 : i + 2;
    EXPECT_EQ((Item{"L" + std::to_string(i), escaped(numbered(from, to)), i}), all[i - 1]) << i;
  }

  // Files of one and two lines: the whole file is the comment; no LF at the end is fine.
  struct Case {
    const char* text;
    std::vector<Item> expected;
  };
  const Case cases[] = {
      {"only \\label{x}\n", {{"x", "only \\\\label{x}", 1}}},
      {"\\label{a}\n\\label{b}", {{"a", "\\\\label{a}\\n\\\\label{b}", 1}, {"b", "\\\\label{a}\\n\\\\label{b}", 2}}},
      {"\\label{a}\\label{b}\n", {{"a", "\\\\label{a}\\\\label{b}", 1}, {"b", "\\\\label{a}\\\\label{b}", 1}}},
      // 表 and ソ end in the byte of a backslash: left whole, not doubled.
      {"表\\label{ソ}\n", {{"ソ", "表\\\\label{ソ}", 1}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(1, clear());
    const std::string f = dir.write("small.tex", c.text);
    EXPECT_EQ(static_cast<int>(c.expected.size()), collect(f.c_str(), kLabel, "\\1")) << c.text;
    EXPECT_EQ(c.expected, items()) << c.text;
  }
}

TEST_F(CollectExports, LineModeAcrossReadBlocks) {
  // Some 400 KB of lines of changing length, labels on every seventh line, a line longer than
  // the reader's blocks with its label at the end, and a last line without LF: every item's
  // window and line number as a plain split of the file gives them.
  std::vector<std::string> lines;
  for (int i = 0; lines.size() < 6000; ++i) {
    std::string line = "文献" + std::string(static_cast<std::size_t>(i * 37 % 113), 'a' + i % 26);
    if (i % 7 == 3) line += "\\label{l" + std::to_string(i) + "}";
    if (i == 2500) line = std::string(150000, 'y') + "\\label{long}";
    lines.push_back(line);
  }
  lines.back() += "\\label{last}";
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  const std::string file = dir.write("blocks.tex", text);

  std::vector<Item> expected;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const std::size_t at = lines[j].find("\\label{");
    if (at == std::string::npos) continue;
    std::string window;
    for (std::size_t k = j < 2 ? 0 : j - 2; k <= j + 2 && k < lines.size(); ++k) window += lines[k] + "\n";
    const std::size_t close = lines[j].find('}', at);
    expected.push_back({lines[j].substr(at + 7, close - at - 7), escaped(window), static_cast<int>(j + 1)});
  }
  ASSERT_EQ(static_cast<int>(expected.size()), collect(file.c_str(), kLabel, "\\1"));
  const std::vector<Item> got = items();
  ASSERT_EQ(expected.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(expected[i], got[i]) << expected[i].text;
}

TEST_F(CollectExports, TextInsteadOfAFile) {
  ASSERT_EQ(2, collect("abc abd", "ab.", "x"));
  EXPECT_EQ((std::vector<Item>{{"x", "abc abd", 0}, {"x", "abc abd", 0}}), items());
  // Collects append; out of range gives the empty text and 0.
  ASSERT_EQ(1, collect("Z:\\orivel-no-such-dir\\eq:b.tex", "eq:[a-z]", "\\0"));
  EXPECT_EQ(3, size());
  EXPECT_STREQ("", getStr(3));
  EXPECT_STREQ("", getComment(-1));
  EXPECT_EQ(0, getLine(99));
}

TEST_F(CollectExports, BlockModeMatchesAcrossLinesAndBuffers) {
  // 300 definitions spread over some 90 KB, each spanning two lines, with padding that moves
  // them across every buffer boundary.
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += std::string(static_cast<std::size_t>(37 * i % 500), '%') + "\n\\newcommand{\\c" + std::to_string(i) +
            "}\n  {body" + std::to_string(i) + "}\n";
  }
  const std::string file = dir.write("defs.tex", text);
  ASSERT_EQ(300, collect(file.c_str(), "\\\\newcommand\\{([^}]+)\\}\n *\\{([^}]*)\\}", "\\1=\\2"));
  const std::vector<Item> got = items();
  ASSERT_EQ(300u, got.size());
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ((Item{"\\c" + std::to_string(i) + "=body" + std::to_string(i), "", 0}), got[i]) << i;
  }
}

TEST_F(CollectExports, OutputAndCommentFiles) {
  const std::string file = dir.write("ten.tex", numbered(1, 10));
  const std::string out = dir.file("out.txt"), comments = dir.file("comments.txt");
  EXPECT_EQ(1, set("OUTPUT", out.c_str()));
  EXPECT_EQ(1, set("Comment", comments.c_str()));
  EXPECT_EQ(0, set("other", "x"));
  ASSERT_EQ(1, collect(file.c_str(), kLabel, "\\1\\n"));
  ASSERT_EQ(1, collect(file.c_str(), kLabel, "<\\1>"));
  EXPECT_EQ(0, size());
  EXPECT_EQ("eq:a\r\n<eq:a>", readFile(out));
  const std::string comment = escaped(numbered(5, 9));
  EXPECT_EQ(comment + "\r\n" + comment + "\r\n", readFile(comments));
  // Block mode writes results only.
  ASSERT_EQ(1, collect(file.c_str(), "line6\nline7", "B"));
  EXPECT_EQ("eq:a\r\n<eq:a>B", readFile(out));
  EXPECT_EQ(comment + "\r\n" + comment + "\r\n", readFile(comments));
  // Empty paths keep the results again.
  EXPECT_EQ(1, set("output", ""));
  EXPECT_EQ(1, set("comment", ""));
  ASSERT_EQ(1, collect(file.c_str(), kLabel, "\\1"));
  EXPECT_EQ((std::vector<Item>{{"eq:a", comment, 7}}), items());
  // An output file that cannot be opened is skipped: the results are kept.
  EXPECT_EQ(1, set("output", dir.file("no\\such\\dir.txt").c_str()));
  ASSERT_EQ(1, collect(file.c_str(), kLabel, "\\1"));
  EXPECT_EQ(2, size());
}

TEST_F(CollectExports, OptionsAndErrors) {
  const std::string file = dir.write("case.tex", "\\Label{A}\n\\label{b}\n");
  EXPECT_EQ(1, collect(file.c_str(), kLabel, "\\1"));
  EXPECT_EQ(1, setOpt("casesense", 0));
  EXPECT_EQ(2, collect(file.c_str(), kLabel, "\\1"));
  EXPECT_EQ(0, setOpt("orivel", 1));
  EXPECT_EQ(3, size());

  EXPECT_EQ(-1, collect(file.c_str(), "(", "\\1"));
  EXPECT_STREQ("正規表現のコンパイルに失敗．", lastError());
  EXPECT_EQ(3, size());
  EXPECT_EQ(-1, collect(nullptr, "a", "b"));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());

  // Empty matches are refused by default; allowed, they step on and end.
  EXPECT_EQ(0, collect("abc", "x*", "e"));
  EXPECT_EQ(1, setOpt("zero_match", 1));
  EXPECT_EQ(1, clear());
  EXPECT_EQ(4, collect("abc", "x*", "e"));
  EXPECT_EQ(4, size());

  // Patterns whose leading text is optional, alternative or changed by inline options find the
  // same as any other.
  struct Case {
    const char* reg;
    const char* text;
    int matches;
  };
  const Case cases[] = {
      {"lab+el", "x labbbel y", 1}, {"lab?el", "x lael y", 1},   {"la{0}bel", "lbel", 1},
      {"zz|label", "label", 1},     {"(?i)LABEL", "a label", 1}, {"\\<label", "a label", 1},
      {"la\\w*el", "lavel", 1},    {"^ab", "ab ab", 1},          {"\\\\ref\\{", "\\ref{a}", 1},
      // Text inside groups, before a quantifier, in classes or in escapes is not required.
      {"(ab)?cd", "cd", 1},         {"(a(bc)d)?ef", "ef", 1},     {"abc?d", "abd", 1},
      {"ab{0,1}c", "ac", 1},        {"[]ab]cd", "bcd", 1},        {"[[:digit:]ab]q", "7q", 1},
      {"[ゾ]abc", "ゾabc", 1},      {"\\Qa.b\\Ecd", "a.bcd", 1}, {"(?:ab)?cd", "cd", 1},
      // Text after a group or class is required; every match on the line is found.
      {"[a-z]+:\\\\label", "eq:\\label", 1}, {"[0-9]x\\.y", "1x.y 2x.y", 2}, {"(a|b)xy", "bxy", 1},
  };
  const std::string lines = dir.file("lines.tex");
  // Without and with case: with it, lines that lack the text every match needs are passed over.
  for (int caseSense : {0, 1}) {
    EXPECT_EQ(1, setOpt("CaseSense", caseSense));
    for (const Case& c : cases) {
      EXPECT_EQ(1, clear());
      dir.write("lines.tex", std::string("nothing here\n") + c.text + "\n");
      EXPECT_EQ(c.matches, collect(lines.c_str(), c.reg, "m")) << c.reg << " CaseSense " << caseSense;
    }
  }

  // NUL bytes, a 1 MB line and unbalanced braces.
  std::string text = "\\label{" + std::string(1 << 20, 'x') + "}\n";
  text += std::string("\\label{a\0b}\n", 12) + "\\label{{{\n}}\\label{z}\n";
  const std::string bad = dir.write("bad.tex", text);
  EXPECT_EQ(1, setOpt("zero_match", 0));
  EXPECT_EQ(1, clear());
  EXPECT_LE(2, collect(bad.c_str(), kLabel, "\\1"));
  EXPECT_EQ(std::string(1 << 20, 'x'), std::string(getStr(0)));
}

class ProjectCollect : public CollectExports {
 protected:
  int (*createFileList)(const char*) = dll.fn<int(const char*)>("TEXPROJECT_CREATEFILELIST");
  int (*pSet)(const char*, const char*) = dll.fn<int(const char*, const char*)>("TEXPROJECT_COLLECTSET");
  int (*pClear)() = dll.fn<int()>("TEXPROJECT_COLLECTCLEAR");
  int (*pCollect)(const char*, const char*, const char*) =
      dll.fn<int(const char*, const char*, const char*)>("TEXPROJECT_COLLECT");
  int (*pSize)() = dll.fn<int()>("TEXPROJECT_COLLECTGETDATASIZE");
  const char* (*pStr)(int) = dll.fn<const char*(int)>("TEXPROJECT_COLLECTGETSTR");
  const char* (*pComment)(int) = dll.fn<const char*(int)>("TEXPROJECT_COLLECTGETCOMMENT");
  int (*pLine)(int) = dll.fn<int(int)>("TEXPROJECT_COLLECTGETLINE");
  const char* (*pFile)(int) = dll.fn<const char*(int)>("TEXPROJECT_COLLECTGETFILE");

  // "file:line:text" of every item.
  std::vector<std::string> found() {
    std::vector<std::string> out;
    for (int i = 0; i < pSize(); ++i) out.push_back(std::string(pFile(i)) + ":" + std::to_string(pLine(i)) + ":" + pStr(i));
    return out;
  }
};

TEST_F(ProjectCollect, LabelsAndCitationsOfTheSampleProject) {
  const std::string root = sourcePath("examples/texproject");
  const std::string main = root + "\\main.tex", intro = root + "\\chapters\\intro.tex",
                    method = root + "\\chapters\\method.tex";
  ASSERT_EQ(1, createFileList(main.c_str()));
  ASSERT_EQ(6, pCollect(main.c_str(), kLabel, "\\1"));
  EXPECT_EQ((std::vector<std::string>{root + "\\preface.tex:4:pre:start", intro + ":2:chap:intro",
                                      intro + ":8:sec:background", method + ":2:chap:method",
                                      method + ":15:tab:tools", method + ":22:fig:loop"}),
            found());
  EXPECT_EQ("\\\\chapter{Introduction}\\n\\\\label{chap:intro}\\nA \\\\term{main file} pulls in chapters with "
            "\\\\verb|\\\\include| and pieces with\\n\\\\verb|\\\\input|; see Chapter~\\\\ref{chap:method} and the classic",
            std::string(pComment(1)));

  // The file being edited is left out: its own labels are in the editor.
  EXPECT_EQ(1, pClear());
  EXPECT_EQ(0, pSize());
  EXPECT_STREQ("", pFile(0));
  ASSERT_EQ(1, pCollect(intro.c_str(), "\\\\cite\\{([^}]*)\\}", "\\1"));
  EXPECT_EQ(std::vector<std::string>{method + ":5:mittelbach04"}, found());
  // A relative spelling of the same file is the same file.
  EXPECT_EQ(1, pClear());
  EXPECT_EQ(2, pCollect((root + "\\chapters\\..\\CHAPTERS\\.\\method.tex").c_str(), "\\\\cite\\{([^}]*)\\}", "\\1"));
  EXPECT_EQ((std::vector<std::string>{intro + ":5:knuth84", intro + ":9:lamport94"}), found());

  // Results into a file; the project collection keeps the defaults (case matters).
  const std::string out = dir.file("labels.txt");
  EXPECT_EQ(1, pSet("output", out.c_str()));
  EXPECT_EQ(0, pSet("casesense", "0"));
  EXPECT_EQ(6, pCollect(nullptr, kLabel, "\\1\\n"));
  EXPECT_EQ("pre:start\r\nchap:intro\r\nsec:background\r\nchap:method\r\ntab:tools\r\nfig:loop\r\n", readFile(out));
  EXPECT_EQ(0, pCollect(nullptr, "\\\\LABEL\\{([^}]*)\\}", "\\1\\n"));

  EXPECT_EQ(-1, pCollect(main.c_str(), "(", "x"));
  EXPECT_STREQ("正規表現のコンパイルに失敗．", lastError());
  EXPECT_EQ(-1, pCollect(main.c_str(), nullptr, "x"));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());
}

}  // namespace
