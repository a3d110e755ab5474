// The text window of zentrel.dll through its exports, with an owner window of the test, and the
// text escapes and runs it lays out.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/SystemMessage.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"
#include "tests/zentrel/windows/OwnerWindow.h"
#include "tests/zentrel/windows/Screenshot.h"
#include "zentrel/windows/TextWindowText.h"

using namespace orivel::test;

namespace {

using IntFn = int();
using Int1Fn = int(int);
using Int2Fn = int(int, int);
using CreateFn = int(int, int, int, const char*);
using TextFn = int(const char*);
using FontFn = int(const char*, int);
using ErrorFn = const char*();

const char kBadPointer[] = "文字列ポインタが妥当ではありません．";
constexpr int kFontSize = 16;

// This is the outer size, frame included, taken from the window rectangle.
SIZE windowSize(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The size the window must take for a text of runs: each run measured in the font the window
// makes (normal or bold), the widest line plus 8, (tmHeight + 3) per line.
SIZE expectedSize(const std::vector<std::vector<std::pair<std::string, bool>>>& lines) {
  HDC dc = GetDC(nullptr);
  HFONT normal = CreateFontA(kFontSize, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY,
                             FF_MODERN | FIXED_PITCH, "");
  HFONT bold = CreateFontA(kFontSize, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY,
                           FF_MODERN | FIXED_PITCH, "");
  HGDIOBJ old = SelectObject(dc, normal);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int widest = 0;
  for (const auto& line : lines) {
    int x = 0;
    for (const auto& [text, isBold] : line) {
      SelectObject(dc, isBold ? bold : normal);
      SIZE s{};
      GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &s);
      x += s.cx;
    }
    widest = std::max(widest, x);
  }
  SelectObject(dc, old);
  DeleteObject(normal);
  DeleteObject(bold);
  ReleaseDC(nullptr, dc);
  return SIZE{widest + 8, (tm.tmHeight + 3) * static_cast<int>(lines.size())};
}

class TextWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dll = new Dll(zentrelPath()); }
  static void TearDownTestSuite() {
    delete dll;
    dll = nullptr;
  }
  // The DLL stays loaded for the whole suite, so its stored window, show flag, size and font are
  // reset here. The font "" at kFontSize matches what expectedSize measures.
  void SetUp() override {
    editor = std::make_unique<OwnerWindow>();
    fn<IntFn>("TEXTWINDOW_DESTROY")();
    fn<Int1Fn>("TEXTWINDOW_SETSHOW")(1);
    fn<Int2Fn>("TEXTWINDOW_SETSIZE")(-1, -1);
    fn<FontFn>("TEXTWINDOW_SETFONT")("", kFontSize);
  }
  // The text window is destroyed before its owner, and the pump lets the destruction messages run
  // before the next test.
  void TearDown() override {
    fn<IntFn>("TEXTWINDOW_DESTROY")();
    editor.reset();
    pump();
  }

  template <class F>
  static F* fn(const char* name) {
    return dll->fn<F>(name);
  }
  // The pump lets the new window handle its queued messages before a test reads its size or state.
  int create(const char* text, int x = 50, int y = 60) {
    const int r = fn<CreateFn>("TEXTWINDOW_CREATE")(asInt(editor->handle), x, y, text);
    pump();
    return r;
  }
  int update() {
    const int r = fn<IntFn>("TEXTWINDOW_UPDATE")();
    pump();
    return r;
  }
  // The window is found by class name, so the tests expect at most one such window at a time.
  static HWND window() { return FindWindowA("PelbrinTextWindow", nullptr); }
  static std::string lastError() { return fn<ErrorFn>("GETLASTERROR")(); }

  static Dll* dll;
  std::unique_ptr<OwnerWindow> editor;
};

Dll* TextWindowTest::dll = nullptr;

TEST_F(TextWindowTest, WindowHasItsClassStylesAndOwnerAndLeavesTheActivation) {
  ASSERT_EQ(1, create("hint"));
  const HWND h = window();
  ASSERT_TRUE(h);
  EXPECT_EQ(static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS), GetClassLongA(h, GCL_STYLE));
  EXPECT_EQ(static_cast<ULONG_PTR>(COLOR_WINDOW + 1), GetClassLongPtrA(h, GCLP_HBRBACKGROUND));
  EXPECT_EQ(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
            reinterpret_cast<HCURSOR>(GetClassLongPtrA(h, GCLP_HCURSOR)));
  // The style is compared with WS_CLIPSIBLINGS masked off, so that bit alone may differ.
  EXPECT_EQ(0x90800000u, static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS));
  EXPECT_EQ(editor->handle, GetWindow(h, GW_OWNER));
  EXPECT_TRUE(IsWindowVisible(h));
  // Showing the window, and updating it, both leave the editor active.
  EXPECT_EQ(editor->handle, GetActiveWindow());
  EXPECT_EQ(1, update());
  EXPECT_EQ(editor->handle, GetActiveWindow());
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(50, r.left);
  EXPECT_EQ(60, r.top);
}

TEST_F(TextWindowTest, WindowTakesTheSizeOfItsText) {
  using Line = std::vector<std::pair<std::string, bool>>;
  struct Case {
    const char* name;
    bool viaSetText;
    const char* text;
    std::vector<Line> lines;
  } cases[] = {
      {"escaped new line", false, "\\\\section\\n{title}", {{{"\\section", false}}, {{"{title}", false}}}},
      {"escaped letter", false, "\\section", {{{"section", false}}}},
      {"real line break", false, "first\nsecond line", {{{"first", false}}, {{"second line", false}}}},
      {"SETTEXT keeps the escape", true, "\\section\\n{title}", {{{"\\section\\n{title}", false}}}},
      {"bold passage", false, "\\\\frac\\B{num}\\E{den}\\nfraction",
       {{{"\\frac", false}, {"{num}", true}, {"{den}", false}}, {{"fraction", false}}}},
      {"commands of SETTEXT", true, "a\nBbold\nEb\nnc", {{{"a", false}, {"bold", true}, {"b", false}}, {{"c", false}}}},
      {"unknown command letter is shown", true, "a\nxb", {{{"a", false}, {"xb", false}}}},
      {"empty lines", false, "\\n\\nx", {{}, {}, {{"x", false}}}},
  };
  // With viaSetText, TEXTWINDOW_SETTEXT stores the text and create(nullptr) shows it. That text
  // takes no escapes, so a newline there is a command followed by its letter.
  for (const Case& c : cases) {
    if (c.viaSetText) {
      ASSERT_EQ(1, fn<TextFn>("TEXTWINDOW_SETTEXT")(c.text));
      ASSERT_EQ(1, create(nullptr)) << c.name;
    } else {
      ASSERT_EQ(1, create(c.text)) << c.name;
    }
    const SIZE expected = expectedSize(c.lines);
    const SIZE actual = windowSize(window());
    EXPECT_EQ(expected.cx, actual.cx) << c.name;
    EXPECT_EQ(expected.cy, actual.cy) << c.name;
    // The getters report the size the window took.
    EXPECT_EQ(expected.cx, fn<IntFn>("TEXTWINDOW_GETWINDOWWIDTH")()) << c.name;
    EXPECT_EQ(expected.cy, fn<IntFn>("TEXTWINDOW_GETWINDOWHEIGHT")()) << c.name;
    // Each case ends by destroying the window, so the next create starts from none.
    EXPECT_EQ(1, fn<IntFn>("TEXTWINDOW_DESTROY")());
  }
}

TEST_F(TextWindowTest, StoredSizeShowAndPosition) {
  ASSERT_EQ(1, create("text"));
  const SIZE measured = windowSize(window());

  // SETSIZE takes the height first, here 40 high and 100 wide, and the getters read them back in
  // that sense.
  fn<Int2Fn>("TEXTWINDOW_SETSIZE")(40, 100);
  fn<Int2Fn>("TEXTWINDOW_SETPOS")(200, 150);
  EXPECT_EQ(40, fn<IntFn>("TEXTWINDOW_GETWINDOWHEIGHT")());
  EXPECT_EQ(100, fn<IntFn>("TEXTWINDOW_GETWINDOWWIDTH")());
  EXPECT_EQ(measured.cx, windowSize(window()).cx) << "stored values apply at the update";
  ASSERT_EQ(1, update());
  RECT r{};
  GetWindowRect(window(), &r);
  // The stored position and size apply together at the update: left 200, top 150, 100 wide and 40
  // high.
  EXPECT_EQ((RECT{200, 150, 300, 190}.left), r.left);
  EXPECT_EQ(150, r.top);
  EXPECT_EQ(100, r.right - r.left);
  EXPECT_EQ(40, r.bottom - r.top);

  // Only the width: the getters answer the stored values, the paint sizes to the text.
  fn<Int2Fn>("TEXTWINDOW_SETSIZE")(-1, 100);
  EXPECT_EQ(-1, fn<IntFn>("TEXTWINDOW_GETWINDOWHEIGHT")());
  EXPECT_EQ(100, fn<IntFn>("TEXTWINDOW_GETWINDOWWIDTH")());
  ASSERT_EQ(1, update());
  // With the height left at -1, the stored width alone is not applied, and both sides return to
  // the measured text size.
  EXPECT_EQ(measured.cx, windowSize(window()).cx);
  EXPECT_EQ(measured.cy, windowSize(window()).cy);

  fn<Int1Fn>("TEXTWINDOW_SETSHOW")(0);
  EXPECT_TRUE(IsWindowVisible(window())) << "the show flag applies at the update";
  ASSERT_EQ(1, update());
  // Hiding at the update leaves the editor active, and so does showing again.
  EXPECT_FALSE(IsWindowVisible(window()));
  EXPECT_EQ(editor->handle, GetActiveWindow());
  fn<Int1Fn>("TEXTWINDOW_SETSHOW")(1);
  ASSERT_EQ(1, update());
  EXPECT_TRUE(IsWindowVisible(window()));
  EXPECT_EQ(editor->handle, GetActiveWindow());
}

TEST_F(TextWindowTest, DestroyAndTheOwnersEnd) {
  // With no window, DESTROY and UPDATE both answer 0, and the error is the system's invalid-handle
  // message.
  EXPECT_EQ(0, fn<IntFn>("TEXTWINDOW_DESTROY")());
  EXPECT_EQ(systemMessage(ERROR_INVALID_WINDOW_HANDLE), lastError());
  EXPECT_EQ(0, update());

  ASSERT_EQ(1, create("kept\\nacross windows"));
  const SIZE first = windowSize(window());
  EXPECT_EQ(1, fn<IntFn>("TEXTWINDOW_DESTROY")());
  EXPECT_EQ(nullptr, window());

  // The text survives; a second creation replaces a window that exists.
  ASSERT_EQ(1, create(nullptr));
  ASSERT_EQ(1, create(nullptr));
  // The new window, made from the kept two-line text, has the first window's height.
  EXPECT_EQ(first.cy, windowSize(window()).cy);
  HWND only = window();
  // No second window of the class follows the one found, so the earlier window was replaced, not
  // joined.
  EXPECT_EQ(nullptr, FindWindowExA(nullptr, only, "PelbrinTextWindow", nullptr));

  // The owner's end takes the window with it.
  editor.reset();
  // Windows destroys owned windows with their owner. After the pump no text window is left, and
  // DESTROY answers 0.
  pump();
  EXPECT_EQ(nullptr, window());
  EXPECT_EQ(0, fn<IntFn>("TEXTWINDOW_DESTROY")());
}

TEST_F(TextWindowTest, BadTextsAreRefusedWithoutACrash) {
  // An address that is not readable: traced as null, refused with the message.
  void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  // Committing and then releasing a page leaves an address that was just unmapped, so it cannot be
  // read as the text.
  ASSERT_TRUE(page);
  ASSERT_TRUE(VirtualFree(page, 0, MEM_RELEASE));
  TraceCapture capture;
  EXPECT_EQ(0, create(static_cast<const char*>(page)));
  EXPECT_EQ(kBadPointer, lastError());
  EXPECT_EQ(nullptr, window());
  ASSERT_FALSE(capture.lines().empty());
  // The trace line names the owner and the position and prints the unreadable text as `(null)'.
  EXPECT_EQ("zentrel.dll:TEXTWINDOW_CREATE: hwnd = " + std::to_string(asInt(editor->handle)) +
                ", x = 50, y = 60, text = `(null)'",
            capture.lines()[0]);

  EXPECT_EQ(0, fn<TextFn>("TEXTWINDOW_SETTEXT")(nullptr));
  EXPECT_EQ(kBadPointer, lastError());
  EXPECT_EQ(0, fn<FontFn>("TEXTWINDOW_SETFONT")(nullptr, 12));
  EXPECT_EQ(kBadPointer, lastError());

  // An owner that is gone: the system's message.
  HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  // The handle of a destroyed window is refused with the system's invalid-handle message.
  EXPECT_EQ(0, fn<CreateFn>("TEXTWINDOW_CREATE")(asInt(gone), 0, 0, "x"));
  EXPECT_EQ(systemMessage(ERROR_INVALID_WINDOW_HANDLE), lastError());
}

TEST_F(TextWindowTest, SavesAScreenshot) {
  fn<FontFn>("TEXTWINDOW_SETFONT")("", 18);
  // This uses a larger font than kFontSize, with a bold run and a second line in Japanese.
  ASSERT_EQ(1, create("\\B\\\\frac\\E{分子}{分母}\\n分数を組む", 80, 90));
  RECT r{};
  GetWindowRect(window(), &r);
  // The shot keeps a 10-pixel margin around the window rectangle and is written to the
  // TEXTWINDOW_SHOT path.
  EXPECT_TRUE(saveScreenPng(TEXTWINDOW_SHOT, r.left - 10, r.top - 10, r.right - r.left + 20, r.bottom - r.top + 20));
}

// ---------------------------------------------------------------- the text model

TEST(TextWindowText, EscapesOfCreate) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"a\\nb", "a\nnb"},
      {"a\nb", "a\nnb"},
      {"\\Bbold\\E", "\nBbold\nE"},
      {"c:\\\\dir", "c:\\dir"},
      {"\\x\\y", "xy"},
      {"\\表示", "表示"},
      // 表 ends with 0x5C: no escape starts inside it.
      {"表n", "表n"},
      {"ソ\\n", "ソ\nn"},
      {"end\\", "end"},
      {"a\\\\\nb", "a\\\nnb"},
      {"", ""},
  };
  // Each escape becomes a newline followed by its command letter, so "a\nb" written with a
  // backslash gives "a", a newline and then "nb". A real newline counts as \n, and a doubled
  // backslash gives one backslash. An unknown escape keeps only its letter, and a trailing
  // backslash is dropped.
  for (const Case& c : cases) EXPECT_EQ(c.out, zentrel::escapeTextWindowText(c.in)) << c.in;
}

TEST(TextWindowText, RunsFollowTheCommands) {
  const std::string text = "ab\nBcd\nEe\nnf\nzg\n";
  const zentrel::TextRuns cut = zentrel::cutTextRuns(text);
  ASSERT_EQ(5u, cut.runs.size());
  auto piece = [&](const zentrel::TextRun& r) { return text.substr(r.offset, r.length); };
  EXPECT_EQ("ab", piece(cut.runs[0]));
  EXPECT_EQ("cd", piece(cut.runs[1]));
  EXPECT_TRUE(cut.runs[1].bold);
  EXPECT_EQ("e", piece(cut.runs[2]));
  EXPECT_FALSE(cut.runs[2].bold);
  EXPECT_EQ("f", piece(cut.runs[3]));
  EXPECT_EQ(1, cut.runs[3].line);
  EXPECT_EQ("zg", piece(cut.runs[4]));  // no command: the letter is shown
  EXPECT_EQ(1, cut.runs[4].line);
  // Only the "\nn" command counts as a new line.
  EXPECT_EQ(1, cut.newLines);
}

}  // namespace
