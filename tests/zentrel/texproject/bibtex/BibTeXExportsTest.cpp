// The BIBTEX_ exports of zentrel.dll on the sample project: the .bib files found by Debian's
// kpsewhich through the relay, the entries read, and the key and description lists, in the
// project context that the TEXPROJECT_ exports build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TeXProjectTools.h"
#include "support/SystemMessage.h"
#include "support/TraceCapture.h"

using namespace texproject_test;

namespace {

const char kBadPointer[] = "文字列ポインタが妥当ではありません．";
const char kCannotOpen[] = "ファイルが開けませんでした．";

// What the sample project's refs.bib gives: keys in file order, and one description line each
// (backslashes doubled, except the second bytes of ソ and 表).
const char kSampleKeys[] = "knuth84\r\nlamport94\r\nmittelbach04\r\nokumura17\r\nソース表示\r\n";
const char kSampleDescriptions[] =
    "author : Donald E. Knuth\\ntitle : The {\\\\TeX}book\r\n"
    "author : Leslie Lamport\\ntitle : {\\\\LaTeX}: A Document Preparation System\r\n"
    "author : Frank Mittelbach and Michel Goossens\\ntitle : The {\\\\LaTeX} Companion\r\n"
    "author : 奥村 晴彦 and 黒木 裕介\\ntitle : {\\\\LaTeXe} 美文書作成入門\r\n"
    "author : 表 示郎\\ntitle : ソースの表示と索引\r\n";

class BibTeXExports : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, dll.fn<int(const char*)>("SETHMJREDLL")(windowsPath(JRECOMPAT_DLL).c_str())); }

  // The exports in the order the macros call them; the counts of CREATELIST and ANALYZE.
  std::pair<int, int> load(const std::string& mainFile) {
    EXPECT_EQ(1, createFileList(mainFile.c_str()));
    const int files = createList();
    return {files, analyze()};
  }

  bool tracedKpsewhich(const TraceCapture& trace) {
    for (const std::string& piece : trace.pieces())
      if (piece.rfind("zentrel::TeXProject::Exec_kpsewhich : ", 0) == 0) return true;
    return false;
  }

  TempDir dir;
  Dll dll{zentrelPath()};
  int (*createFileList)(const char*) = dll.fn<int(const char*)>("TEXPROJECT_CREATEFILELIST");
  const char* (*getFile)() = dll.fn<const char*()>("TEXPROJECT_GETFILE");
  int (*createList)() = dll.fn<int()>("BIBTEX_CREATELIST");
  int (*analyze)() = dll.fn<int()>("BIBTEX_ANALYZE");
  int (*toFile)(const char*, const char*) = dll.fn<int(const char*, const char*)>("BIBTEX_TOFILE");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");
};

TEST_F(BibTeXExports, SampleProjectKeyAndDescriptionLists) {
  ToolsOnPath tools;
  // The sample project where it lies, and a copy in a folder whose name has 表 and ソ (second
  // byte a backslash) so that the main file's directory is cut by whole characters.
  const std::string copy = dir.path() + "\\表示ソース";
  copyTree(sourcePath("examples/texproject"), copy);
  for (const std::string& root : {sourcePath("examples/texproject"), copy}) {
    SCOPED_TRACE(root);
    TraceCapture trace;
    EXPECT_EQ(std::make_pair(1, 5), load(root + "\\main.tex"));
    bool traced = false;
    for (const std::string& piece : trace.pieces())
      traced |= piece == "zentrel::TeXProject::Exec_kpsewhich : 戻り値「./refs.bib\r\n」";
    EXPECT_TRUE(traced);

    const std::string keys = dir.file("keys.txt");
    const std::string descriptions = dir.file("desc.txt");
    DeleteFileA(keys.c_str());
    DeleteFileA(descriptions.c_str());
    EXPECT_EQ(0, toFile(keys.c_str(), descriptions.c_str()));
    EXPECT_EQ(kSampleKeys, readFile(keys));
    EXPECT_EQ(kSampleDescriptions, readFile(descriptions));

    // A second CREATELIST starts the list afresh: ANALYZE reads refs.bib once.
    EXPECT_EQ(1, createList());
    EXPECT_STREQ("", lastError());
    EXPECT_EQ(5, analyze());
    EXPECT_EQ(5, analyze());
    // The lists are appended to; an empty name writes nothing.
    EXPECT_EQ(0, toFile(keys.c_str(), ""));
    EXPECT_EQ(std::string(kSampleKeys) + kSampleKeys, readFile(keys));
    EXPECT_EQ(kSampleDescriptions, readFile(descriptions));
    EXPECT_EQ(0, toFile("", descriptions.c_str()));
    EXPECT_EQ(std::string(kSampleKeys) + kSampleKeys, readFile(keys));
    EXPECT_EQ(std::string(kSampleDescriptions) + kSampleDescriptions, readFile(descriptions));
  }
}

TEST_F(BibTeXExports, SharesTheProjectContext) {
  ToolsOnPath tools;
  const std::string root = sourcePath("examples/texproject");
  // Before any file list: nothing to look in, nothing run.
  TraceCapture trace;
  EXPECT_EQ(0, createList());
  EXPECT_EQ(0, analyze());
  EXPECT_FALSE(tracedKpsewhich(trace));
  // The list that TEXPROJECT_CREATEFILELIST built is read, and its walk is left where it was.
  ASSERT_EQ(1, createFileList((root + "\\main.tex").c_str()));
  EXPECT_EQ(root + "\\main.tex", std::string(getFile()));
  EXPECT_EQ(1, createList());
  EXPECT_EQ(root + "\\macros.tex", std::string(getFile()));
  EXPECT_EQ(5, analyze());
  // A chapter as the given file names no bibliography: the list is emptied.
  ASSERT_EQ(1, createFileList((root + "\\chapters\\intro.tex").c_str()));
  EXPECT_EQ(0, createList());
  EXPECT_EQ(0, analyze());
}

TEST_F(BibTeXExports, DatabaseNamedTwiceIsReadOnce) {
  ToolsOnPath tools;
  // main.tex names refs twice, its chapter names it again and pulls main.tex in once more, so
  // kpsewhich answers refs.bib several times; other.bib lies in a subfolder.
  dir.write("main.tex", "\\documentclass{article}\n\\bibliography{refs,sub/other,refs}\n\\input{ch}\n");
  dir.write("ch.tex", "\\addbibresource{refs.bib}\n\\input{main}\n");
  dir.write("refs.bib", "@misc{a, title={A}}\n@misc{b, author={B}}\n");
  CreateDirectoryA(dir.file("sub").c_str(), nullptr);
  dir.write("sub\\other.bib", "@book{c, title = \"C\"}\n");
  EXPECT_EQ(std::make_pair(2, 3), load(dir.file("main.tex")));
  const std::string keys = dir.file("keys.txt");
  EXPECT_EQ(0, toFile(keys.c_str(), ""));
  EXPECT_EQ("a\r\nb\r\nc\r\n", readFile(keys));
}

TEST_F(BibTeXExports, Failures) {
  const std::string keys = dir.file("keys.txt");
  const std::string descriptions = dir.file("desc.txt");
  {
    // A main file that cannot be opened: it names nothing, the error says so, nothing is run.
    ToolsOnPath tools;
    TraceCapture trace;
    EXPECT_EQ(std::make_pair(0, 0), load(dir.file("missing.tex")));
    ASSERT_EQ(1, createFileList(dir.file("missing.tex").c_str()));
    EXPECT_EQ(0, createList());
    EXPECT_STREQ(kCannotOpen, lastError());
    EXPECT_FALSE(tracedKpsewhich(trace));
    // A source without any bibliography command starts no process either.
    EXPECT_EQ(std::make_pair(0, 0), load(dir.write("plain.tex", "\\documentclass{article}\n\\cite{x}\n")));
    EXPECT_FALSE(tracedKpsewhich(trace));
  }
  {
    // kpsewhich missing: no paths, the system's reason in the last error, and the list of an
    // earlier call is gone.
    const std::string main = dir.write("main.tex", "\\documentclass{article}\n\\bibliography{refs}\n");
    dir.write("refs.bib", "@misc{a,}\n");
    {
      ToolsOnPath tools;
      EXPECT_EQ(std::make_pair(1, 1), load(main));
    }
    ToolsOnPath none(false);
    EXPECT_EQ(0, createList());
    EXPECT_EQ(orivel::test::systemMessage(ERROR_FILE_NOT_FOUND), lastError());
    EXPECT_EQ(0, analyze());
  }
  {
    // Null texts fail the frame's check and write nothing; unwritable paths are skipped.
    ToolsOnPath tools;
    ASSERT_EQ(1, createList());
    ASSERT_EQ(1, analyze());
    EXPECT_EQ(0, toFile(nullptr, descriptions.c_str()));
    EXPECT_STREQ(kBadPointer, lastError());
    EXPECT_EQ(0, toFile(keys.c_str(), nullptr));
    EXPECT_STREQ(kBadPointer, lastError());
    EXPECT_FALSE(exists(keys));
    EXPECT_FALSE(exists(descriptions));
    EXPECT_EQ(0, toFile("Z:\\orivel-no-such-dir\\k.txt", descriptions.c_str()));
    EXPECT_STREQ("", lastError());
    EXPECT_EQ("author : \\ntitle : \r\n", readFile(descriptions));
  }
}

// Without the regular-expression component no bibliography command can be found: 0, and the
// last error says why, rather than an empty one.
TEST(BibTeXExportsWithoutComponent, CreateListSaysWhy) {
  TempDir dir;
  Dll dll{zentrelPath()};
  const std::string main = dir.write("main.tex", "\\documentclass{article}\n\\bibliography{refs}\n");
  dir.write("refs.bib", "@misc{a,}\n");
  ToolsOnPath tools;
  TraceCapture trace;
  ASSERT_EQ(1, dll.fn<int(const char*)>("TEXPROJECT_CREATEFILELIST")(main.c_str()));
  EXPECT_EQ(0, dll.fn<int()>("BIBTEX_CREATELIST")());
  EXPECT_STREQ("正規表現DLL（HmJre.dll）が使えないため，参考文献の指定を探せませんでした．",
               dll.fn<const char*()>("GETLASTERROR")());
  for (const std::string& piece : trace.pieces()) EXPECT_EQ(std::string::npos, piece.find("Exec_kpsewhich")) << piece;
}

TEST_F(BibTeXExports, TraceLines) {
  TraceCapture trace;
  createList();
  analyze();
  toFile("", "");
  toFile(nullptr, "d.txt");
  std::vector<std::string> exportLines;
  for (const std::string& line : trace.lines())
    if (line.compare(0, 12, "zentrel.dll:") == 0) exportLines.push_back(line);
  EXPECT_EQ((std::vector<std::string>{
                "zentrel.dll:BIBTEX_CREATELIST:",
                "zentrel.dll:BIBTEX_ANALYZE:",
                "zentrel.dll:BIBTEX_TOFILE: label = `', other = `'",
                "zentrel.dll:BIBTEX_TOFILE: label = `(null)', other = `d.txt'",
            }),
            exportLines);
}

}  // namespace
