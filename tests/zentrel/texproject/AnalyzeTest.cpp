// ANALYZE_START, ANALYZE_NEXT and ANALYZE_FINISH of zentrel.dll: the decisions over files written
// by the test, and the whole build loop of the sample project with the real pdflatex, bibtex and
// makeindex between the calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TeXProjectTools.h"

using namespace texproject_test;

namespace {

class AnalyzeExports : public testing::Test {
 public:
  std::string start(const std::string& mainfile) { return startFn(mainfile.c_str()); }
  std::string next() { return nextFn(); }

  TempDir dir;
  Dll dll{zentrelPath()};
  const char* (*startFn)(const char*) = dll.fn<const char*(const char*)>("ANALYZE_START");
  const char* (*nextFn)() = dll.fn<const char*()>("ANALYZE_NEXT");
  int (*finish)() = dll.fn<int()>("ANALYZE_FINISH");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");

  // A document whose first run left an empty .aux and the given index file; its main file.
  std::string documentWithIndex(const std::string& idx) {
    const std::string main = dir.write("doc.tex", "\\documentclass{article}\n");
    dir.write("doc.aux", "\\relax \n");
    dir.write("doc.idx", idx);
    return main;
  }
};

TEST_F(AnalyzeExports, NothingToDoAfterAPlainRun) {
  // Called before any start: nothing is watched.
  EXPECT_EQ("", next());
  const std::string main = dir.write("doc.tex", "\\documentclass{article}\n");
  EXPECT_EQ("latex\n" + main, start(main));
  dir.write("doc.aux", "\\relax \n");  // what LaTeX leaves for a document without references
  EXPECT_EQ("", next());
  EXPECT_EQ(1, finish());
}

TEST_F(AnalyzeExports, ChangesOfTheFilesLaTeXReadsBack) {
  const std::string main = dir.write("doc.tex", "\\documentclass{article}\n");
  dir.write("doc.aux", "\\relax \n\\newlabel{a}{{1}{1}}\n");
  EXPECT_EQ("latex\n" + main, start(main));
  EXPECT_EQ("", next());  // the .aux existed and did not change

  EXPECT_EQ("latex\n" + main, start(main));
  dir.write("doc.toc", "\\contentsline {section}{1}{1}\n");
  EXPECT_EQ("latex\n" + main, next());  // a .toc appeared
  EXPECT_EQ("", next());
  dir.write("doc.lof", "x\n");
  EXPECT_EQ("latex\n" + main, next());
  dir.write("doc.lof", "y\n");
  EXPECT_EQ("latex\n" + main, next());  // same size, other bytes
  // CR LF and LF read alike.
  dir.write("doc.lof", "y\r\n");
  EXPECT_EQ("", next());
  // A file that vanishes between calls is a change, once.
  ASSERT_TRUE(DeleteFileA(dir.file("doc.aux").c_str()));
  EXPECT_EQ("latex\n" + main, next());
  EXPECT_EQ("", next());
}

TEST_F(AnalyzeExports, IndexOnceThenLaTeX) {
  const std::string main = documentWithIndex("\\indexentry{a}{1}\n");
  EXPECT_EQ("latex\n" + main, start(main));
  EXPECT_EQ("makeindex\n" + main, next());
  EXPECT_EQ("latex\n" + main, next());  // forced, although nothing changed
  EXPECT_EQ("", next());
  EXPECT_EQ("", next());  // the .idx stays; makeindex is not asked for again
  // A new sequence asks again.
  EXPECT_EQ("latex\n" + main, start(main));
  EXPECT_EQ("makeindex\n" + main, next());
}

// makeindex runs again only when LaTeX wrote a different index file (pages that moved), at
// most kToolRunLimit (3) times in a sequence.
TEST_F(AnalyzeExports, IndexAgainWhenLaTeXWroteANewOne) {
  const std::string main = documentWithIndex("\\indexentry{a}{1}\n");
  EXPECT_EQ("latex\n" + main, start(main));
  EXPECT_EQ("makeindex\n" + main, next());
  EXPECT_EQ("latex\n" + main, next());
  dir.write("doc.idx", "\\indexentry{a}{2}\n");  // the index moved the page
  EXPECT_EQ("makeindex\n" + main, next());
  EXPECT_EQ("latex\n" + main, next());
  EXPECT_EQ("", next());  // the same index file again
  dir.write("doc.idx", "\\indexentry{a}{3}\n");
  EXPECT_EQ("makeindex\n" + main, next());
  EXPECT_EQ("latex\n" + main, next());
  dir.write("doc.idx", "\\indexentry{a}{4}\n");
  EXPECT_EQ("", next());  // the third run was the last
}

// A bibliography entry that cites another one: BibTeX again once LaTeX has seen the new
// citation, and no more than kToolRunLimit (3) times for citations that no database answers.
TEST_F(AnalyzeExports, BibTeXAgainForCitationsFromTheBibliography) {
  const std::string main = dir.write("doc.tex", "\\documentclass{article}\n");
  dir.write("doc.aux", "\\relax \n");
  EXPECT_EQ("latex\n" + main, start(main));
  dir.write("doc.aux", "\\relax \n\\bibdata{refs}\n\\citation{main}\n");
  EXPECT_EQ("latex\n" + main, next());
  EXPECT_EQ("bibtex\n" + main, next());
  EXPECT_EQ("latex\n" + main, next());  // forced
  // The bibliography's "see \cite{other}" brings a citation that BibTeX has not seen.
  dir.write("doc.aux", "\\relax \n\\bibdata{refs}\n\\citation{main}\n\\bibcite{main}{1}\n\\citation{other}\n");
  EXPECT_EQ("latex\n" + main, next());
  EXPECT_EQ("bibtex\n" + main, next());
  EXPECT_EQ("latex\n" + main, next());
  dir.write("doc.aux",
            "\\relax \n\\bibdata{refs}\n\\citation{main}\n\\bibcite{main}{1}\n\\citation{other}\n\\bibcite{other}{2}\n");
  EXPECT_EQ("latex\n" + main, next());
  EXPECT_EQ("", next());

  // A citation that no database holds stays unanswered: no second run for it.
  dir.write("doc.aux", "\\relax \n\\bibdata{refs}\n\\citation{gone}\n");
  EXPECT_EQ("latex\n" + main, start(main));
  EXPECT_EQ("bibtex\n" + main, next());
  EXPECT_EQ("latex\n" + main, next());
  EXPECT_EQ("", next());

  // New unanswered citations after every run: the bound ends the sequence.
  dir.write("doc.aux", "\\relax \n\\bibdata{refs}\n\\citation{c0}\n");
  EXPECT_EQ("latex\n" + main, start(main));
  std::string aux = "\\relax \n\\bibdata{refs}\n\\citation{c0}\n";
  int bibtexRuns = 0;
  std::string answer = next();
  for (int round = 0; round < 20 && !answer.empty(); ++round) {
    if (answer == "bibtex\n" + main) {
      ++bibtexRuns;
      EXPECT_EQ("latex\n" + main, next());  // forced; that run finds one more citation
      aux += "\\citation{c" + std::to_string(bibtexRuns) + "}\n";
      dir.write("doc.aux", aux);
    }
    answer = next();
  }
  EXPECT_EQ("", answer);
  EXPECT_EQ(3, bibtexRuns);
}

TEST_F(AnalyzeExports, BibliographyCheck) {
  const std::string main = dir.write("doc.tex", "\\documentclass{article}\n\\include{ch}\n\\input{piece}\n");
  dir.write("ch.tex", "\\cite{b}\n");
  dir.write("piece.tex", "x\n");
  struct Case {
    const char* mainAux;
    const char* chAux;
    const char* pieceAux;  // \input'ed files are not watched
    bool bibtex;
  };
  const Case cases[] = {
      {"\\bibdata{refs}\n\\citation{a}\n\\bibcite{a}{1}\n", "\\citation{b}\n\\bibcite{b}{2}\n", "", false},
      {"\\bibdata{refs}\n\\citation{a}\n\\bibcite{a}{1}\n", "\\citation{b}\n", "", true},
      {"\\citation{a}\n", "\\citation{b}\n", "\\bibdata{refs}\n", false},  // no \bibdata where watched
      {"\\citation{a}\n\\bibcite{a}{1}\n", "\\bibdata{refs}\n\\citation{c}\n", "", true},
      {"\\bibdata{refs}\n\\citation{a,b}\n\\bibcite{a}{1}\n\\bibcite{b}{2}\n", "", "", true},  // one element "a,b"
      {"\\bibdata{refs}\n\\citation{*}\n", "", "", true},
      {"\\bibdata{refs}\n\\citation{a\n\\bibcite{a}{1}\n", "", "", true},  // no closing brace: nothing inserted
      // The line is cut after the \bibcite key, so a \citation behind it on the line is not seen.
      {"\\bibdata{refs}\n\\bibcite{a}{1}\\citation{a}\n", "", "", true},
      {"\\bibdata{refs}\n\\citation{a}\\bibcite{a}{1}\n", "", "", false},
  };
  for (const Case& c : cases) {
    dir.write("doc.aux", c.mainAux);
    dir.write("ch.aux", c.chAux);
    dir.write("piece.aux", c.pieceAux);
    EXPECT_EQ("latex\n" + main, start(main)) << c.mainAux;
    if (c.bibtex) {
      EXPECT_EQ("bibtex\n" + main, next()) << c.mainAux;
      EXPECT_EQ("latex\n" + main, next()) << c.mainAux;  // forced
    }
    EXPECT_EQ("", next()) << c.mainAux;
  }
  // The included file's own .aux, .toc, .lot and .lof are watched.
  EXPECT_EQ("latex\n" + main, start(main));
  dir.write("ch.lot", "t\n");
  EXPECT_EQ("latex\n" + main, next());
  EXPECT_EQ("", next());
  dir.write("piece.toc", "t\n");
  EXPECT_EQ("", next());
}

TEST_F(AnalyzeExports, NamesAsGiven) {
  // Without ".tex" the extensions are appended to the bare name.
  const std::string bare = dir.file("doc");
  dir.write("docaux", "\\relax \n");
  dir.write("docidx", "x");
  EXPECT_EQ("latex\n" + bare, start(bare));
  EXPECT_EQ("makeindex\n" + bare, next());
  // Upper-case extension; the answer keeps the name as given.
  const std::string upper = dir.write("UP.TEX", "\\documentclass{article}\n");
  dir.write("UP.aux", "\\relax \n");
  EXPECT_EQ("latex\n" + upper, start(upper));
  dir.write("UP.toc", "x");
  EXPECT_EQ("latex\n" + upper, next());
  // A main file that cannot be opened watches its own files only. LaTeX left no .aux: the
  // seeded one counts as vanished, once.
  const std::string missing = dir.file("missing.tex");
  EXPECT_EQ("latex\n" + missing, start(missing));
  EXPECT_EQ("latex\n" + missing, next());
  EXPECT_EQ("", next());
}

TEST_F(AnalyzeExports, NullMainFileLeavesTheSequence) {
  const std::string main = dir.write("doc.tex", "\\documentclass{article}\n");
  dir.write("doc.aux", "\\relax \n");
  dir.write("doc.idx", "x");
  EXPECT_EQ("latex\n" + main, start(main));
  EXPECT_STREQ("", startFn(nullptr));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());
  EXPECT_EQ("makeindex\n" + main, next());
}

// Runs the build loop of a copy of the sample project: the tools that the analysis asks for run
// for real (through the relay, named by tools: latex, bibtex, makeindex) until it answers the
// empty text. Returns the tools asked for; root receives the copy's folder.
std::vector<std::string> buildLoop(AnalyzeExports& t, const TempDir& dir, const std::string& name,
                                   const char* const tools[3], std::string& root,
                                   const std::string& source = "examples/texproject") {
  root = dir.file("sample");
  copyTree(sourcePath(source), root);
  const std::string main = root + "\\" + name + ".tex";
  std::vector<std::string> asked;
  std::string answer = t.startFn(main.c_str());
  for (int round = 0; round < 20 && !answer.empty(); ++round) {
    const std::size_t lf = answer.find('\n');
    EXPECT_NE(std::string::npos, lf) << answer;
    if (lf == std::string::npos) break;
    EXPECT_EQ(main, answer.substr(lf + 1));
    const std::string tool = answer.substr(0, lf);
    asked.push_back(tool);
    std::string command;
    if (tool == "latex") {
      command = "\"" + relayTool(tools[0]) + "\" -interaction=nonstopmode " + name + ".tex";
    } else if (tool == "bibtex") {
      command = "\"" + relayTool(tools[1]) + "\" " + name;
    } else if (tool == "makeindex") {
      command = "\"" + relayTool(tools[2]) + "\" " + name + ".idx";
    } else {
      ADD_FAILURE() << "unknown tool " << tool;
      break;
    }
    DWORD code = 0xDEADBEEF;
    const std::string output = runTool(command, root, &code);
    EXPECT_EQ(0u, code) << command << "\n" << output;
    if (code != 0) break;
    answer = t.nextFn();
  }
  EXPECT_EQ(1, t.finish());
  return asked;
}

TEST_F(AnalyzeExports, BuildsTheSampleProjectWithTheRealTools) {
  const char* const tools[3] = {"pdflatex", "bibtex", "makeindex"};
  std::string root;
  // Runs until the contents settle, the index with its forced run and the run after the pages it
  // added, the bibliography with its forced run, and the run that resolves the citations.
  EXPECT_EQ((std::vector<std::string>{"latex", "latex", "makeindex", "latex", "latex", "bibtex", "latex", "latex"}),
            buildLoop(*this, dir, "main", tools, root));

  // The document is complete: citations, references and the index are resolved.
  const std::string log = readFile(root + "\\main.log");
  EXPECT_EQ(std::string::npos, log.find("undefined")) << log;
  EXPECT_EQ(std::string::npos, log.find("Rerun")) << log;
  EXPECT_NE(std::string::npos, readFile(root + "\\main.bbl").find("\\bibitem{knuth84}"));
  EXPECT_NE(std::string::npos, readFile(root + "\\main.ind").find("makeindex"));
  EXPECT_TRUE(exists(root + "\\chapters\\intro.aux"));
  EXPECT_TRUE(exists(root + "\\main.pdf"));
}

// A bibliography entry that cites another one: BibTeX runs again once LaTeX has found the new
// citation, and the final log has no undefined citation and no rerun warning.
TEST_F(AnalyzeExports, BuildsASelfCitingBibliographyWithTheRealTools) {
  const char* const tools[3] = {"pdflatex", "bibtex", "makeindex"};
  std::string root;
  EXPECT_EQ((std::vector<std::string>{"latex", "latex", "bibtex", "latex", "latex", "bibtex", "latex", "latex"}),
            buildLoop(*this, dir, "selfcite", tools, root, "tests/zentrel/texproject/data/selfcite"));
  const std::string log = readFile(root + "\\selfcite.log");
  EXPECT_EQ(std::string::npos, log.find("undefined")) << log;
  EXPECT_EQ(std::string::npos, log.find("Rerun")) << log;
  EXPECT_NE(std::string::npos, readFile(root + "\\selfcite.bbl").find("\\bibitem{other}"));
}

// An index printed before the text it lists moves that text to a later page: makeindex runs
// again for the new index file, and the index shows the final page.
TEST_F(AnalyzeExports, BuildsAnIndexThatMovesItsPagesWithTheRealTools) {
  const char* const tools[3] = {"pdflatex", "bibtex", "makeindex"};
  std::string root;
  // The page count in the .aux changes with the index too, hence the LaTeX run after each.
  EXPECT_EQ((std::vector<std::string>{"latex", "latex", "makeindex", "latex", "latex", "makeindex", "latex"}),
            buildLoop(*this, dir, "movingindex", tools, root, "tests/zentrel/texproject/data/movingindex"));
  EXPECT_NE(std::string::npos, readFile(root + "\\movingindex.ind").find("alpha, 2")) << readFile(root + "\\movingindex.ind");
}

// The Japanese document with uplatex, upbibtex and mendex (what a Japanese user's macro runs
// for "latex", "bibtex" and "makeindex").
TEST_F(AnalyzeExports, BuildsTheJapaneseDocumentWithUpLaTeX) {
  const char* const tools[3] = {"uplatex", "upbibtex", "mendex"};
  std::string root;
  EXPECT_EQ((std::vector<std::string>{"latex", "latex", "makeindex", "latex", "latex", "bibtex", "latex", "latex"}),
            buildLoop(*this, dir, "japanese", tools, root));
  const std::string log = readFile(root + "\\japanese.log");
  EXPECT_EQ(std::string::npos, log.find("undefined")) << log;
  EXPECT_EQ(std::string::npos, log.find("Rerun")) << log;
  EXPECT_NE(std::string::npos, readFile(root + "\\japanese.bbl").find("\\bibitem{okumura17}"));
  EXPECT_NE(std::string::npos, readFile(root + "\\japanese.ind").find("\\item"));
  EXPECT_TRUE(exists(root + "\\japanese.dvi"));
}

}  // namespace
