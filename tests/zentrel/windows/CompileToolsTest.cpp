// The compile window running the real TeX tools through platform/unixtools: pdflatex stopping at
// an error and answered by typing into the box, bibtex, and uplatex/platex writing Japanese in
// UTF-8 and Shift_JIS, decoded with the matching code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TestPaths.h"
#include "support/Zentrel.h"
#include "tests/zentrel/windows/CompileSupport.h"

using namespace orivel::test;
using namespace orivel::test::compile;

namespace {

using IntFn = int();
using TextFn = const char*();
using SetFn = int(const char*, const char*);
using Int1Fn = int(int);
using Int2Fn = int(int, int);
using HilightFn = int(const char*, int, int, int, int, int);
using StartFn = int(int, const char*, const char*);

// Colours for the highlight rules and the box default; SetUp sets kInk on kPaper, so text no rule
// matches should read back as kInk.
constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kPaper = RGB(255, 255, 255);

// Quoted full path to the tool's executable in the unixtools bin directory, so a path with spaces
// stays one token of the command line.
std::string tool(const char* name) { return "\"" + windowsPath(UNIXTOOLS_BIN) + "\\" + name + ".exe\""; }

std::string utf8(const std::wstring& text) {
  // The first call only measures the UTF-8 byte count; the second fills a string of exactly that
  // size.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

class CompileToolsTest : public ::testing::Test {
 protected:
  // One DLL and one editor frame are shared by every test in the suite; the regular-expression
  // component is set before any test adds a highlight rule.
  static void SetUpTestSuite() {
    dll = new Dll(zentrelPath());
    // Highlight rules compile through the regular-expression component.
    dll->fn<int(const char*)>("SETHMJREDLL")(windowsPath(JRECOMPAT_DLL).c_str());
    editor = new Editor();
  }
  static void TearDownTestSuite() {
    // Torn down in reverse order of creation: the editor goes before the DLL it was used with.
    delete editor;
    delete dll;
  }
  // The DLL keeps its settings between tests, so each test starts from no highlights, code 0, ink
  // on paper, no message, and a log in its own fresh TempDir.
  void SetUp() override {
    fn<IntFn>("COMPILE_CLEARHILIGHT")();
    fn<Int1Fn>("COMPILE_SETCODE")(0);
    fn<Int2Fn>("COMPILE_SETCOLOR")(static_cast<int>(kInk), static_cast<int>(kPaper));
    set("message", "");
    set("log", dir.file("compile.log").c_str());
  }
  template <class F>
  static F* fn(const char* name) {
    return dll->fn<F>(name);
  }
  static int set(const char* key, const char* value) { return fn<SetFn>("COMPILE_SET")(key, value); }
  static std::string lastError() { return fn<TextFn>("GETLASTERROR")(); }
  // The editor frame is the owner, and the temp dir is the working directory; 1 means the run
  // started, and lastError gives the reason otherwise.
  int start(const std::string& command) {
    return fn<StartFn>("COMPILE_START")(asInt(editor->frame), command.c_str(), dir.path().c_str());
  }

  TempDir dir;
  static Dll* dll;
  static Editor* editor;
};

Dll* CompileToolsTest::dll = nullptr;
Editor* CompileToolsTest::editor = nullptr;

TEST_F(CompileToolsTest, PdflatexErrorPromptIsAnsweredByTyping) {
  dir.write("broken.tex", "\\documentclass{article}\n\\begin{document}\nText \\undefinedcommand\n\\end{document}\n");
  ASSERT_EQ(fn<HilightFn>("COMPILE_ADDHILIGHT")("^!.*$", 0, 0, static_cast<int>(kRed), static_cast<int>(kPaper), 1), 1);
  CHARFORMAT2A error{};
  CHARFORMAT2A plain{};
  // Runs when the box shows TeX's "\n? " prompt, then types "x": the formats are read while the
  // error is still on screen.
  Watcher watcher(editor->frame, L"\n? ", [&](HWND, HWND box) {
    const std::wstring text = boxText(box);
    // A missing text gives npos, which this cast turns into -1, so the check below skips it. 29 is
    // the length of "! Undefined control sequence.".
    const LONG at = static_cast<LONG>(text.find(L"! Undefined control sequence."));
    if (at < 0) return;
    error = formatAt(box, at, at + 29);
    const LONG p = static_cast<LONG>(text.find(L"This is pdfTeX"));
    if (p >= 0) plain = formatAt(box, p, p + 4);
  }, "x");
  ASSERT_EQ(start(tool("pdflatex") + " broken.tex"), 1) << lastError();
  ASSERT_TRUE(watcher.observed.found) << "no TeX prompt";
  EXPECT_NE(watcher.observed.text.find(L"! Undefined control sequence."), std::wstring::npos);
  // The owner frame is disabled while the prompt waits and must be enabled again once the run
  // ends.
  EXPECT_TRUE(watcher.observed.ownerDisabled);
  EXPECT_EQ(error.crTextColor, kRed);
  EXPECT_EQ(error.dwEffects & CFE_BOLD, static_cast<DWORD>(CFE_BOLD));
  EXPECT_EQ(plain.crTextColor, kInk);
  // 'x' ends the run: TeX reports the failure in its exit code.
  EXPECT_NE(fn<IntFn>("COMPILE_GETEXITCODE")(), 0);
  // 259 is STILL_ACTIVE, so the process must have really finished and not merely be running.
  EXPECT_NE(fn<IntFn>("COMPILE_GETEXITCODE")(), 259);
  EXPECT_TRUE(IsWindowEnabled(editor->frame));
  const std::string log = readFile(dir.file("compile.log"));
  // The log stores the box lines with CR LF, including the typed answer after "? ".
  EXPECT_NE(log.find("! Undefined control sequence.\r\n"), std::string::npos);
  EXPECT_NE(log.find("? x\r\n"), std::string::npos);
}

TEST_F(CompileToolsTest, BibtexRunsToItsEnd) {
  // The aux file names the citation, style and database that bibtex needs to write paper.bbl.
  dir.write("paper.aux", "\\relax\n\\citation{knuth84}\n\\bibstyle{plain}\n\\bibdata{refs}\n");
  dir.write("refs.bib", "@book{knuth84,\n  author = {Donald E. Knuth},\n  title = {The {\\TeX}book},\n"
                        "  publisher = {Addison-Wesley},\n  year = 1984\n}\n");
  ASSERT_EQ(start(tool("bibtex") + " paper"), 1) << lastError();
  EXPECT_EQ(fn<IntFn>("COMPILE_GETEXITCODE")(), 0);
  const std::string log = readFile(dir.file("compile.log"));
  EXPECT_NE(log.find("The top-level auxiliary file: paper.aux\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Database file #1: refs.bib\r\n"), std::string::npos) << log;
  EXPECT_NE(readFile(dir.file("paper.bbl")).find("Knuth"), std::string::npos);
}

// A document that prints Japanese and then waits for a typed answer, so that the box can be
// looked at while the run goes on.
std::string japaneseDocument() {
  // The literal's bytes are code page 932; \typein stops the run at "\answer=" until the watcher
  // types "ok".
  return "\\documentclass{article}\n\\typeout{日本語の出力：表示とソース}\n"
         "\\typein[\\answer]{答えを入力}\n\\begin{document}\n\\answer\n\\end{document}\n";
}

struct JapaneseCase {
  const char* engine;
  const char* kanji;
  int code;
  bool utf8File;
  const char* locale;  // the Linux tool picks its terminal's encoding from it
};

TEST_F(CompileToolsTest, JapaneseOutputIsDecodedWithTheMatchingCode) {
  const JapaneseCase cases[] = {
      {"uplatex", "utf8", 6, true, "ja_JP.UTF-8"},
      {"platex", "sjis", 0, false, "ja_JP.SJIS"},
  };
  for (const JapaneseCase& c : cases) {
    SCOPED_TRACE(c.engine);
    const std::string source = japaneseDocument();  // code page 932
    // Each UTF-16 unit comes from at least one CP932 byte, so a buffer of source.size() units is
    // enough; it is then shrunk to the count actually written.
    const std::wstring wide = [&] {
      std::wstring w(source.size(), L'\0');
      w.resize(static_cast<std::size_t>(
          MultiByteToWideChar(932, 0, source.data(), static_cast<int>(source.size()), &w[0], static_cast<int>(w.size()))));
      return w;
    }();
    dir.write("ja.tex", c.utf8File ? utf8(wide) : source);
    fn<Int1Fn>("COMPILE_SETCODE")(c.code);
    // Only this case's LC_ALL reaches the tool.
    fn<IntFn>("COMPILE_CLEARENV")();
    ASSERT_EQ(fn<SetFn>("COMPILE_SETENV")("LC_ALL", c.locale), 1);
    ASSERT_EQ(fn<HilightFn>("COMPILE_ADDHILIGHT")("表示とソース", 0, 0, static_cast<int>(kRed), static_cast<int>(kPaper), 0), 1);
    CHARFORMAT2A mark{};
    Watcher watcher(editor->frame, L"\\answer=", [&](HWND, HWND box) {
      const std::wstring text = boxText(box);
      const LONG at = static_cast<LONG>(text.find(L"表示とソース"));
      // 6 is the length in UTF-16 units of 表示とソース.
      if (at >= 0) mark = formatAt(box, at, at + 6);
    }, "ok");
    ASSERT_EQ(start(tool(c.engine) + " -kanji=" + c.kanji + " ja.tex"), 1) << lastError();
    // SetUp runs once per test, not once per case, so the rule and environment are cleared here to
    // stop them carrying into the next case.
    fn<IntFn>("COMPILE_CLEARHILIGHT")();
    fn<IntFn>("COMPILE_CLEARENV")();
    ASSERT_TRUE(watcher.observed.found);
    EXPECT_NE(watcher.observed.text.find(L"日本語の出力：表示とソース"), std::wstring::npos);
    EXPECT_NE(watcher.observed.text.find(L"答えを入力"), std::wstring::npos);
    EXPECT_EQ(mark.crTextColor, kRed);
    EXPECT_EQ(fn<IntFn>("COMPILE_GETEXITCODE")(), 0);
    const std::string log = readFile(dir.file("compile.log"));
    // The log is expected to hold the line in the same encoding as ja.tex: UTF-8 for uplatex,
    // CP932 bytes for platex.
    const std::string expected = c.utf8File ? utf8(L"日本語の出力：表示とソース\r\n") : "日本語の出力：表示とソース\r\n";
    EXPECT_NE(log.find(expected), std::string::npos);
    // Removes this case's log, so the next case's search cannot match a line left over from this
    // one.
    DeleteFileA(dir.file("compile.log").c_str());
  }
}

}  // namespace
