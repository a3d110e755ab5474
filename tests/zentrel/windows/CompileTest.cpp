// The compile window through zentrel.dll's exports, with compile_child.exe writing chosen bytes
// in chosen chunks: what the box shows for every code, colours and highlighting, the log file's
// bytes, typed input, the owner window, the environment, the close prompt and bad input.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SystemMessage.h"
#include "support/TestPaths.h"
#include "support/Zentrel.h"
#include "tests/zentrel/windows/CompileSupport.h"

using namespace orivel::test;
using namespace orivel::test::compile;

namespace {

using IntFn = int();
using TextFn = const char*();
using SetFn = int(const char*, const char*);
using FontFn = int(const char*, int);
using Int2Fn = int(int, int);
using Int1Fn = int(int);
using HilightFn = int(const char*, int, int, int, int, int);
using StartFn = int(int, const char*, const char*);

// Exact text GETLASTERROR reports after an export is given a null string pointer; the setting,
// highlight and start tests compare against it byte for byte.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";
// Highlight colours are kept apart from each other and from kInk/kPaper, the plain text and
// background set through COMPILE_SETCOLOR, so a span's text colour shows which rule, if any, won
// there.
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);
constexpr COLORREF kGreen = RGB(0, 150, 0);
constexpr COLORREF kInk = RGB(30, 30, 30);
constexpr COLORREF kPaper = RGB(250, 250, 240);

// The bytes a child in `code` writes for a text.
std::string encode(int code, const std::wstring& text) {
  // Two passes: the first call only measures, the second fills a string of that size. An empty
  // text gives n = 0 and an empty result.
  auto viaCodePage = [&](UINT cp) {
    const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
  };
  // Codes 2 and 7 are UTF-16 with low or high byte first, 5 and 6 go through code pages 65000
  // (UTF-7) and 65001 (UTF-8), and every other code through 932. For the ASCII sentinel "<END>"
  // the 932 bytes match those of the EUC-JP and ISO-2022-JP cases the tests use.
  switch (code) {
    case 2:
    case 7: {
      std::string out;
      for (wchar_t c : text) {
        // Example: U+3042 has lo 0x42 and hi 0x30, so code 2 appends 42 30 and code 7 appends 30
        // 42.
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
        out += code == 2 ? lo : hi;
        out += code == 2 ? hi : lo;
      }
      return out;
    }
    case 5:
      return viaCodePage(65000);
    case 6:
      return viaCodePage(65001);
    default:
      return viaCodePage(932);
  }
}

// The DLL, the owner window and the temp folder live for the whole suite. SetUp resets rules,
// environment pairs, code and the three settings before every test. Tests that change size,
// position, font or colour rules undo those themselves.
class CompileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The DLL is loaded first so SETHMJREDLL can point it at the regular-expression component
    // before any test adds a rule. Teardown deletes in reverse order.
    dll = new Dll(zentrelPath());
    // Highlight rules compile through the regular-expression component.
    dll->fn<int(const char*)>("SETHMJREDLL")(windowsPath(JRECOMPAT_DLL).c_str());
    editor = new Editor();
    temp = new TempDir();
  }
  static void TearDownTestSuite() {
    delete temp;
    delete editor;
    delete dll;
  }
  void SetUp() override {
    fn<IntFn>("COMPILE_CLEARHILIGHT")();
    fn<IntFn>("COMPILE_CLEARENV")();
    fn<Int1Fn>("COMPILE_SETCODE")(0);
    set("log", "");
    set("title", "Orivel compile test");
    set("message", "");
  }

  template <class F>
  static F* fn(const char* name) {
    return dll->fn<F>(name);
  }
  // Returns the export's result: 1 for the three known lowercase keys, 0 for any other key, as
  // SettingExports checks.
  static int set(const char* key, const char* value) { return fn<SetFn>("COMPILE_SET")(key, value); }
  static std::string lastError() { return fn<TextFn>("GETLASTERROR")(); }
  static int exitCode() { return fn<IntFn>("COMPILE_GETEXITCODE")(); }

  static std::string childCommand(const Script& script) {
    // The serial gives every script its own file, so a later script never overwrites one an
    // earlier run may still read. Both paths are quoted so spaces survive the command line.
    static int serial = 0;
    const std::string path = temp->write("script" + std::to_string(++serial) + ".bin", script.bytes());
    return "\"" + windowsPath(COMPILE_CHILD_EXE) + "\" \"" + path + "\"";
  }

  struct Outcome {
    int result = -1;
    Observed seen;
    std::string command;
  };

  // Runs the script in the window; the watcher inspects the box once `sentinel` is shown and
  // types `answer` and Enter.
  static Outcome run(const Script& script, const std::wstring& sentinel,
                     std::function<void(HWND, HWND)> inspect = nullptr, const char* answer = "",
                     const std::string& directory = "", DWORD timeoutMs = 60000) {
    // The Watcher must exist before COMPILE_START, because its thread timer fires only inside the
    // export's message loop. Its observation is copied after the export returns, and the timer
    // dies with it at the end of scope.
    Outcome o;
    o.command = childCommand(script);
    Watcher watcher(editor->frame, sentinel, std::move(inspect), answer, timeoutMs);
    o.result = fn<StartFn>("COMPILE_START")(asInt(editor->frame), o.command.c_str(), directory.c_str());
    o.seen = watcher.observed;
    return o;
  }

  static Dll* dll;
  static Editor* editor;
  static TempDir* temp;
};

Dll* CompileTest::dll = nullptr;
Editor* CompileTest::editor = nullptr;
TempDir* CompileTest::temp = nullptr;

// Runs first, before any start of this process.
TEST_F(CompileTest, ExitCodeIsZeroBeforeAnyStart) { EXPECT_EQ(exitCode(), 0); }

TEST_F(CompileTest, OutputIsReadableBeforeColoursAreSet) {
  CHARFORMAT2A header{};
  CHARFORMAT2A output{};
  // The CRLF before "<END>" puts "plain" on its own line. readLine keeps the child alive until the
  // watcher has inspected and typed Enter.
  const Outcome o = run(Script().write("plain output\r\n<END>").readLine(), L"<END>", [&](HWND, HWND box) {
    // Characters 0 to 7 of the box lie in the header the window writes before any output.
    header = formatAt(box, 0, 7);
    const std::wstring text = boxText(box);
    const LONG at = static_cast<LONG>(text.find(L"plain"));
    output = formatAt(box, at, at + 5);
  });
  ASSERT_EQ(o.result, 1);
  ASSERT_TRUE(o.seen.found);
  // Both header and output must carry an explicit colour equal to the system's window text, not
  // the automatic colour, and must differ from the window background.
  for (const CHARFORMAT2A* cf : {&header, &output}) {
    EXPECT_EQ(cf->crTextColor, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(cf->dwEffects & CFE_AUTOCOLOR, 0u);
    EXPECT_NE(cf->crTextColor, GetSysColor(COLOR_WINDOW));
  }
}

TEST_F(CompileTest, SettingExports) {
  struct Case {
    const char* key;
    const char* value;
    int result;
  };
  // Keys are case-sensitive, and unknown or empty keys fail without setting an error text.
  for (const Case& c : std::vector<Case>{{"log", "x.log", 1},
                                         {"title", "t", 1},
                                         {"message", "m", 1},
                                         {"Log", "x", 0},
                                         {"unknown", "x", 0},
                                         {"", "x", 0}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(set(c.key, c.value), c.result);
    EXPECT_EQ(lastError(), "");
  }
  // A null key or a null value fails and sets the bad-pointer message.
  EXPECT_EQ(set(nullptr, "x"), 0);
  EXPECT_EQ(lastError(), kBadPointer);
  EXPECT_EQ(set("log", nullptr), 0);
  EXPECT_EQ(lastError(), kBadPointer);

  auto setEnv = fn<SetFn>("COMPILE_SETENV");
  // Pairs are kept by name and value together: a new value for a name adds a pair, while the very
  // same pair again is refused with an error.
  EXPECT_EQ(setEnv("ORIVEL_X", "1"), 1);
  EXPECT_EQ(setEnv("ORIVEL_X", "2"), 1);  // same name, another value: a second pair
  EXPECT_EQ(setEnv("ORIVEL_X", "1"), 0);
  EXPECT_EQ(lastError(), "すでに設定されている環境変数です．");
  EXPECT_EQ(fn<IntFn>("COMPILE_CLEARENV")(), 1);
  EXPECT_EQ(setEnv("ORIVEL_X", "1"), 1);  // the list is empty again

  auto addHilight = fn<HilightFn>("COMPILE_ADDHILIGHT");
  EXPECT_EQ(addHilight("Warning", 0, 0, 0, 0, 0), 1);
  // A pattern that fails to compile is refused, and the message names the pattern.
  EXPECT_EQ(addHilight("(unclosed", 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(lastError(), "(unclosed は不正な正規表現です．");
  EXPECT_EQ(addHilight(nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(lastError(), kBadPointer);
  EXPECT_EQ(fn<FontFn>("COMPILE_SETFONT")(nullptr, 12), 0);
  // An empty face with size 0, a 0×0 size and position 0x80000000 are all accepted; later tests
  // pass exactly these to go back to the defaults.
  EXPECT_EQ(fn<FontFn>("COMPILE_SETFONT")("", 0), 1);
  EXPECT_EQ(fn<Int2Fn>("COMPILE_SETSIZE")(0, 0), 1);
  EXPECT_EQ(fn<Int2Fn>("COMPILE_SETPOS")(static_cast<int>(0x80000000u), 0), 1);
}

TEST_F(CompileTest, RunShowsHeaderAndOutputWritesTheLogAndGivesTheExitCode) {
  const std::string log = temp->file("run.log");
  set("log", log.c_str());
  set("message", "Building\n");
  set("title", "タイトル");
  // Geometry is restored right after the run, before any ASSERT can end the test, so later tests
  // get the default window.
  fn<Int2Fn>("COMPILE_SETSIZE")(500, 300);
  fn<Int2Fn>("COMPILE_SETPOS")(40, 50);
  // Line ends are cut across writes: "\r" ends one chunk and its "\n" starts the next, giving one
  // line end. The lone CR before "cr" also ends a line, and exit(7) sets the code read back below.
  const Outcome o = run(Script()
                            .write("hello\r\nwor")
                            .sleep(120)
                            .write("ld\r")
                            .sleep(120)
                            .write("\nlone\rcr<END>")
                            .readLine()
                            .write("after input\r\n")
                            .exit(7),
                        L"<END>", nullptr, "q");
  fn<Int2Fn>("COMPILE_SETSIZE")(0, 0);
  fn<Int2Fn>("COMPILE_SETPOS")(static_cast<int>(0x80000000u), 0);
  ASSERT_EQ(o.result, 1) << lastError();
  ASSERT_TRUE(o.seen.found);
  const std::wstring command(o.command.begin(), o.command.end());
  // The box shows the message, "COMMAND : " with the child's command, a blank line, and then the
  // output. boxText turns each paragraph end into '\n'.
  EXPECT_EQ(o.seen.text, L"Building\nCOMMAND : " + command + L"\n\nhello\nworld\nlone\ncr<END>");
  EXPECT_EQ(o.seen.title, "タイトル");
  EXPECT_EQ(o.seen.window.left, 40);
  EXPECT_EQ(o.seen.window.top, 50);
  EXPECT_EQ(o.seen.window.right - o.seen.window.left, 500);
  EXPECT_EQ(o.seen.window.bottom - o.seen.window.top, 300);
  // The owner is disabled only while the child runs, and is enabled again once the dialog is gone.
  EXPECT_TRUE(o.seen.ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(editor->frame));
  EXPECT_EQ(Watcher::findDialog(), nullptr);  // destroyed when the child ended
  EXPECT_EQ(exitCode(), 7);

  // The log frames the command in rule lines and adds a version line. It also holds the typed "q"
  // with its line end right after "<END>", the child's "got:" echo, and two empty lines at the
  // end.
  const std::string expected =
      "///////////////////////////////////////////////////\r\nCOMMAND : " + o.command +
      "\r\n///////////////////////////////////////////////////\r\n(Hidemaru macro version 1.01)\r\n\r\n"
      "hello\r\nworld\r\nlone\r\ncr<END>q\r\ngot:q\r\nafter input\r\n\r\n\r\n";
  EXPECT_EQ(readFile(log), expected);
  // The log is appended to.
  const Outcome again = run(Script().write("second<END>").readLine(), L"<END>");
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(readFile(log).substr(0, expected.size()), expected);
  EXPECT_EQ(exitCode(), 0);
}

struct CodeCase {
  const char* name;
  int code;
  // Each chunk is one WriteFile followed by an 80 ms sleep, so a multi-byte sequence is likely
  // split between reads of the pipe.
  std::vector<std::string> chunks;  // written with a pause between them
  std::wstring shown;
};

TEST_F(CompileTest, EveryCodeIsShownWholeAcrossWrites) {
  const std::vector<CodeCase> cases = {
      {"shift_jis lead | trail", 0, {"\x82", "\xa0\x95", "\x5c\r", "\n"}, L"あ表\n"},
      {"utf-8 split in a character", 6, {"a\xe3\x81", "\x82\xe8\xa1", "\xa8\r\n"}, L"aあ表\n"},
      {"utf-16le odd split", 2, {std::string("\x42\x30\x68", 3), std::string("\x88\r\0\n\0", 5)}, L"あ表\n"},
      {"utf-16be split", 7, {std::string("\x30", 1), std::string("\x42\0\r", 3), std::string("\0\n", 2)}, L"あ\n"},
      {"euc-jp split in a pair", 3, {"\xa4", "\xa2\x8e", "\xb1\r\n"}, L"あ\uff71\n"},
      {"iso-2022-jp split in an escape", 4, {"\x1b$", "B$\"\x1b(", "B\r\n"}, L"あ\n"},
      {"utf-7 split in a run", 5, {"+MEK", "IaA-\r\n"}, L"あ表\n"},
      {"CR | LF and lone CR", 0, {"a\r", "\nb\rc\r\n"}, L"a\nb\nc\n"},
      {"NUL bytes", 0, {std::string("x\0y", 3), std::string("\0z\r\n", 4)}, L"xyz\n"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fn<Int1Fn>("COMPILE_SETCODE")(c.code);
    Script script;
    for (const std::string& chunk : c.chunks) script.write(chunk).sleep(80);
    script.write(encode(c.code, L"<END>")).readLine();
    const Outcome o = run(script, L"<END>");
    ASSERT_EQ(o.result, 1);
    const std::wstring& text = o.seen.text;
    // The header's blank line is the first "\n\n". The child's output follows it.
    const std::size_t start = text.find(L"\n\n");
    ASSERT_NE(start, std::wstring::npos);
    EXPECT_EQ(text.substr(start + 2), c.shown + L"<END>");
  }
}

TEST_F(CompileTest, HeldBackLastUnitStillReachesTheBoxAndTheLog) {
  const std::string log = temp->file("held.log");
  set("log", log.c_str());
  // The run ends on a lone 0x82 lead byte with nothing after it. The log must still get that byte,
  // then a line end and the closing empty line.
  const Outcome o = run(Script().write("<END>").readLine().write("tail\x82"), L"<END>");
  ASSERT_EQ(o.result, 1);
  const std::string bytes = readFile(log);
  EXPECT_NE(bytes.find("got:\r\ntail\x82\r\n\r\n"), std::string::npos);
}

TEST_F(CompileTest, Utf16LogStaysUtf16) {
  const std::string log = temp->file("utf16.log");
  set("log", log.c_str());
  fn<Int1Fn>("COMPILE_SETCODE")(2);
  // The child ends by itself: everything it wrote is UTF-16.
  const Outcome o = run(Script().write(encode(2, L"\u0a0a\u3042\r\nz<END>")), L"<never shown>");
  ASSERT_EQ(o.result, 1);
  const std::string bytes = readFile(log);
  // An odd byte count would mean some part of the log was written in single bytes.
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::wstring text(bytes.size() / 2, L'\0');
  std::memcpy(&text[0], bytes.data(), bytes.size());
  // U+0A0A holds two 0x0A bytes: neither may become a line end.
  EXPECT_NE(text.find(L"\u0a0a\u3042\r\nz<END>\r\n\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"COMMAND : "), std::wstring::npos);
  EXPECT_NE(text.find(L"(Hidemaru macro version 1.01)\r\n\r\n"), std::wstring::npos);
  EXPECT_EQ(text.substr(text.size() - 4), L"\r\n\r\n");
}

TEST_F(CompileTest, HighlightRulesColourWholeLinesAcrossChunks) {
  auto addHilight = fn<HilightFn>("COMPILE_ADDHILIGHT");
  ASSERT_EQ(fn<Int2Fn>("COMPILE_SETCOLOR")(static_cast<int>(kInk), static_cast<int>(kPaper)), 1);
  // Styles are bit flags, as the spans below check: 1 bold, 2 italic, 4 underline.
  ASSERT_EQ(addHilight("Warning", 0, 0, static_cast<int>(kRed), static_cast<int>(kYellow), 1), 1);
  // pos 2: group 1 only.
  ASSERT_EQ(addHilight("(Over)full", 0, 2, static_cast<int>(kBlue), static_cast<int>(kPaper), 4), 1);
  // Matches the empty string everywhere: the search must move on and still find "xx".
  ASSERT_EQ(addHilight("x*", 0, 0, static_cast<int>(kGreen), static_cast<int>(kPaper), 2), 1);
  // Case: bit 1 of opt makes it case-sensitive.
  ASSERT_EQ(addHilight("page", 2, 0, static_cast<int>(kRed), static_cast<int>(kPaper), 0), 1);

  // Each span is found by its first occurrence in the box. Its format is taken over its exact
  // length.
  struct Span {
    const wchar_t* text;
    COLORREF color;
    DWORD effects;
  };
  std::vector<std::pair<Span, CHARFORMAT2A>> seen;
  const std::vector<Span> spans = {
      {L"Warning", kRed, CFE_BOLD},   {L"Over", kBlue, CFE_UNDERLINE}, {L"full", kInk, 0},
      {L"xx", kGreen, CFE_ITALIC},    {L"aa", kInk, 0},                {L"COMMAND", kInk, 0},
      {L"Page", kInk, 0},             {L"page", kRed, 0},              {L"after", kInk, 0},
  };
  const Outcome o = run(Script()
                            .write("LaTeX Warn")
                            .sleep(150)
                            .write("ing: a\r\nOverfull box\r\naaxxb\r\nPage page\r\nafter<END>")
                            .readLine(),
                        L"<END>", [&](HWND, HWND box) {
                          const std::wstring text = boxText(box);
                          for (const Span& s : spans) {
                            const std::size_t at = text.find(s.text);
                            ASSERT_NE(at, std::wstring::npos) << static_cast<int>(seen.size());
                            const LONG a = static_cast<LONG>(at);
                            seen.push_back({s, formatAt(box, a, a + static_cast<LONG>(wcslen(s.text)))});
                          }
                        });
  fn<IntFn>("COMPILE_CLEARHILIGHT")();
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(seen.size(), spans.size());
  for (const auto& [span, cf] : seen) {
    SCOPED_TRACE(testing::Message() << "span " << (&span - &seen[0].first));
    EXPECT_EQ(cf.crTextColor, span.color);
    EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), span.effects);
    // With SCF_SELECTION, the rich edit control clears CFM_COLOR when the colour varies across the
    // selection. The set bit proves one colour over the whole span.
    EXPECT_EQ(cf.dwMask & CFM_COLOR, static_cast<DWORD>(CFM_COLOR));  // one colour over the span
  }
}

// Half a megabyte of output reaches the box in batches that grow with it: every line arrives once and in
// order, and highlighting holds at the start, across batch borders and deep into the box.
TEST_F(CompileTest, LongRunArrivesWholeAndHighlightedToItsEnd) {
  ASSERT_EQ(fn<Int2Fn>("COMPILE_SETCOLOR")(static_cast<int>(kInk), static_cast<int>(kPaper)), 1);
  ASSERT_EQ(fn<HilightFn>("COMPILE_ADDHILIGHT")("9 flood", 0, 0, static_cast<int>(kRed), static_cast<int>(kYellow), 1), 1);
  // The lines of the child's flood (512 KB).
  std::wstring lines;
  unsigned count = 0;
  for (unsigned k = 0; k < 512; k += 4) {
    std::size_t block = 0;
    while (block < 4096) {
      wchar_t l[80];
      swprintf(l, 80, L"%08u flood line of the compile window's test child......", count++);
      std::wstring w(l);
      // Each line is 60 characters, as in the child. The child adds "\r\n" twice, which the box
      // shows as two '\n'.
      w.resize(60, L'.');
      lines += w + L"\n\n";  // the child ends each line twice
      block += 64;
    }
  }
  struct Probe {
    unsigned line;
    COLORREF color;
    DWORD effects;
  };
  // Lines whose number ends in 9 at the start, in the middle and at the end, and their neighbours.
  const unsigned mid9 = count / 20 * 10 + 9;
  const unsigned last9 = (count - 1) / 10 * 10 - 1;
  const std::vector<Probe> probes = {{9, kRed, CFE_BOLD},    {10, kInk, 0},       {mid9, kRed, CFE_BOLD},
                                     {mid9 - 1, kInk, 0},    {last9, kRed, CFE_BOLD}, {last9 + 1, kInk, 0}};
  std::vector<CHARFORMAT2A> seen;
  std::wstring shown;
  // The watcher reads the whole box on each look: a long run needs a longer wait.
  const Outcome o = run(Script().flood(512).write("<END>").readLine(), L"<END>", [&](HWND, HWND box) {
    shown = boxText(box);
    for (const Probe& p : probes) {
      wchar_t key[32];
      swprintf(key, 32, L"%08u flood", p.line);
      const std::size_t at = shown.find(key);
      ASSERT_NE(at, std::wstring::npos) << p.line;
      // The key's eighth character is the number's last digit, so [a, a+7) covers "9 flood" or "8
      // flood".
      const LONG a = static_cast<LONG>(at) + 7;  // "9 flood" or "8 flood"
      seen.push_back(formatAt(box, a, a + 7));
    }
  }, "", "", 300000);
  fn<IntFn>("COMPILE_CLEARHILIGHT")();
  ASSERT_EQ(o.result, 1);
  const std::size_t from = shown.find(L"00000000 flood");
  ASSERT_NE(from, std::wstring::npos);
  EXPECT_TRUE(shown.compare(from, std::wstring::npos, lines + L"<END>") == 0)
      << "box holds " << shown.size() - from << " characters of output, expected " << lines.size() + 5;
  ASSERT_EQ(seen.size(), probes.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << probes[i].line);
    EXPECT_EQ(seen[i].crTextColor, probes[i].color);
    EXPECT_EQ(seen[i].dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), probes[i].effects);
    EXPECT_EQ(seen[i].dwMask & CFM_COLOR, static_cast<DWORD>(CFM_COLOR));
  }
}

TEST_F(CompileTest, HighlightedAndPlainOutputKeepTheFontOfSetFont) {
  ASSERT_EQ(fn<FontFn>("COMPILE_SETFONT")("Courier New", 20), 1);
  ASSERT_EQ(fn<HilightFn>("COMPILE_ADDHILIGHT")("Warning", 0, 0, static_cast<int>(kRed),
                                                static_cast<int>(kPaper), 1), 1);
  CHARFORMAT2A hot{};
  CHARFORMAT2A plain{};
  const Outcome o = run(Script().write("LaTeX Warning: plain\r\n<END>").readLine(), L"<END>", [&](HWND, HWND box) {
    const std::wstring text = boxText(box);
    const LONG at = static_cast<LONG>(text.find(L"Warning"));
    hot = formatAt(box, at, at + 7);
    // "Warning" plus ": " is nine characters, so at+9 starts "plain".
    plain = formatAt(box, at + 9, at + 14);
  });
  fn<IntFn>("COMPILE_CLEARHILIGHT")();
  fn<FontFn>("COMPILE_SETFONT")("", 0);
  ASSERT_EQ(o.result, 1);
  ASSERT_TRUE(o.seen.found);
  EXPECT_EQ(hot.crTextColor, kRed);
  for (const CHARFORMAT2A* cf : {&hot, &plain}) {
    EXPECT_STREQ(cf->szFaceName, "Courier New");
    EXPECT_NE(cf->dwMask & CFM_FACE, 0u);
    // The highlighted span must keep the same height as plain text.
    EXPECT_EQ(cf->yHeight, plain.yHeight);
  }
}

TEST_F(CompileTest, EnvironmentPairsReachTheChildAndAreRestored) {
  // A has an original value, B is unset, and BASE exists only to be expanded inside B's value.
  SetEnvironmentVariableA("ORIVEL_CT_A", "orig");
  SetEnvironmentVariableA("ORIVEL_CT_BASE", "base");
  SetEnvironmentVariableA("ORIVEL_CT_B", nullptr);
  auto setEnv = fn<SetFn>("COMPILE_SETENV");
  ASSERT_EQ(setEnv("ORIVEL_CT_A", "1"), 1);
  ASSERT_EQ(setEnv("ORIVEL_CT_A", "2"), 1);
  ASSERT_EQ(setEnv("ORIVEL_CT_B", "%ORIVEL_CT_BASE%-x"), 1);
  const Outcome o = run(Script().env("ORIVEL_CT_A").env("ORIVEL_CT_B").write("<END>").readLine(), L"<END>");
  ASSERT_EQ(o.result, 1);
  // The child sees the later of A's two pairs. B's "%ORIVEL_CT_BASE%" is expanded to "base".
  EXPECT_NE(o.seen.text.find(L"ORIVEL_CT_A=2\nORIVEL_CT_B=base-x\n<END>"), std::wstring::npos) << o.seen.text.size();
  char value[64] = {};
  // After the run the process's own environment is back: A has its 4-character original value and
  // B is unset again.
  EXPECT_EQ(GetEnvironmentVariableA("ORIVEL_CT_A", value, sizeof value), 4u);
  EXPECT_STREQ(value, "orig");
  EXPECT_EQ(GetEnvironmentVariableA("ORIVEL_CT_B", value, sizeof value), 0u);
}

// Answers the close prompt: No the first time, Yes the second.
struct PromptDriver {
  // The timer callback takes no object, so the driver is reached through this static.
  static PromptDriver*& current() {
    static PromptDriver* p = nullptr;
    return p;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    PromptDriver* self = current();
    if (!self) return;
    // Finds a top-level dialog with the close prompt's caption. The same handle is not answered
    // twice.
    HWND prompt = FindWindowA("#32770", "エラー");
    if (!prompt || prompt == self->lastPrompt) return;
    self->lastPrompt = prompt;
    char text[256] = {};
    GetDlgItemTextA(prompt, 0xFFFF, text, sizeof text);
    self->texts.push_back(text);
    ++self->prompts;
    if (self->prompts == 1) {
      // After No the child still runs, so the exit code reads STILL_ACTIVE. Posting WM_CLOSE to
      // the compile dialog raises the prompt a second time once this tick has returned.
      SendMessageA(GetDlgItem(prompt, IDNO), BM_CLICK, 0, 0);
      // Still running, window still there: ask again.
      self->codeAfterNo = fn<IntFn>("COMPILE_GETEXITCODE")();
      self->dialogAfterNo = Watcher::findDialog() != nullptr;
      PostMessageA(Watcher::findDialog(), WM_CLOSE, 0, 0);
    } else {
      // Yes ends the child. The test then expects exit code 0 and no compile dialog.
      SendMessageA(GetDlgItem(prompt, IDYES), BM_CLICK, 0, 0);
    }
  }
  template <class F>
  static F* fn(const char* name) {
    return CompileTest_dll()->fn<F>(name);
  }
  // The fixture's dll pointer is protected, so the driver keeps its own copy. The test sets it
  // before starting the timer.
  static Dll*& CompileTest_dll() {
    static Dll* d = nullptr;
    return d;
  }
  int prompts = 0;
  HWND lastPrompt = nullptr;
  std::vector<std::string> texts;
  int codeAfterNo = -1;
  bool dialogAfterNo = false;
};

TEST_F(CompileTest, ClosePromptNoKeepsTheChildYesEndsIt) {
  PromptDriver driver;
  PromptDriver::current() = &driver;
  PromptDriver::CompileTest_dll() = dll;
  const UINT_PTR timer = SetTimer(nullptr, 0, 40, &PromptDriver::tick);
  // The child hangs, so only the prompt can end it. The watcher's first WM_CLOSE starts the
  // exchange, and its null answer means nothing is typed.
  const Outcome o = run(Script().write("running<END>").hang(), L"<END>",
                        [](HWND dialog, HWND) { PostMessageA(dialog, WM_CLOSE, 0, 0); }, nullptr);
  KillTimer(nullptr, timer);
  PromptDriver::current() = nullptr;
  EXPECT_EQ(o.result, 1);
  ASSERT_EQ(driver.prompts, 2);
  EXPECT_EQ(driver.texts[0], "子プロセス実行中。終了しますか？");
  EXPECT_EQ(driver.codeAfterNo, static_cast<int>(STILL_ACTIVE));
  EXPECT_TRUE(driver.dialogAfterNo);
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(Watcher::findDialog(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(editor->frame));
}

TEST_F(CompileTest, ChildThatEndsAtOnceReturnsOne) {
  // An empty script: the child exits 0 at once, so no watcher is needed.
  const std::string command = childCommand(Script());
  const int r = fn<StartFn>("COMPILE_START")(asInt(editor->frame), command.c_str(), "");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(exitCode(), 0);
  EXPECT_TRUE(IsWindowEnabled(editor->frame));
}

// A start that cannot happen returns at once with the system's message for CreateProcessA's
// own error, and leaves the owner enabled.
TEST_F(CompileTest, StartFailuresReturnAtOnceWithTheSystemMessage) {
  struct Case {
    const char* name;
    std::string command;
    std::string directory;
  };
  const std::string child = "\"" + windowsPath(COMPILE_CHILD_EXE) + "\"";
  const std::vector<Case> cases = {
      {"no such program", "orivel-no-such-program-here.exe", ""},
      {"empty command", "", ""},
      {"no such directory", child, temp->file("no-such-directory")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command line, so a copy is passed.
    std::string line = c.command;
    SetLastError(0);
    ASSERT_FALSE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW, nullptr, c.directory.empty() ? nullptr : c.directory.c_str(),
                                &si, &pi));
    const std::string expected = systemMessage(GetLastError());
    const DWORD began = GetTickCount();
    EXPECT_EQ(fn<StartFn>("COMPILE_START")(asInt(editor->frame), c.command.c_str(), c.directory.c_str()), 0);
    EXPECT_LT(GetTickCount() - began, 5000u);
    EXPECT_EQ(lastError(), expected);
    EXPECT_TRUE(IsWindowEnabled(editor->frame));
    EXPECT_EQ(Watcher::findDialog(), nullptr);
  }
  EXPECT_EQ(fn<StartFn>("COMPILE_START")(asInt(editor->frame), nullptr, ""), 0);
  EXPECT_EQ(lastError(), kBadPointer);
}

TEST_F(CompileTest, OwnerThatIsNoWindowFailsCleanly) {
  const std::string command = childCommand(Script().write("x"));
  // The owner is a number that names no window. The start must fail with an error text and show no
  // dialog.
  EXPECT_EQ(fn<StartFn>("COMPILE_START")(0x7ffff0, command.c_str(), ""), 0);
  EXPECT_FALSE(lastError().empty());
  EXPECT_EQ(Watcher::findDialog(), nullptr);
}

TEST_F(CompileTest, LogThatCannotBeOpenedIsSkipped) {
  set("log", temp->path().c_str());  // a folder
  const Outcome o = run(Script().write("still runs<END>").readLine(), L"<END>");
  EXPECT_EQ(o.result, 1);
  EXPECT_NE(o.seen.text.find(L"still runs"), std::wstring::npos);
}

}  // namespace
