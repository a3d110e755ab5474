// The window queries of zentrel.dll through its exports, over real windows: the test's own (a
// frame with nested children, a dialog from a template) and the editor stand-in's.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rulib/text/Mbcs.h"
#include "support/TestPaths.h"
#include "support/TraceCapture.h"
#include "tests/zentrel/windows/DeskExports.h"
#include "tests/zentrel/windows/WindowQueryTest.h"

using namespace desk;

namespace {

// What lastError() is expected to hold after a search is handed a null pattern pointer.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

// Returns the number of windows found, or -1 when the search cannot run; the tests pass a null
// parent to search the top-level windows, and each call replaces the list that foundWindow reads.
int enumWindows(const char* pattern, HWND parent) {
  return fn<int(const char*, int)>("WINDOW_ENUMWINDOW")(pattern, asInt(parent));
}
// Entry i of the list left by the most recent search; the tests expect null for an index equal to
// the count and for -1.
HWND foundWindow(int i) { return asWindow(fn<int(int)>("WINDOW_GETENUMWINDOWS")(i)); }
// The first count entries in search order; a count of 0 or -1 gives an empty vector, since the
// loop never runs.
std::vector<HWND> foundWindows(int count) {
  std::vector<HWND> all;
  for (int i = 0; i < count; ++i) all.push_back(foundWindow(i));
  return all;
}
// The returned pointer is copied into a std::string at once, so each test holds its own text.
std::string windowText(HWND h) { return fn<const char*(int)>("WINDOW_GETWINDOWTEXT")(asInt(h)); }
std::string classChain(HWND h) { return fn<const char*(int)>("WINDOW_GETCLASSNAME")(asInt(h)); }
// Runs the named export on h and a class pattern; the cases show that a null pattern aims the
// query at h itself, while a pattern aims it at a window found below h.
int byClass(const char* name, HWND h, const char* wclass) { return fn<int(int, const char*)>(name)(asInt(h), wclass); }
// Like byClass, plus a point given in the target window's client coordinates.
int toScreen(const char* name, HWND h, const char* wclass, int x, int y) {
  return fn<int(int, const char*, int, int)>(name)(asInt(h), wclass, x, y);
}
int onHandle(const char* name, HWND h) { return fn<int(int)>(name)(asInt(h)); }

// A window of an ANSI program that answers WM_GETTEXT by bytes, as lstrcpynA cuts: a double-byte
// character at the end of the buffer loses its second byte.
std::string g_bytewiseText;

// Stores at most wParam - 1 bytes plus a terminator, and returns the length actually stored, so
// the count matches the bytes the caller gets.
LRESULT CALLBACK bytewiseTextProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETTEXT) {
    // A zero-sized buffer gets nothing, not even a terminator.
    if (wParam == 0) return 0;
    lstrcpynA(reinterpret_cast<char*>(lParam), g_bytewiseText.c_str(), static_cast<int>(wParam));
    return static_cast<LRESULT>(std::strlen(reinterpret_cast<char*>(lParam)));
  }
  // The full byte length, uncut, whatever buffer a later WM_GETTEXT brings.
  if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(g_bytewiseText.size());
  return DefWindowProcA(h, message, wParam, lParam);
}

// Returning FALSE for every message leaves all handling to the dialog manager's defaults.
INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Converts a client point of h to screen coordinates, the form the exports return; negative
// offsets such as (3, -4) convert like any other.
POINT screenOf(HWND h, int x, int y) {
  POINT p{x, y};
  ClientToScreen(h, &p);
  return p;
}

// frame (OrivelQueryFrame)
//   edit (Edit), button (Button), pane (Orivel表示ソースPane)
//                                   paneEdit (Edit)
class WindowQuery : public ::testing::Test {
 public:
  // Runs once for the whole suite, before any test's export call.
  static void SetUpTestSuite() { ASSERT_TRUE(useComponent()); }
  // Positions are in each parent's client area; paneEdit sits at (11, 13) inside pane, two levels
  // below frame, so a search from frame must reach grandchildren.
  void SetUp() override {
    frame = makeWindow("OrivelQueryFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 400, 300);
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, frame, nullptr, nullptr, nullptr);
    button = CreateWindowExA(0, "BUTTON", "ok", WS_CHILD | WS_VISIBLE, 5, 30, 60, 20, frame, nullptr, nullptr, nullptr);
    pane = makeWindow("Orivel表示ソースPane", "", WS_CHILD | WS_VISIBLE, 20, 60, 300, 180, frame);
    paneEdit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 11, 13, 120, 20, pane, nullptr, nullptr, nullptr);
    ASSERT_TRUE(frame && edit && button && pane && paneEdit);
    pump();
  }
  // Destroying frame also destroys every child window, so one call clears the tree built in SetUp.
  void TearDown() override { DestroyWindow(frame); }

  // Plain members, so the case tables below can name them as pointers to members and read them
  // from the running fixture.
  HWND frame = nullptr, edit = nullptr, button = nullptr, pane = nullptr, paneEdit = nullptr;
};

TEST_F(WindowQuery, ClassSearchCollectsDescendantsWhoseClassHoldsAMatch) {
  struct Case {
    const char* pattern;
    // A pointer to member lets the const table name windows that exist only once SetUp has run.
    HWND WindowQuery::*parent;
    std::vector<HWND WindowQuery::*> expected;
  };
  const Case cases[] = {
      {"^Edit$", &WindowQuery::frame, {&WindowQuery::edit, &WindowQuery::paneEdit}},
      {"dit", &WindowQuery::frame, {&WindowQuery::edit, &WindowQuery::paneEdit}},  // anywhere in the name
      {"edit", &WindowQuery::frame, {}},  // case counts
      {"ソース", &WindowQuery::frame, {&WindowQuery::pane}},  // 0x5C second bytes
      {"^Orivel", &WindowQuery::frame, {&WindowQuery::pane}},  // the parent itself is not a descendant
      {".", &WindowQuery::pane, {&WindowQuery::paneEdit}},
      {"Button|Pane", &WindowQuery::frame, {&WindowQuery::button, &WindowQuery::pane}},
  };
  for (const Case& c : cases) {
    std::vector<HWND> expected;
    // Resolves the member pointers against this fixture's windows.
    for (auto member : c.expected) expected.push_back(this->*member);
    const int n = enumWindows(c.pattern, this->*c.parent);
    EXPECT_EQ(static_cast<int>(expected.size()), n) << c.pattern;
    // Order matters as well as count: the expected lists follow the order the search returns.
    EXPECT_EQ(expected, foundWindows(n)) << c.pattern;
    // The list ends at the count; an index past it, or a negative one, gives null.
    EXPECT_EQ(nullptr, foundWindow(n));
    EXPECT_EQ(nullptr, foundWindow(-1));
  }
}

TEST_F(WindowQuery, ClassSearchOfTopLevelWindows) {
  // A null parent searches the top-level windows, where only frame has this class.
  const int n = enumWindows("^OrivelQueryFrame$", nullptr);
  ASSERT_EQ(1, n);
  EXPECT_EQ(frame, foundWindow(0));
  // Children are not top-level windows.
  const std::vector<HWND> edits = foundWindows(enumWindows("^Edit$", nullptr));
  // edit is a child of frame, so a top-level search for its class must not return it.
  EXPECT_EQ(edits.end(), std::find(edits.begin(), edits.end(), edit));
}

TEST_F(WindowQuery, ClassSearchFailures) {
  // Leaves a known list (pane), so the next lines can see that a failed search keeps it.
  ASSERT_EQ(1, enumWindows("Pane", frame));
  // A pattern that does not compile: -1, no message, the list of the last search stays.
  EXPECT_EQ(-1, enumWindows("(", frame));
  EXPECT_EQ("", lastError());
  EXPECT_EQ(pane, foundWindow(0));
  // A null pattern fails too, but unlike a pattern that does not compile, it sets the message.
  EXPECT_EQ(-1, enumWindows(nullptr, frame));
  EXPECT_EQ(kBadPointer, lastError());
  // A window without children has nothing to find; a window that is gone cannot be searched.
  EXPECT_EQ(0, enumWindows(".", button));
  // A handle created and destroyed at once stands for a window that is gone.
  HWND gone = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  EXPECT_EQ(-1, enumWindows(".", gone));
}

TEST_F(WindowQuery, CaretFontAndPointsOfTheTargetWindow) {
  // The caret is put in paneEdit at client (7, 9); the case that targets pane expects (7, 9)
  // converted through pane, and the one reaching paneEdit expects it through paneEdit, so the
  // position is converted through whichever window the query targets.
  ASSERT_TRUE(CreateCaret(paneEdit, nullptr, 2, 14));
  ASSERT_TRUE(SetCaretPos(7, 9));
  const POINT caret = screenOf(paneEdit, 7, 9);
  const POINT point = screenOf(pane, 3, -4);
  // Metrics of pane's DC with its default font give the width and height the font queries must
  // return.
  TEXTMETRICA tm{};
  HDC dc = GetDC(pane);
  GetTextMetricsA(dc, &tm);
  ReleaseDC(pane, dc);
  struct Case {
    const char* exportName;
    HWND WindowQuery::*window;
    const char* wclass;
    int expected;
  };
  const Case cases[] = {
      {"WINDOW_GETCARETPOSX", &WindowQuery::frame, "Pane", static_cast<int>(screenOf(pane, 7, 9).x)},
      {"WINDOW_GETCARETPOSX", &WindowQuery::pane, "^Edit$", static_cast<int>(caret.x)},
      {"WINDOW_GETCARETPOSY", &WindowQuery::paneEdit, nullptr, static_cast<int>(caret.y)},
      {"WINDOW_GETCARETPOSY", &WindowQuery::frame, "NoSuchClass", -1},
      {"WINDOW_GETFONTWIDTH", &WindowQuery::frame, "ソース", static_cast<int>(tm.tmAveCharWidth)},
      {"WINDOW_GETFONTHEIGHT", &WindowQuery::pane, nullptr, static_cast<int>(tm.tmHeight)},
      {"WINDOW_GETFONTHEIGHT", &WindowQuery::button, ".", -1},
  };
  for (const Case& c : cases) {
    // A null pattern is printed as the word null, since streaming a null char pointer is not
    // allowed.
    EXPECT_EQ(c.expected, byClass(c.exportName, this->*c.window, c.wclass)) << c.exportName << " " << (c.wclass ? c.wclass : "null");
  }
  // frame with the pattern Pane aims at pane, so both exports convert (3, -4) from pane's client
  // area.
  EXPECT_EQ(point.x, toScreen("WINDOW_CLIENTTOSCREENX", frame, "Pane", 3, -4));
  EXPECT_EQ(point.y, toScreen("WINDOW_CLIENTTOSCREENY", pane, nullptr, 3, -4));
  EXPECT_EQ(-1, toScreen("WINDOW_CLIENTTOSCREENY", frame, "(", 3, -4));
  // A search by class that finds nothing leaves the list empty.
  EXPECT_EQ(-1, byClass("WINDOW_GETCARETPOSX", frame, "NoSuchClass"));
  // A class search inside these queries replaces the list that foundWindow reads.
  EXPECT_EQ(nullptr, foundWindow(0));
  // A null target, and a window whose DC cannot be had.
  EXPECT_EQ(-1, byClass("WINDOW_GETCARETPOSX", nullptr, nullptr));
  HWND gone = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  EXPECT_EQ(-1, byClass("WINDOW_GETFONTWIDTH", gone, nullptr));
  DestroyCaret();
}

TEST_F(WindowQuery, ClassChainFromTheOutermostWindow) {
  // The lone dialog from the template has no parent, so its chain starts at the dialog class.
  HWND lone = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_QUERY_DIALOG), nullptr,
                                 &quietDialog, 0);
  // The same template owned by frame; its chain reaches frame because GetParent of an owned
  // top-level window returns the owner.
  HWND owned = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_QUERY_DIALOG), frame,
                                  &quietDialog, 0);
  ASSERT_TRUE(lone && owned);
  HWND gone = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  const struct {
    HWND window;
    std::string chain;
  } cases[] = {
      {GetDlgItem(lone, IDC_QUERY_EDIT), "#32770\nEdit"},
      {GetDlgItem(owned, IDC_QUERY_EDIT), "OrivelQueryFrame\n#32770\nEdit"},  // GetParent gives the owner
      {paneEdit, "OrivelQueryFrame\nOrivel表示ソースPane\nEdit"},
      {frame, "OrivelQueryFrame"},
      {nullptr, ""},
      {gone, ""},
  };
  // A chain joins class names with newlines, from the outermost window down to the target; a null
  // or destroyed window gives an empty chain and still no message.
  for (const auto& c : cases) {
    EXPECT_EQ(c.chain, classChain(c.window));
    EXPECT_EQ("", lastError());
  }
  // lone has no owner, so TearDown's DestroyWindow(frame) would not reach it.
  DestroyWindow(lone);
  DestroyWindow(owned);
}

TEST_F(WindowQuery, WindowTextsAreCutBetweenCharacters) {
  // Registers the class whose text handling is bytewiseTextProc; the window created from it is
  // asserted below.
  WNDCLASSA wc{};
  wc.lpfnWndProc = &bytewiseTextProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OrivelBytewiseText";
  RegisterClassA(&wc);
  HWND bytewise = CreateWindowExA(0, "OrivelBytewiseText", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(bytewise);
  // odd starts with one single-byte 'a', which shifts every character boundary by one byte, so the
  // same cut point falls inside a character in one string and between characters in the other.
  std::string even, odd = "a";
  for (int i = 0; i < 3000; ++i) {
    even += "表";
    odd += "表";
  }
  // frame's text goes through SetWindowTextA and the system's own handling; g_bytewiseText is set
  // for both windows but read only by bytewise.
  for (HWND window : {frame, bytewise}) {
    for (const std::string& text : {std::string(), std::string("表示ソース"), std::string(5000, 'x'), even, odd}) {
      g_bytewiseText = text;
      if (window == frame) {
        ASSERT_TRUE(SetWindowTextA(frame, text.c_str()));
      }
      const std::string got = windowText(window);
      // Texts of up to 4094 bytes come back whole.
      if (text.size() < 4095) {
        EXPECT_EQ(text, got);
        continue;
      }
      // 4094 bytes fit beside the terminator; a character that does not fit whole is left out.
      EXPECT_GE(got.size(), 4093u);
      EXPECT_LE(got.size(), 4094u);
      // The result must be an exact prefix, and BoundaryWalker, counting from the start of the
      // text, checks that its end lies between characters.
      EXPECT_EQ(text.substr(0, got.size()), got);
      rulib::mbcs::BoundaryWalker walker(text.data(), text.size());
      EXPECT_TRUE(walker.isBoundary(got.size())) << "cut inside a character after " << got.size() << " bytes";
    }
  }
  DestroyWindow(bytewise);
  // A destroyed window's text reads as empty.
  EXPECT_EQ("", windowText(bytewise));
}

TEST_F(WindowQuery, PlaceStateAndActivation) {
  // Moves frame to (50, 60) at 300 by 200, so right is 50 + 300 = 350 and bottom is 60 + 200 =
  // 260.
  EXPECT_NE(0, fn<int(int, int, int, int, int)>("WINDOW_MOVEWINDOW")(asInt(frame), 50, 60, 300, 200));
  const struct {
    const char* exportName;
    int expected;
  } edges[] = {{"WINDOW_GETWINDOWLEFT", 50}, {"WINDOW_GETWINDOWTOP", 60}, {"WINDOW_GETWINDOWRIGHT", 350},
               {"WINDOW_GETWINDOWBOTTOM", 260}};
  HWND gone = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  for (const auto& e : edges) {
    EXPECT_EQ(e.expected, onHandle(e.exportName, frame)) << e.exportName;
    // Every edge of a window that is gone reads 0.
    EXPECT_EQ(0, onHandle(e.exportName, gone)) << e.exportName;
  }
  // Moving a window that is gone fails with 0.
  EXPECT_EQ(0, fn<int(int, int, int, int, int)>("WINDOW_MOVEWINDOW")(asInt(gone), 0, 0, 1, 1));

  auto show = [&](int how) { return fn<int(int, int)>("WINDOW_SHOWWINDOW")(asInt(frame), how); };
  EXPECT_NE(0, show(SW_MINIMIZE));  // it was visible
  pump();
  EXPECT_NE(0, onHandle("WINDOW_ISICONIC", frame));
  EXPECT_EQ(0, onHandle("WINDOW_ISZOOMED", frame));
  EXPECT_NE(0, onHandle("WINDOW_SETACTIVEWINDOW", frame));  // restores it
  pump();
  EXPECT_EQ(0, onHandle("WINDOW_ISICONIC", frame));
  // Only the zoomed state after pump() is checked, not this call's result.
  show(SW_MAXIMIZE);
  pump();
  EXPECT_NE(0, onHandle("WINDOW_ISZOOMED", frame));
  EXPECT_NE(0, show(SW_HIDE));  // it was visible
  EXPECT_EQ(0, show(SW_SHOW));  // it was hidden
  // Activating a window that is gone fails with 0.
  EXPECT_EQ(0, onHandle("WINDOW_SETACTIVEWINDOW", gone));
  // Activates frame directly, so the export's answer can be compared with GetActiveWindow.
  SetActiveWindow(frame);
  EXPECT_EQ(asInt(GetActiveWindow()), fn<int()>("WINDOW_GETACTIVEWINDOW")());
}

TEST_F(WindowQuery, TraceLinesNameTheArguments) {
  // Only the four calls below are expected among the lines this capture collects.
  orivel::test::TraceCapture capture;
  enumWindows("^Edit$", nullptr);
  byClass("WINDOW_GETCARETPOSX", nullptr, nullptr);
  toScreen("WINDOW_CLIENTTOSCREENY", nullptr, "Edit", 1, -2);
  fn<int()>("WINDOW_GETACTIVEWINDOW")();
  // One line per call: the DLL and export name, then each argument by name; a null wclass appears
  // as (null), a null hwnd as 0, and an export with no arguments has no argument part.
  const std::vector<std::string> expected = {
      "zentrel.dll:WINDOW_ENUMWINDOW: wclassreg = `^Edit$', hwnd = 0",
      "zentrel.dll:WINDOW_GETCARETPOSX: hwnd = 0, wclass = `(null)'",
      "zentrel.dll:WINDOW_CLIENTTOSCREENY: hwnd = 0, wclass = `Edit', x = 1, y = -2",
      "zentrel.dll:WINDOW_GETACTIVEWINDOW",
  };
  EXPECT_EQ(expected, capture.lines());
}

}  // namespace
