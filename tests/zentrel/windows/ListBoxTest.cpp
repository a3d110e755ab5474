// The completion list of zentrel.dll, driven through its exports the way an editor macro drives
// it, with an editor-like owner window of the test and the windows checked through Win32.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/MessagePump.h"
#include "support/TestPaths.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"
#include "tests/zentrel/windows/OwnerWindow.h"
#include "tests/zentrel/windows/Screenshot.h"

using namespace orivel::test;

namespace {

using IntFn = int();
using Int1Fn = int(int);
using Int2Fn = int(int, int);
using TextFn = const char*();
using TextIntFn = const char*(int);
using TextTextFn = const char*(const char*);
using IntTextFn = int(const char*);
using SetFn = int(const char*, int);
using CreateFn = int(int, int, int, const char*, const char*);

// The message GETLASTERROR returns after a null string pointer, compared in
// FixedCommentAndNullTexts.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

// A failed call leaves the rectangle zeroed.
RECT windowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// The editor stand-in: a top-level window with an edit-like child that owns the caret.
class Editor {
 public:
  // The class is registered again for each Editor; once it exists RegisterClassA fails and the
  // window is made from the class already registered.
  Editor() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrivelTestEditor";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    RegisterClassA(&wc);
    frame = CreateWindowExA(0, "OrivelTestEditor", "editor", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    // The multiline edit child gets the focus and so holds the caret, as an editor's text window
    // does.
    child = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 620, 440, frame, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);
    SetForegroundWindow(frame);
    SetActiveWindow(frame);
    SetFocus(child);
    pump();
  }
  // Destroying the frame takes the child with it; a frame set to nullptr, as in
  // OwnerDestructionTakesTheListAlong, makes the call fail and do nothing.
  ~Editor() { DestroyWindow(frame); }
  HWND frame = nullptr;
  HWND child = nullptr;
};

class ListBoxTest : public ::testing::Test {
 protected:
  // One library and one editor serve the whole suite, so every setting a test changes has to be
  // reset in SetUp.
  static void SetUpTestSuite() {
    dll = new Dll(zentrelPath());
    editor = new Editor();
  }
  static void TearDownTestSuite() {
    delete editor;
    editor = nullptr;
    delete dll;
    dll = nullptr;
  }

  // The list is destroyed first, then each option goes back to 0, display is off and the size is 6
  // rows by 200, and the editor gets activation and focus back, so each test starts the same way.
  void SetUp() override {
    fn<IntFn>("LISTBOX_DESTROY")();
    for (const char* option : {"Show_only_match", "CaseSense", "Sort", "Uniq", "Width", "comment_fix"}) {
      set(option, 0);
    }
    setShow(0);
    setSize(6, 200);
    SetActiveWindow(editor->frame);
    SetFocus(editor->child);
  }
  void TearDown() override {
    fn<IntFn>("LISTBOX_DESTROY")();
    pump();
  }

  // Goes through the static dll, so it uses whatever library UnloadDestroysTheWindows loaded
  // again.
  template <class F>
  static F* fn(const char* name) {
    return dll->fn<F>(name);
  }

  // The pump lets the new windows handle their pending messages before the test looks at them.
  int create(const char* list, const char* comment = nullptr, int x = 100, int y = 120) {
    const int r = fn<CreateFn>("LISTBOX_CREATE")(asInt(editor->frame), x, y, list, comment);
    pump();
    return r;
  }
  int set(const char* option, int value) { return fn<SetFn>("LISTBOX_SET")(option, value); }
  int count() { return fn<IntFn>("LISTBOX_GETCOUNT")(); }
  std::string text(int n) { return fn<TextIntFn>("LISTBOX_GETTEXT")(n); }
  std::string selText() { return fn<TextFn>("LISTBOX_GETSELTEXT")(); }
  int sel() { return fn<IntFn>("LISTBOX_GETSEL")(); }
  int setSel(int n, int s) { return fn<Int2Fn>("LISTBOX_SETSEL")(n, s); }
  int up(int i, int s) { return fn<Int2Fn>("LISTBOX_UP")(i, s); }
  int select(const char* t) { return fn<IntTextFn>("LISTBOX_SELECTFROMTEXT")(t); }
  std::string common(const char* t) { return fn<TextTextFn>("LISTBOX_GETCOMMONSTR")(t); }
  int setShow(int s) { return fn<Int1Fn>("LISTBOX_SETSHOW")(s); }
  int setSize(int v, int h) { return fn<Int2Fn>("LISTBOX_SETSIZE")(v, h); }
  int redraw() {
    const int r = fn<IntFn>("LISTBOX_REDRAW")();
    pump();
    return r;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> all;
    for (int i = 0, n = count(); i < n; ++i) all.push_back(text(i));
    return all;
  }
  // Both windows are found by class name among the top-level windows, which the popups are.
  static HWND listWindow() { return FindWindowA("PelbrinListBox", nullptr); }
  static HWND commentWindow() { return FindWindowA("PelbrinListBoxComment", nullptr); }
  // The vertical scroll position is the index of the first visible row.
  static int scrollTop() {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(listWindow(), SB_VERT, &si);
    return si.nPos;
  }

  static Dll* dll;
  static Editor* editor;
};

Dll* ListBoxTest::dll = nullptr;
Editor* ListBoxTest::editor = nullptr;

using Strings = std::vector<std::string>;

// An empty item inside the list is kept, while a leading or trailing comma adds no item, and an
// empty list gives no rows.
TEST_F(ListBoxTest, CommaListsLoadAsTheMacroWrotesThem) {
  struct Case {
    const char* list;
    Strings rows;
  } cases[] = {
      {"a,b,,c", {"a", "b", "", "c"}},
      {",a,b,", {"a", "b"}},
      {"single", {"single"}},
      {"", {}},
      {"表示,ソース", {"表示", "ソース"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(1, create(c.list)) << c.list;
    EXPECT_EQ(c.rows, rows()) << c.list;
    fn<IntFn>("LISTBOX_DESTROY")();
  }
}

TEST_F(ListBoxTest, WindowsHaveTheirClassesStylesAndOwner) {
  ASSERT_EQ(1, create("a,b,c,d,e,f,g,h,i,j", ",first comment,second"));
  const HWND list = listWindow();
  const HWND comment = commentWindow();
  ASSERT_TRUE(list);
  ASSERT_TRUE(comment);
  // Popups get WS_CLIPSIBLINGS from the system; WS_VSCROLL stays while the rows do not fit.
  const DWORD added = WS_VISIBLE | WS_CLIPSIBLINGS;
  // Only the high word is compared, with the bits the system adds masked out; the two expected
  // values differ only in the scroll-bar bit.
  EXPECT_EQ(0x80A00000u, static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE)) & 0xFFFF0000u & ~added);
  EXPECT_EQ(0x80800000u, static_cast<DWORD>(GetWindowLongA(comment, GWL_STYLE)) & 0xFFFF0000u & ~added);
  EXPECT_EQ(editor->frame, GetWindow(list, GW_OWNER));
  EXPECT_EQ(editor->frame, GetWindow(comment, GW_OWNER));
  EXPECT_EQ(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM)),
            reinterpret_cast<HCURSOR>(GetClassLongPtrA(list, GCLP_HCURSOR)));
  // The list window carries this property once created.
  EXPECT_NE(nullptr, GetPropA(list, "KESTRIN_WINDOW_PROP"));
  // The show flag is off: creation shows nothing.
  EXPECT_FALSE(IsWindowVisible(list));
  // Counts as created even while hidden.
  EXPECT_EQ(1, fn<IntFn>("LISTBOX_ISCREATED")());
}

TEST_F(ListBoxTest, ListAndCommentFilesInAnyEncoding) {
  TempDir dir;
  // UTF-8 with BOM; the empty line is skipped but consumes its comment line.
  const std::string list = dir.write("list.txt", "\xEF\xBB\xBF\\section\n\n\\\xE8\xA1\xA8\xE7\xA4\xBA\n\\end\n");
  // Shift_JIS comment file (the literals of this file are code page 932).
  const std::string comments = dir.write("comment.txt", "節\\nの見出し\nskipped\n表\\\\示\n");
  ASSERT_EQ(1, create(list.c_str(), comments.c_str()));
  // The UTF-8 item comes back in the same code page as this file's literals.
  EXPECT_EQ((Strings{"\\section", "\\表示", "\\end"}), rows());
  EXPECT_TRUE(commentWindow());

  // A missing comment file: no comment window.
  fn<IntFn>("LISTBOX_DESTROY")();
  // A comment file that does not exist still creates the list and returns 1.
  ASSERT_EQ(1, create(list.c_str(), dir.file("none.txt").c_str()));
  EXPECT_EQ(3, count());
  EXPECT_FALSE(commentWindow());
}

TEST_F(ListBoxTest, SortAndUniqThroughTheLocaleComparison) {
  set("Uniq", 1);
  ASSERT_EQ(1, create("b,a,b"));
  // With Uniq on, the duplicate "b" goes and the rest are sorted.
  EXPECT_EQ((Strings{"a", "b"}), rows());
  fn<IntFn>("LISTBOX_DESTROY")();
  // Uniq switched Sort on for good.
  set("Uniq", 0);
  ASSERT_EQ(1, create("c,A,b"));
  // Sorted while Uniq is off again, and with case ignored, because CaseSense is 0.
  EXPECT_EQ((Strings{"A", "b", "c"}), rows());
  fn<IntFn>("LISTBOX_DESTROY")();
  // Texts that differ only in case compare equal, yet Uniq still removes every byte-equal copy.
  set("Uniq", 1);
  ASSERT_EQ(1, create("b,B,b,B,b"));
  Strings got = rows();
  // Five items shrink to two: "b" and "B" compare equal without CaseSense, yet only byte-equal
  // copies are removed.
  ASSERT_EQ(2u, got.size());
  EXPECT_NE(got[0], got[1]);
}

TEST_F(ListBoxTest, GeometryFollowsSizeFontAndPosition) {
  setShow(1);
  setSize(6, 150);
  ASSERT_EQ(1, fn<int(const char*, int)>("LISTBOX_SETFONT")("Courier New", 12));
  ASSERT_EQ(1, create("a,b,c,d,e,f,g,h", nullptr, 200, 150));
  const int height = fn<IntFn>("LISTBOX_GETWINDOWHEIGHT")();
  // The height is (font height + 2) per row plus 2, so 6 rows in a height of 110 would give (110 -
  // 2) / 6 - 2 = 16; the next line checks that the formula is exact.
  const int fontHeight = (height - 2) / 6 - 2;
  EXPECT_EQ(height, (fontHeight + 2) * 6 + 2);
  EXPECT_GT(fontHeight, 0);
  // A comment line is one pixel taller than the font.
  EXPECT_EQ(fontHeight + 3, fn<IntFn>("LISTBOX_GETCOMMENTWINDOWHEIGHT")());
  HWND list = listWindow();
  ASSERT_TRUE(IsWindowVisible(list));
  RECT r = windowRect(list);
  EXPECT_EQ(200, r.left);
  EXPECT_EQ(150, r.top);
  EXPECT_EQ(150, r.right - r.left);
  EXPECT_EQ(height, r.bottom - r.top);

  // SETPOS moves and leaves no size until the next refresh.
  EXPECT_EQ(1, fn<Int2Fn>("LISTBOX_SETPOS")(300, 220));
  pump();
  r = windowRect(list);
  EXPECT_EQ(300, r.left);
  EXPECT_EQ(220, r.top);
  // After SETPOS the window has moved but has no size until REDRAW.
  EXPECT_EQ(0, r.right - r.left);
  EXPECT_EQ(0, r.bottom - r.top);
  setSize(4, 120);
  EXPECT_EQ(1, redraw());
  r = windowRect(list);
  EXPECT_EQ(300, r.left);
  EXPECT_EQ(220, r.top);
  EXPECT_EQ(120, r.right - r.left);
  // The redraw uses the new size of 4 rows by 120 and keeps the position from SETPOS.
  EXPECT_EQ((fontHeight + 2) * 4 + 2, r.bottom - r.top);
  EXPECT_EQ((fontHeight + 2) * 4 + 2, fn<IntFn>("LISTBOX_GETWINDOWHEIGHT")());

  // SETSHOW(0) hides at the next refresh.
  setShow(0);
  EXPECT_EQ(1, redraw());
  EXPECT_FALSE(IsWindowVisible(list));
}

TEST_F(ListBoxTest, SelectionAndScrollingAsTheMacroDrivesThem) {
  std::string list;
  // Twenty items, "wa" through "wt".
  for (int i = 0; i < 20; ++i) list += (i ? "," : "") + std::string("w") + static_cast<char>('a' + i);
  setShow(1);
  ASSERT_EQ(1, create(list.c_str()));
  EXPECT_EQ(-1, sel());
  EXPECT_EQ("", selText());
  // Framed only, then highlighted without moving.
  EXPECT_EQ(1, setSel(0, 0));
  EXPECT_EQ(-1, sel());
  // A positive step moves up and a negative one moves down; a step of 0 highlights the current
  // row.
  EXPECT_EQ(1, up(0, 1));
  EXPECT_EQ(0, sel());
  EXPECT_EQ("wa", selText());
  // Clamped at the top: nothing changes.
  EXPECT_EQ(0, up(1, 1));
  // Ten rows down: the list scrolls the least amount that shows the row.
  EXPECT_EQ(1, up(-10, 1));
  EXPECT_EQ(10, sel());
  // Row 10 with 6 visible rows scrolls so that row 10 is the last one showing: top = 10 - 6 + 1 =
  // 5.
  EXPECT_EQ(10 - 6 + 1, scrollTop());
  EXPECT_EQ(1, up(3, 1));
  EXPECT_EQ(7, sel());
  // Row 7 already lies in the visible rows 5 to 10, so the top stays at 5.
  EXPECT_EQ(5, scrollTop());
  EXPECT_EQ(1, up(4, 1));
  EXPECT_EQ(3, scrollTop());
  // Clamped at the bottom.
  EXPECT_EQ(1, up(-100, 1));
  EXPECT_EQ(19, sel());
  // The last row 19 leaves the top at 20 - 6 = 14.
  EXPECT_EQ(14, scrollTop());
  // SETSEL centres the selection; out of range changes nothing.
  EXPECT_EQ(1, setSel(9, 1));
  // Centring row 9 among 6 rows puts the top at 9 - 3 = 6.
  EXPECT_EQ(9 - 3, scrollTop());
  // Index 20 is past the end: the call still returns 1 but the selection stays at 9.
  EXPECT_EQ(1, setSel(20, 1));
  EXPECT_EQ(9, sel());
  EXPECT_EQ(1, setSel(-1, 0));
  EXPECT_EQ(9, sel());
  EXPECT_EQ("wj", selText());
  EXPECT_EQ("", text(20));
  EXPECT_EQ("", text(-1));

  // The wheel and the scroll bar scroll the list (default processing for the wheel).
  SendMessageA(listWindow(), WM_VSCROLL, SB_LINEDOWN, 0);
  // One line down from the top at 6.
  EXPECT_EQ(7, scrollTop());
  SendMessageA(listWindow(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(0, scrollTop());
}

TEST_F(ListBoxTest, SelectFromTextWalksASortedList) {
  ASSERT_EQ(1, create("apple,banana,cherry,date,fig"));
  // No selection: first row not less than the text.
  EXPECT_EQ(0, select("a"));
  EXPECT_EQ(2, select("c"));
  EXPECT_EQ(2, select("cherry"));
  EXPECT_EQ(5, select("zebra"));
  EXPECT_EQ(-1, sel());  // the selection is not changed
  // From a selection: equal returns it, greater walks back.
  setSel(4, 1);
  EXPECT_EQ(4, select("fig"));
  EXPECT_EQ(1, select("b"));
  EXPECT_EQ(0, select("a"));
  EXPECT_EQ(3, select("d"));
  setSel(0, 1);
  // From row 0 a text greater than every row still gives the count, 5.
  EXPECT_EQ(5, select("zz"));
  EXPECT_EQ(0, sel());
}

TEST_F(ListBoxTest, ShowOnlyMatchNarrowsAndCommonPrefix) {
  set("Show_only_match", 1);
  ASSERT_EQ(1, create("\\begin,\\section,\\subsection,\\subsubsection,\\usepackage,,\\Section*"));
  // The matching rows keep their list order and the empty item always stays; the comparison
  // ignores case, so "\Section*" matches too.
  EXPECT_EQ(0, select("\\sec"));
  EXPECT_EQ((Strings{"\\section", "", "\\Section*"}), rows());
  // The common prefix leaves out the empty item and takes its bytes from the rows, so "\section"
  // and "\Section*" share "\section".
  EXPECT_EQ("\\section", common("\\sec"));
  EXPECT_EQ(0, select("\\sub"));
  EXPECT_EQ((Strings{"\\subsection", "\\subsubsection", ""}), rows());
  EXPECT_EQ("\\subs", common("\\sub"));
  // Nothing matches: the empty item alone stays.
  EXPECT_EQ(1, select("\\zzz"));
  EXPECT_EQ((Strings{""}), rows());
  fn<IntFn>("LISTBOX_DESTROY")();
  ASSERT_EQ(1, create("\\begin,\\section,\\end"));
  EXPECT_EQ(0, select("\\e"));
  EXPECT_EQ((Strings{"\\end"}), rows());
  // Nothing matches and no item is empty: every item comes back.
  EXPECT_EQ(3, select("\\zzz"));
  EXPECT_EQ(3, count());
  // The common prefix of the matching rows, cut byte by byte.
  fn<IntFn>("LISTBOX_DESTROY")();
  set("Show_only_match", 0);
  ASSERT_EQ(1, create("abcd,abce,xyz"));
  EXPECT_EQ("abc", common("a"));
  EXPECT_EQ("", common("q"));
  // The prefix is taken from the item's bytes, so "XY" gives "xyz" while case is ignored, and
  // nothing once CaseSense is on.
  EXPECT_EQ("xyz", common("XY"));
  set("CaseSense", 1);
  EXPECT_EQ("", common("XY"));
}

TEST_F(ListBoxTest, WidthOptionDecidesFullWidthMatches) {
  set("Show_only_match", 1);
  ASSERT_EQ(1, create("ａｂｃ,abx,zz"));
  // With Width at 0, full-width letters match their half-width forms, and the common prefix
  // returns the item's full-width bytes.
  EXPECT_EQ(0, select("ab"));
  EXPECT_EQ((Strings{"ａｂｃ", "abx"}), rows());
  EXPECT_EQ("ａｂ", common("ab"));
  set("Width", 1);
  // Each SELECTFROMTEXT filters the full list again, so with Width at 1 the full-width item drops
  // out.
  select("ab");
  EXPECT_EQ((Strings{"abx"}), rows());
}

TEST_F(ListBoxTest, DestroyTakesTheCommentWindowAndKeepsTheItems) {
  ASSERT_EQ(1, create("one,two", "c1,c2"));
  ASSERT_TRUE(listWindow());
  ASSERT_TRUE(commentWindow());
  EXPECT_EQ(1, fn<IntFn>("LISTBOX_DESTROY")());
  EXPECT_FALSE(listWindow());
  EXPECT_FALSE(commentWindow());
  EXPECT_EQ(0, fn<IntFn>("LISTBOX_ISCREATED")());
  // With the windows gone, REDRAW returns 0, but the items can still be read.
  EXPECT_EQ(0, redraw());
  EXPECT_EQ("two", text(1));
  // A new list after the destruction gets new windows.
  EXPECT_EQ(1, create("three", "c3"));
  EXPECT_TRUE(listWindow());
  EXPECT_TRUE(commentWindow());
}

TEST_F(ListBoxTest, SecondCreateReloadsIntoTheSameWindow) {
  ASSERT_EQ(1, create("one,two"));
  const HWND first = listWindow();
  // A second create returns 0, keeps the window, replaces the items and clears the selection.
  EXPECT_EQ(0, create("three,four,five"));
  EXPECT_EQ(first, listWindow());
  EXPECT_EQ((Strings{"three", "four", "five"}), rows());
  EXPECT_EQ(-1, sel());
}

TEST_F(ListBoxTest, TheEditorKeepsActivation) {
  const HWND foreground = GetForegroundWindow();
  EXPECT_EQ(editor->frame, GetActiveWindow());
  setShow(1);
  ASSERT_EQ(1, create("one,two,three", "first,second,third"));
  EXPECT_TRUE(IsWindowVisible(listWindow()));
  EXPECT_EQ(editor->frame, GetActiveWindow());
  // Showing the list takes neither activation nor the foreground from the editor.
  EXPECT_EQ(foreground, GetForegroundWindow());
  setSel(1, 1);
  pump();
  // A highlighted row with a comment shows the comment window.
  EXPECT_TRUE(IsWindowVisible(commentWindow()));
  EXPECT_EQ(editor->frame, GetActiveWindow());
  EXPECT_EQ(1, up(1, 1));
  pump();
  EXPECT_EQ(editor->frame, GetActiveWindow());
  EXPECT_EQ(foreground, GetForegroundWindow());
  // A click goes to default processing and the list does not keep the activation either.
  setSel(1, 0);
  pump();
  EXPECT_FALSE(IsWindowVisible(commentWindow()));  // framed only: no comment
  EXPECT_EQ(editor->frame, GetActiveWindow());
}

TEST_F(ListBoxTest, CommentWindowShowsLinesAndBoldUnderTheList) {
  setShow(1);
  setSize(5, 180);
  fn<int(const char*, int)>("LISTBOX_SETFONT")("Courier New", 14);
  // Item 1, "\subsection", gets the comment with bold markers and one "\n", so it shows as two
  // lines.
  ASSERT_EQ(1, create("\\section,\\subsection,\\paragraph", "節の見出し\\nsecond line,"
                                                              "plain \\Bbold part\\E normal\\nline two,x", 60, 80));
  setSel(1, 1);
  pump();
  const HWND list = listWindow();
  const HWND comment = commentWindow();
  ASSERT_TRUE(IsWindowVisible(comment));
  // The comment window lines up with the list's left edge, one pixel below its bottom, and is as
  // tall as one comment line height per line.
  const RECT l = windowRect(list), c = windowRect(comment);
  const int lineHeight = fn<IntFn>("LISTBOX_GETCOMMENTWINDOWHEIGHT")();
  EXPECT_EQ(l.left, c.left);
  EXPECT_EQ(l.bottom + 1, c.top);
  EXPECT_EQ(lineHeight * 2, c.bottom - c.top);  // two lines
  EXPECT_GT(c.right - c.left, 8);
  // Repaints after bold segments keep the width.
  for (int i = 0; i < 3; ++i) redraw();
  const RECT again = windowRect(comment);
  EXPECT_EQ(c.right - c.left, again.right - again.left);
  Sleep(200);
  pump();
  // Saves the screen area that holds both windows to LISTBOX_SHOT after a pause so that painting
  // is done.
  EXPECT_TRUE(saveScreenPng(LISTBOX_SHOT, 0, 0, 420, 260)) << LISTBOX_SHOT;
}

TEST_F(ListBoxTest, FixedCommentAndNullTexts) {
  set("comment_fix", 1);
  setShow(1);
  ASSERT_EQ(1, create("one,two", "always\\nhere"));
  EXPECT_TRUE(commentWindow());
  setSel(0, 0);
  pump();
  EXPECT_TRUE(IsWindowVisible(commentWindow()));  // shown for every item, even framed only

  TraceCapture capture;
  // A null list gives 0 and sets the error message; the other null inputs return -1, an empty
  // string or 0, while an unknown option name still returns 1.
  EXPECT_EQ(0, fn<CreateFn>("LISTBOX_CREATE")(0, 0, 0, nullptr, nullptr));
  EXPECT_STREQ(kBadPointer, fn<TextFn>("GETLASTERROR")());
  EXPECT_EQ(-1, select(nullptr));
  EXPECT_EQ("", common(nullptr));
  EXPECT_EQ(0, set(nullptr, 1));
  EXPECT_EQ(0, fn<int(const char*, int)>("LISTBOX_SETFONT")(nullptr, 1));
  EXPECT_EQ(1, set("no_such_option", 1));
  const auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  // Each export writes a trace line, with null strings printed as (null); the spacing in the
  // expected formats is exact.
  EXPECT_EQ("zentrel.dll:LISTBOX_CREATE: hwnd = 0, x = 0, y = 0, listfile = `(null)', comment = `(null)'", lines[0]);
  fn<IntFn>("LISTBOX_GETSEL")();
  fn<int(const char*, int)>("LISTBOX_SETFONT")("MS Gothic", 10);
  fn<Int2Fn>("LISTBOX_SETSEL")(1, 0);
  const auto more = capture.lines();
  EXPECT_NE(more.end(), std::find(more.begin(), more.end(), std::string("zentrel.dll:LISTBOX_GETSEL")));
  EXPECT_NE(more.end(),
            std::find(more.begin(), more.end(), std::string("zentrel.dll:LISTBOX_SETFONT: fontname  =`MS Gothic', size = 10")));
  EXPECT_NE(more.end(), std::find(more.begin(), more.end(), std::string("zentrel.dll:LISTBOX_SETSEL: n = 1,sel = 0")));
}

TEST_F(ListBoxTest, OwnerDestructionTakesTheListAlong) {
  Editor other;
  // The list is owned by a second editor, so destroying that editor's frame destroys the owned
  // list and comment popups with it.
  ASSERT_EQ(1, fn<CreateFn>("LISTBOX_CREATE")(asInt(other.frame), 10, 10, "a,b", "x,y"));
  ASSERT_TRUE(listWindow());
  DestroyWindow(other.frame);
  other.frame = nullptr;
  pump();
  EXPECT_EQ(0, fn<IntFn>("LISTBOX_ISCREATED")());
  EXPECT_FALSE(commentWindow());
  // The items outlive the windows.
  EXPECT_EQ("b", text(1));
}

TEST_F(ListBoxTest, HugeSizesStayFreeOfOverflow) {
  // A huge row count must not overflow the height, and a negative width is accepted.
  setSize(0x7FFFFFFF, -5);
  const int height = fn<IntFn>("LISTBOX_GETWINDOWHEIGHT")();
  EXPECT_GT(height, 0);
  setSize(-3, 100);
  // A negative row count counts as none, leaving only the 2 extra pixels.
  EXPECT_EQ(2, fn<IntFn>("LISTBOX_GETWINDOWHEIGHT")());
  ASSERT_EQ(1, create("a,b,c"));
  // The largest and smallest int steps are clamped to the first and last rows, 0 and 2.
  EXPECT_EQ(1, up(0x7FFFFFFF, 1));
  EXPECT_EQ(0, sel());
  EXPECT_EQ(1, up(-0x7FFFFFFF - 1, 1));
  EXPECT_EQ(2, sel());
}

// Runs last: unloading the library destroys its windows and gives up the classes.
TEST_F(ListBoxTest, UnloadDestroysTheWindows) {
  setShow(1);
  ASSERT_EQ(1, create("a,b", "x,y"));
  ASSERT_TRUE(listWindow());
  const HINSTANCE module = dll->module();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  ASSERT_TRUE(GetClassInfoExA(module, "PelbrinListBox", &wc));
  // Unloading destroys the library's windows and removes its classes, which the checks below
  // confirm with the old module handle.
  dll->unload();
  pump();
  EXPECT_FALSE(listWindow());
  EXPECT_FALSE(commentWindow());
  // The classes went with the library.
  EXPECT_FALSE(GetClassInfoExA(module, "PelbrinListBox", &wc));
  EXPECT_FALSE(GetClassInfoExA(module, "PelbrinListBoxComment", &wc));
  EXPECT_EQ(editor->frame, GetActiveWindow());
  delete dll;
  // A fresh library is loaded so that TearDown and TearDownTestSuite still have exports to call.
  dll = new Dll(zentrelPath());
}

}  // namespace
