// The popup menu of zentrel.dll through its exports: the names a macro gives its items, the tree
// they build over the owner window, and the menu shown by TrackPopupMenu and driven by keys from
// a timer inside its loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/SystemMessage.h"
#include "support/TraceCapture.h"
#include "tests/zentrel/windows/DeskExports.h"

using namespace desk;

namespace {

const char kNoOwner[] = "親ウィンドウが指定されていません．";
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

std::string taken(const std::string& name) { return "id：" + name + " は既に存在しています．"; }
std::string unknown(const std::string& name) { return "id：" + name + " は存在しません．"; }

int setParent(HWND h) { return fn<int(int)>("MENU_SETPARENT")(asInt(h)); }
int add(const char* parent, const char* id, const char* text) {
  return fn<int(const char*, const char*, const char*)>("MENU_ADDMENU")(parent, id, text);
}
int remove(const char* id) { return fn<int(const char*)>("MENU_DELETEMENU")(id); }
int clear() { return fn<int()>("MENU_CLEAR")(); }

// ---- the menu while it is up ----

// A step of the script run inside the menu's loop: a virtual key to press, or kLook.
constexpr WPARAM kLook = 0;  // counts the open menus

struct Tracking {
  std::vector<WPARAM> script;
  std::size_t next = 0;
  int idleTicks = 0;
  std::string shown;  // the root menu as it was built: items joined by '|', submenus in braces
  RECT rootRect{};
  int openMenus = 0;  // at kLook
  int cursorCount = 0;  // the cursor's display count while the menu is up
};

// The thread's cursor display count, unchanged.
int cursorCount() {
  ShowCursor(TRUE);
  return ShowCursor(FALSE);
}
Tracking* g_tracking = nullptr;

BOOL CALLBACK collectMenu(HWND h, LPARAM param) {
  char name[16] = {};
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == GetCurrentProcessId() && GetClassNameA(h, name, sizeof name) && std::string(name) == "#32768" &&
      IsWindowVisible(h)) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(h);
  }
  return TRUE;
}

std::vector<HWND> openMenus() {
  std::vector<HWND> found;
  EnumWindows(&collectMenu, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string describe(HMENU menu) {
  std::string out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += '|';
    char text[256] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) return out + "?";
    if (info.fType & MFT_SEPARATOR) {
      out += '-';
      continue;
    }
    out += text;
    if (info.hSubMenu) out += "{" + describe(info.hSubMenu) + "}";
  }
  return out;
}

void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
  Tracking* t = g_tracking;
  if (!t) return;
  const std::vector<HWND> menus = openMenus();
  if (menus.empty()) return;
  if (t->next == 0 && t->shown.empty()) {
    t->shown = describe(reinterpret_cast<HMENU>(SendMessageA(menus.front(), MN_GETHMENU, 0, 0)));
    GetWindowRect(menus.front(), &t->rootRect);
    t->cursorCount = cursorCount();
  }
  if (t->next < t->script.size()) {
    const WPARAM step = t->script[t->next++];
    if (step == kLook) {
      t->openMenus = static_cast<int>(menus.size());
    } else {
      PostMessageA(menus.front(), WM_KEYDOWN, step, 0);
    }
  } else if (++t->idleTicks > 100) {
    EndMenu();  // the script left the menu open: close it rather than wait for good
  }
}

// MENU_CREATEPOPUPMENU at (x, y) with the script run from a timer inside the menu's loop.
std::string popup(int x, int y, Tracking& t) {
  g_tracking = &t;
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, &onTick);
  const std::string chosen = fn<const char*(int, int)>("MENU_CREATEPOPUPMENU")(x, y);
  KillTimer(nullptr, timer);
  g_tracking = nullptr;
  return chosen;
}

std::string popup(int x, int y, std::vector<WPARAM> script) {
  Tracking t;
  t.script = std::move(script);
  return popup(x, y, t);
}

// ---- tests ----

// One owner window for the suite (a top-level window takes Wine a while to go away).
class Menu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { owner_ = new TopWindow("OrivelMenuOwner"); }
  static void TearDownTestSuite() {
    delete owner_;
    owner_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(1, setParent(owner.handle));
    ASSERT_EQ(1, clear());
  }
  static TopWindow* owner_;
  TopWindow& owner = *owner_;
};
TopWindow* Menu::owner_ = nullptr;

TEST(MenuWithoutOwner, RefusesItemsAndShowsNothing) {
  // Unloading releases the menu with its owner context, never the owner window.
  HWND window = makeWindow("OrivelMenuOwner", "kept", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  ASSERT_EQ(1, setParent(window));
  ASSERT_EQ(1, add("", "a", "A"));
  reload();
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
  EXPECT_EQ(0, add("", "a", "A"));
  EXPECT_EQ(kNoOwner, lastError());
  EXPECT_EQ(0, remove("a"));
  EXPECT_EQ(kNoOwner, lastError());
  EXPECT_EQ(0, clear());
  EXPECT_EQ("", lastError());
  EXPECT_STREQ("", fn<const char*(int, int)>("MENU_CREATEPOPUPMENU")(10, 10));
  EXPECT_EQ("", lastError());
  // Texts are checked before the owner.
  EXPECT_EQ(0, add("", nullptr, "A"));
  EXPECT_EQ(kBadPointer, lastError());
  EXPECT_EQ(0, remove(nullptr));
  EXPECT_EQ(kBadPointer, lastError());
}

TEST_F(Menu, NamesAndTreeFollowTheCallsOfAMacro) {
  struct Step {
    enum Op { Add, Delete } op;
    const char* parent;
    const char* id;
    const char* text;
    int result;
    std::string error;
  };
  const Step steps[] = {
      {Step::Add, "", "", "ignored", 1, ""},  // a separator, as often as asked
      {Step::Add, "", "", "", 1, ""},
      {Step::Add, "", "a", "A", 1, ""},
      {Step::Add, "", "a", "again", 0, taken("a")},
      {Step::Add, "", "A", "upper", 1, ""},  // names are case-sensitive
      {Step::Add, "x", "b", "B", 0, unknown("x")},
      {Step::Add, "", "b", "B", 1, ""},
      {Step::Add, "x", "b", "B", 0, unknown("x")},  // the parent is reported even when the id is taken
      {Step::Add, "b", "b1", "B1", 1, ""},
      {Step::Add, "b", "", "", 1, ""},
      {Step::Add, "b1", "b11", "B11", 1, ""},
      {Step::Add, "b", "b2", "B2", 1, ""},
      {Step::Add, "b", "b2", "B2", 0, taken("b2")},
      {Step::Delete, nullptr, "a", nullptr, 1, ""},
      {Step::Add, "", "a", "A again", 1, ""},
      {Step::Delete, nullptr, "b1", nullptr, 1, ""},  // takes b11 along
      {Step::Add, "", "b11", "x", 0, taken("b11")},   // whose name stays taken
      {Step::Delete, nullptr, "b11", nullptr, 0, ""},  // but is no longer in the tree
      {Step::Add, "b11", "c", "C", 0, unknown("b11")},  // nothing can go under it
      {Step::Add, "b11", "", "", 0, unknown("b11")},
      {Step::Add, "", "c", "表示ソース", 1, ""},  // and c was not recorded by the refusal
      {Step::Delete, nullptr, "nosuch", nullptr, 0, unknown("nosuch")},
  };
  for (const Step& s : steps) {
    const int r = s.op == Step::Add ? add(s.parent, s.id, s.text) : remove(s.id);
    EXPECT_EQ(s.result, r) << (s.op == Step::Add ? "add " : "delete ") << s.id << " under " << (s.parent ? s.parent : "");
    EXPECT_EQ(s.error, lastError()) << s.id;
  }
  Tracking t;
  t.script = {VK_ESCAPE};
  EXPECT_EQ("", popup(150, 150, t));
  EXPECT_EQ("-|-|upper|B{-|B2}|A again|表示ソース", t.shown);

  // "" names the separators: the first one goes, then the empty name is unknown until MENU_CLEAR.
  EXPECT_EQ(1, remove(""));
  EXPECT_EQ(0, remove(""));
  EXPECT_EQ(unknown(""), lastError());
  EXPECT_EQ(1, add("", "", ""));  // separators are still added
  t = Tracking{};
  t.script = {VK_ESCAPE};
  popup(150, 150, t);
  EXPECT_EQ("-|upper|B{-|B2}|A again|表示ソース|-", t.shown);

  EXPECT_EQ(1, clear());
  EXPECT_EQ(0, remove(""));  // known again, but the tree holds no separator
  EXPECT_EQ("", lastError());
  EXPECT_EQ(1, add("", "a", "A"));
}

TEST_F(Menu, DeletingTheFirstSeparatorLooksIntoSubmenusFirst) {
  ASSERT_EQ(1, add("", "p", "P"));
  ASSERT_EQ(1, add("p", "", ""));
  ASSERT_EQ(1, add("", "", ""));
  EXPECT_EQ(1, remove(""));
  Tracking t;
  t.script = {VK_ESCAPE};
  popup(150, 150, t);
  EXPECT_EQ("P{}|-", t.shown);
}

TEST_F(Menu, ANewOwnerStartsAnEmptyTreeAndKeepsTheNames) {
  ASSERT_EQ(1, add("", "a", "A"));
  ASSERT_EQ(1, add("a", "a1", "A1"));
  ASSERT_EQ(1, setParent(owner.handle));
  EXPECT_EQ(0, add("", "a", "A"));
  EXPECT_EQ(taken("a"), lastError());
  EXPECT_EQ(0, add("a", "b", "B"));  // a is recorded, but not in this tree
  EXPECT_EQ(unknown("a"), lastError());
  EXPECT_EQ(1, add("", "b", "B"));
  EXPECT_EQ(1, remove("b"));
  // The empty menu is shown and dismissed.
  EXPECT_EQ("", popup(150, 150, {VK_ESCAPE}));
}

TEST_F(Menu, ItemsAreChosenByKeyboard) {
  ASSERT_EQ(1, add("", "new", "新規"));
  ASSERT_EQ(1, add("", "", ""));
  // Names whose characters end in 0x5C are names like any other.
  ASSERT_EQ(1, add("", "表示", "挿入"));
  ASSERT_EQ(1, add("表示", "figure", "図"));
  ASSERT_EQ(1, add("表示", "table", "表"));
  ASSERT_EQ(1, add("table", "tabular", "tabular"));
  ASSERT_EQ(1, add("table", "ソース", "longtable"));
  ASSERT_EQ(1, add("", "close", "閉じる"));
  const struct {
    std::vector<WPARAM> keys;
    const char* chosen;
  } table[] = {
      {{VK_DOWN, VK_RETURN}, "new"},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, "close"},
      {{VK_UP, VK_RETURN}, "close"},
      {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, "figure"},
      {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, "ソース"},
      // An item with children only opens them; Escape closes one menu at a time.
      {{VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, ""},
  };
  for (const auto& c : table) {
    EXPECT_EQ(c.chosen, popup(150, 150, c.keys)) << c.chosen;
  }
}

TEST_F(Menu, OpensAtTheScreenPointAndADismissalReportsTheStoredCode) {
  ASSERT_EQ(1, add("", "a", "A"));
  RECT r{};
  GetWindowRect(owner.handle, &r);
  const int x = r.left + 37, y = r.top + 45;
  const int cursor = cursorCount();
  Tracking t;
  t.script = {VK_ESCAPE};
  EXPECT_EQ("", popup(x, y, t));
  EXPECT_EQ(x, t.rootRect.left);
  EXPECT_EQ(y, t.rootRect.top);
  // The cursor is shown while the menu is up, and the count is given back.
  EXPECT_EQ(cursor + 1, t.cursorCount);
  EXPECT_EQ(cursor, cursorCount());
  // A dismissal is no failure of the system: the code kept is that of a call that went well.
  EXPECT_EQ(orivel::test::systemMessage(ERROR_SUCCESS), lastError());
  // A chosen item leaves no message.
  EXPECT_EQ("a", popup(x, y, {VK_DOWN, VK_RETURN}));
  EXPECT_EQ("", lastError());
}

TEST_F(Menu, AnOwnerThatIsGoneGivesTheSystemsReason) {
  HWND gone = makeWindow("OrivelMenuOwner", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  DestroyWindow(gone);
  ASSERT_EQ(1, setParent(gone));
  ASSERT_EQ(1, add("", "a", "A"));
  EXPECT_EQ("", popup(150, 150, {VK_DOWN, VK_RETURN}));
  EXPECT_EQ(orivel::test::systemMessage(ERROR_INVALID_WINDOW_HANDLE), lastError());
}

TEST_F(Menu, AThousandItemsLongAndFiftyLevelsDeep) {
  for (int i = 0; i < 1000; ++i) {
    const std::string id = "item" + std::to_string(i);
    ASSERT_EQ(1, add("", id.c_str(), id.c_str()));
  }
  Tracking t;
  t.script = {VK_UP, VK_RETURN};  // Up from nothing selected takes the last item
  EXPECT_EQ("item999", popup(150, 150, t));
  EXPECT_EQ(1000, static_cast<int>(std::count(t.shown.begin(), t.shown.end(), '|')) + 1);

  // The system caps the nesting of menus (Wine at 31 levels). A menu that deep is walked down to
  // its last level; one of 50 levels is either walked the same way or refused at once.
  for (const int depth : {31, 50}) {
    ASSERT_EQ(1, clear());
    std::string parent, deepest;
    for (int level = 0; level < depth; ++level) {
      deepest = "level" + std::to_string(level);
      ASSERT_EQ(1, add(parent.c_str(), deepest.c_str(), deepest.c_str()));
      parent = deepest;
    }
    // Down selects level0, each Right opens the next level with its only item selected.
    t = Tracking{};
    t.script.push_back(VK_DOWN);
    t.script.insert(t.script.end(), depth - 1, VK_RIGHT);
    t.script.push_back(kLook);
    t.script.push_back(VK_RETURN);
    const std::string chosen = popup(150, 150, t);
    if (depth == 31 || !chosen.empty()) {
      EXPECT_EQ(deepest, chosen) << lastError();
      EXPECT_EQ(depth, t.openMenus);
      EXPECT_EQ(depth, static_cast<int>(std::count(t.shown.begin(), t.shown.end(), '{')) + 1);
    } else {
      EXPECT_EQ(0, t.openMenus);  // nothing was shown
    }
  }
}

TEST_F(Menu, TraceLinesNameTheArguments) {
  orivel::test::TraceCapture capture;
  add("", "a", "A");
  remove("a");
  clear();
  setParent(nullptr);
  const std::vector<std::string> expected = {
      "zentrel.dll:MENU_ADDMENU: parent = `', id = `a', str = `A'",
      "zentrel.dll:MENU_DELETEMENU: id = `a'",
      "zentrel.dll:MENU_CLEAR:",
      "zentrel.dll:MENU_SETPARENT: hwnd = 0",
  };
  EXPECT_EQ(expected, capture.lines());
}

}  // namespace
