// The TEXPROJECT_ project exports of zentrel.dll: parent search, document class and options, the
// file list, and kpsewhich (Debian's, through the relay). Paths hold 表 and ソ, whose second
// byte is a backslash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TeXProjectTools.h"
#include "support/TraceCapture.h"

using namespace texproject_test;

namespace {

const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

class TeXProjectExports : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, dll.fn<int(const char*)>("SETHMJREDLL")(windowsPath(JRECOMPAT_DLL).c_str())); }

  std::vector<std::string> fileList(const std::string& file) {
    EXPECT_EQ(1, createFileList(file.c_str()));
    std::vector<std::string> out;
    for (int guard = 0; guard < 10000; ++guard) {
      const std::string next = getFile();
      if (next.empty()) break;
      out.push_back(next);
    }
    return out;
  }

  TempDir dir;
  Dll dll{zentrelPath()};
  const char* (*findParent)(const char*) = dll.fn<const char*(const char*)>("TEXPROJECT_FINDPARENTFILE");
  const char* (*documentClass)() = dll.fn<const char*()>("TEXPROJECT_GETDOCUMENTCLASS");
  const char* (*documentOption)() = dll.fn<const char*()>("TEXPROJECT_GETDOCUMENTOPTION");
  int (*createFileList)(const char*) = dll.fn<int(const char*)>("TEXPROJECT_CREATEFILELIST");
  const char* (*getFile)() = dll.fn<const char*()>("TEXPROJECT_GETFILE");
  int (*kpsewhich)(const char*, const char*, const char*) =
      dll.fn<int(const char*, const char*, const char*)>("TEXPROJECT_KPSEWHICH");
  const char* (*getKpsewhich)(int) = dll.fn<const char*(int)>("TEXPROJECT_GETKPSEWHICH");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");
};

TEST_F(TeXProjectExports, SampleProjectFromAChapter) {
  const std::string root = sourcePath("examples/texproject");
  const std::string main = root + "\\main.tex";
  EXPECT_EQ("", std::string(documentClass()));
  EXPECT_EQ(main, std::string(findParent((root + "\\chapters\\intro.tex").c_str())));
  EXPECT_EQ("report", std::string(documentClass()));
  EXPECT_EQ("a4paper,11pt", std::string(documentOption()));

  // A main file is its own parent: the caller's text comes back.
  EXPECT_EQ(main.c_str(), findParent(main.c_str()));

  const std::vector<std::string> expected = {main, root + "\\macros.tex", root + "\\preface.tex",
                                             root + "\\chapters\\intro.tex", root + "\\chapters\\method.tex"};
  EXPECT_EQ(expected, fileList(main));
  // The list is walked again from its start only after a rebuild.
  EXPECT_EQ("", std::string(getFile()));
  EXPECT_EQ(expected, fileList(main));
}

TEST_F(TeXProjectExports, InclusionsOfALine) {
  const std::string d = dir.path();
  struct Case {
    const char* line;
    std::vector<std::string> files;  // after the given file
  };
  const Case cases[] = {
      {"\\input{chap1}", {d + "\\chap1.tex"}},
      {"\\input{sub/ch.TEX}", {d + "\\sub\\ch.TEX"}},
      {"\\include{../up/x.tex}", {d + "\\..\\up\\x.tex"}},
      {"% \\input{x}", {}},
      {"text % \\include{x}", {}},
      {"\\verb|\\input{x}|", {}},
      {"\\includeonly{a}", {}},
      {"\\includegraphics{fig}", {}},
      {"\\input chap1", {}},
      {"\\input{unclosed", {}},
      {"\\input", {}},
      {"\\include{a}\\input{b}", {d + "\\b.tex", d + "\\a.tex"}},
      {"\\input{x}\\input{y}", {d + "\\x.tex"}},
      {"\\input[opt]{z}", {d + "\\z.tex"}},
      {"\\input{表示/ソース}", {d + "\\表示\\ソース.tex"}},
      {"表\\input{ソ}", {d + "\\ソ.tex"}},
  };
  for (const Case& c : cases) {
    const std::string file = dir.write("line.tex", std::string("before\n") + c.line + "\nafter\n");
    std::vector<std::string> expected{file};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(expected, fileList(file)) << c.line;
  }
}

// The list reads a file in blocks of 64 KB: an inclusion line, or its keyword, across the border of
// two blocks, or after a line longer than a block, is found as anywhere else.
TEST_F(TeXProjectExports, InclusionsAcrossReadBlocks) {
  const std::string d = dir.path();
  for (const std::size_t at : {65530u, 65534u, 65535u, 65536u, 65537u, 131071u, 200000u}) {
    // A comment line up to the offset, then the inclusion; the file ends without a line end.
    const std::string filler = "%" + std::string(at - 2, 'x') + "\n";
    const std::string file =
        dir.write("long.tex", filler + "\\input{part}\n% \\input{not}\n" + filler + "\\include{last}");
    EXPECT_EQ((std::vector<std::string>{file, d + "\\part.tex", d + "\\last.tex"}), fileList(file)) << at;
  }
}

TEST_F(TeXProjectExports, FileListDepthFirstOnceEach) {
  dir.write("main.tex", "\\documentclass{article}\n\\input{a}\n\\include{b}\n\\input{a}\n\\input{missing}\n");
  dir.write("a.tex", "\\input{a1}\n\\input{b}\n");
  dir.write("a1.tex", "leaf\n");
  // b pulls the given file in again: listed a second time, its inclusions already listed.
  dir.write("b.tex", "\\input{main}\n\\input{A.TEX}\n");
  const std::string d = dir.path();
  EXPECT_EQ((std::vector<std::string>{d + "\\main.tex", d + "\\a.tex", d + "\\a1.tex", d + "\\b.tex", d + "\\main.tex",
                                      d + "\\missing.tex"}),
            fileList(d + "\\main.tex"));
  // A file that cannot be opened lists only itself.
  EXPECT_EQ(std::vector<std::string>{d + "\\nowhere.tex"}, fileList(d + "\\nowhere.tex"));
}

TEST_F(TeXProjectExports, DocumentClassAndOptions) {
  struct Case {
    const char* text;
    const char* documentClass;
    const char* option;
  };
  const Case cases[] = {
      {"\\documentclass[a4paper]{article}\n", "article", "a4paper"},
      {"\\documentclass{jsarticle}\n", "jsarticle", ""},
      {"\\documentstyle[12pt,twocolumn]{jarticle}\n", "jarticle", "12pt,twocolumn"},
      {"%\\documentclass{book}\n\\documentclass[b5j]{jsbook}\n", "jsbook", "b5j"},
      {"\\begin{verbatim}\n\\documentclass{book}\n\\end{verbatim}\n\\documentclass{memoir}\n", "memoir", ""},
      {"\\verb|\\documentclass{book}|\n\\documentclass{ltjsarticle}\n", "ltjsarticle", ""},
  };
  for (const Case& c : cases) {
    const std::string file = dir.write("doc.tex", c.text);
    EXPECT_EQ(file.c_str(), findParent(file.c_str())) << c.text;
    EXPECT_EQ(c.documentClass, std::string(documentClass())) << c.text;
    EXPECT_EQ(c.option, std::string(documentOption())) << c.text;
  }
  // A file that is no main file and has no parent keeps the class of the last main file.
  const std::string lone = dir.write("lone.tex", "\\section{x}\n");
  EXPECT_EQ("", std::string(findParent(lone.c_str())));
  EXPECT_EQ("ltjsarticle", std::string(documentClass()));
}

TEST_F(TeXProjectExports, ParentSearchClimbsAndFollows) {
  // 表示\ソース\leaf.tex is pulled in by mid.tex beside it, which the main file one folder up
  // pulls in; other.tex beside the main file is a main file of another document.
  const std::string top = dir.path() + "\\表示";
  const std::string sub = top + "\\ソース";
  ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  dir.write("表示\\other.tex", "\\documentclass{book}\n\\input{unrelated}\n");
  dir.write("表示\\thesis.tex", "\\documentclass[draft]{report}\n\\include{ソース/mid}\n");
  dir.write("表示\\ソース\\mid.tex", "\\chapter{Mid}\n\\input{leaf}\n");
  dir.write("表示\\ソース\\leaf.tex", "leaf text\n");
  EXPECT_EQ(top + "\\thesis.tex", std::string(findParent((sub + "\\leaf.tex").c_str())));
  EXPECT_EQ("report", std::string(documentClass()));
  EXPECT_EQ("draft", std::string(documentOption()));
  // A main file that names the target only after the class line is still found.
  dir.write("表示\\ソース\\late.tex", "x\n");
  dir.write("表示\\ソース\\late-main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{late}\n");
  EXPECT_EQ(sub + "\\late-main.tex", std::string(findParent((sub + "\\late.tex").c_str())));
}

TEST_F(TeXProjectExports, FilesThatPullEachOtherInHaveNoParent) {
  dir.write("ring1.tex", "\\input{ring2}\n");
  dir.write("ring2.tex", "\\input{ring3}\n");
  dir.write("ring3.tex", "\\input{ring1}\n");
  EXPECT_EQ("", std::string(findParent(dir.file("ring1.tex").c_str())));
  // The file list of such files ends too.
  const std::string d = dir.path();
  EXPECT_EQ((std::vector<std::string>{d + "\\ring1.tex", d + "\\ring2.tex", d + "\\ring3.tex", d + "\\ring1.tex"}),
            fileList(d + "\\ring1.tex"));
}

TEST_F(TeXProjectExports, BadInput) {
  EXPECT_EQ("", std::string(findParent("Z:\\orivel-no-such-dir\\x.tex")));
  EXPECT_EQ("", std::string(findParent("")));
  EXPECT_EQ("", std::string(findParent(nullptr)));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, createFileList(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(-1, kpsewhich(nullptr, ".", nullptr));
  EXPECT_EQ(-1, kpsewhich("a.sty", nullptr, nullptr));
  EXPECT_EQ("", std::string(getKpsewhich(0)));
  EXPECT_EQ("", std::string(getKpsewhich(-1)));

  // NUL bytes, a line of 1 MB and unbalanced braces.
  std::string text = "\\documentclass{article}\n";
  text += "\\input{" + std::string(1 << 20, 'x') + "}\n";
  text += std::string("\\input{a\0b}\n", 12);
  text += "\\input{{{{}\n\\include}}{z}\n";
  const std::string file = dir.write("bad.tex", text);
  const std::vector<std::string> files = fileList(file);
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(file, files[0]);
  bool longOne = false;
  for (const std::string& f : files) longOne |= f.size() > (1u << 20);
  EXPECT_TRUE(longOne);
  EXPECT_EQ(file.c_str(), findParent(file.c_str()));
}

TEST_F(TeXProjectExports, KpsewhichFindsTheProjectsFiles) {
  ToolsOnPath tools;
  TraceCapture trace;
  const std::string root = sourcePath("examples/texproject");
  ASSERT_EQ(2, kpsewhich("refs.bib,article.cls", root.c_str(), nullptr));
  // Found in the working directory, named relative to it.
  EXPECT_EQ("./refs.bib", std::string(getKpsewhich(0)));
  const std::string cls = getKpsewhich(1);
  EXPECT_EQ("article.cls", cls.substr(cls.size() - 11)) << cls;
  EXPECT_EQ("", std::string(getKpsewhich(2)));
  bool traced = false;
  for (const std::string& piece : trace.pieces())
    traced |= piece == "zentrel::TeXProject::Exec_kpsewhich : 戻り値「./refs.bib\r\n" + cls + "\r\n」";
  EXPECT_TRUE(traced);

  // A progname and a name that is found nowhere; the answers are replaced.
  EXPECT_EQ(1, kpsewhich("orivel-no-such-file.sty,plain.bst", root.c_str(), "bibtex"));
  const std::string bst = getKpsewhich(0);
  EXPECT_EQ("plain.bst", bst.substr(bst.size() - 9)) << bst;
  EXPECT_EQ(0, kpsewhich("orivel-no-such-file.sty", root.c_str(), ""));
  EXPECT_EQ("", std::string(getKpsewhich(0)));
}

TEST_F(TeXProjectExports, TraceLines) {
  TraceCapture trace;
  findParent("a.tex");
  documentClass();
  documentOption();
  createFileList("b.tex");
  getFile();
  kpsewhich("x.sty,y.sty", "C:\\d", nullptr);
  getKpsewhich(3);
  std::vector<std::string> exportLines;
  for (const std::string& line : trace.lines())
    if (line.compare(0, 12, "zentrel.dll:") == 0) exportLines.push_back(line);
  EXPECT_EQ((std::vector<std::string>{
                "zentrel.dll:TEXPROJECT_FINDPARENTFILE: file = `a.tex'",
                "zentrel.dll:TEXPROJECT_GETDOCUMENTCLASS",
                "zentrel.dll:TEXPROJECT_GETDOCUMENTOPTION",
                "zentrel.dll:TEXPROJECT_CREATEFILELIST: file = `b.tex'",
                "zentrel.dll:TEXPROJECT_GETFILE:",
                "zentrel.dll:TEXPROJECT_KPSEWHICH: file = `x.sty,y.sty',dir = `C:\\d',progname = `(null)'",
                "zentrel.dll:TEXPROJECT_GETKPSEWHICH: i = 3",
            }),
            exportLines);
}

TEST_F(TeXProjectExports, KpsewhichMissing) {
  ToolsOnPath none(false);
  EXPECT_EQ(0, kpsewhich("article.cls", ".", nullptr));
  EXPECT_STRNE("", lastError());
  EXPECT_EQ("", std::string(getKpsewhich(0)));
}

}  // namespace
