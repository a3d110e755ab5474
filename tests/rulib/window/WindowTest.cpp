// The window library under the session's display: windows of BaseWnd, a modal dialog of this
// program's resources, subclassed controls, the control wrappers and the popup-menu tree.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rulib/Scoped.h"
#include "rulib/window/BaseModalDlg.h"
#include "rulib/window/BaseWnd.h"
#include "rulib/window/Dialog.h"
#include "rulib/window/Menu.h"
#include "support/MessagePump.h"
#include "tests/rulib/window/resource.h"

using namespace rulib::window;

namespace {

// Each message passed to the trace hook, in order; tests clear it after installing the hook.
std::vector<std::string> g_trace;

// Formats into a 1024-byte buffer, so longer messages are kept only in truncated form; installed
// with setTrace.
void collectTrace(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  g_trace.push_back(buffer);
}

// Gives posted messages time to arrive before the next check, such as a WM_CHAR that default
// processing might post.
void pump() { orivel::test::pumpMessages(5); }

// Records what reaches the handlers.
class Recorder : public BaseWnd {
 public:
  // keepOnDestroy chooses what OnDestroy returns, so one class covers both the default binding and
  // the kept one.
  explicit Recorder(const char* cls = "OrivelTestRecorder", bool keepOnDestroy = false)
      : BaseWnd(cls, WS_POPUP | WS_BORDER | WS_VSCROLL), keepOnDestroy_(keepOnDestroy) {}

  // Returning false lets every message go on to its handler after being recorded. At WM_NCDESTROY
  // it notes whether the window property still points here.
  bool PreTranslate(WndContext& ctx, UINT message, WPARAM, LPARAM, LRESULT&) override {
    messages.push_back(message);
    if (message == WM_NCDESTROY) propAtNcDestroy = GetPropA(ctx.handle(), kWindowProp);
    return false;
  }
  bool OnCreate(WndContext&) override {
    created = true;
    return true;
  }
  // Returning false keeps the object bound to its window past WM_DESTROY, as the test with
  // keepOnDestroy shows.
  bool OnDestroy(WndContext&) override { return !keepOnDestroy_; }
  // Each handler stores what it received and returns true, so the message counts as handled.
  bool OnMouseMove(WndContext&, const MousePos& p, WPARAM) override {
    mouse = p;
    return true;
  }
  bool OnLButtonDown(WndContext&, const MousePos& p, bool dbl) override {
    mouse = p;
    doubleClick = dbl;
    return true;
  }
  // n is the whole number of wheel notches that the library worked out from the raw delta.
  bool OnMouseWheel(WndContext&, const MousePos&, int n, int) override {
    notches.push_back(n);
    return true;
  }
  bool OnChar(WndContext&, WPARAM code, int) override {
    chars.push_back(static_cast<int>(code));
    return true;
  }
  bool OnVScroll(WndContext&, int delta) override {
    scrolls.push_back(delta);
    return true;
  }
  bool OnSetFocus(WndContext&, WndContext& other) override {
    focusFrom = other.handle();
    return true;
  }

  std::vector<UINT> messages;
  std::vector<int> notches, chars, scrolls;
  MousePos mouse;
  bool doubleClick = false;
  bool created = false;
  HWND focusFrom = reinterpret_cast<HWND>(1);
  HANDLE propAtNcDestroy = nullptr;

 private:
  bool keepOnDestroy_;
};

// Looks the class up in this program's module, where BaseWnd registers it.
bool classRegistered(const char* cls) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExA(GetModuleHandleA(nullptr), cls, &wc) != FALSE;
}

TEST(BaseWnd, CreateBindsTheWindowFromWmCreateOn) {
  setTrace(&collectTrace);
  g_trace.clear();
  Recorder r;
  WndContext* ctx = r.Create(nullptr, LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  ASSERT_TRUE(ctx);
  const HWND h = ctx->handle();
  EXPECT_TRUE(r.created);
  // WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE came first and reached no handler.
  ASSERT_FALSE(r.messages.empty());
  // The first message that reaches PreTranslate is WM_CREATE, so the window is bound to the object
  // from that message on.
  EXPECT_EQ(static_cast<UINT>(WM_CREATE), r.messages.front());
  EXPECT_EQ(&r, GetPropA(h, "KESTRIN_WINDOW_PROP"));
  char cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  EXPECT_STREQ("OrivelTestRecorder", cls);
  EXPECT_EQ(static_cast<ULONG_PTR>(CS_DBLCLKS), static_cast<ULONG_PTR>(GetClassLongA(h, GCL_STYLE)));
  // Creation is traced once, with the handle in decimal and the class name.
  ASSERT_EQ(1u, g_trace.size());
  char expected[256];
  std::snprintf(expected, sizeof expected, "rulib::window::BaseWnd::Create : ウィンドウ生成．ハンドル%lu クラス名%s",
                static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(h)), "OrivelTestRecorder");
  EXPECT_EQ(expected, g_trace[0]);
  // A second Create while the window lives gives nothing.
  EXPECT_EQ(nullptr, r.Create(nullptr, nullptr));
  DestroyWindow(h);
  EXPECT_EQ(nullptr, r.context());
  // With the default OnDestroy the binding ends at WM_DESTROY, so WM_NCDESTROY never reaches
  // PreTranslate and propAtNcDestroy keeps its initial nullptr.
  EXPECT_EQ(nullptr, r.propAtNcDestroy);
  // The object can create again.
  ASSERT_TRUE(r.Create(nullptr, nullptr));
  DestroyWindow(r.handle());
}

TEST(BaseWnd, CreateFailureIsTracedWithTheErrorCode) {
  setTrace(&collectTrace);
  g_trace.clear();
  Recorder r;
  // A handle value that names no window, so CreateWindowEx fails with ERROR_INVALID_WINDOW_HANDLE.
  const Wnd badParent(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFFFF0)));
  EXPECT_EQ(nullptr, r.Create(&badParent, nullptr));
  ASSERT_EQ(1u, g_trace.size());
  char expected[256];
  std::snprintf(expected, sizeof expected, "rulib::window::BaseWnd::Create : ウィンドウ生成失敗．エラーコード：%lu",
                static_cast<unsigned long>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(expected, g_trace[0]);
  EXPECT_EQ(nullptr, r.context());
}

TEST(BaseWnd, MouseWheelAndImeMessages) {
  Recorder r;
  ASSERT_TRUE(r.Create(nullptr, nullptr));
  const HWND h = r.handle();
  struct Wheel {
    short delta;
    int notches;
  } wheels[] = {{-240, -2}, {100, 0}, {-100, 0}, {120, 1}, {360, 3}, {-119, 0}};
  for (const Wheel& w : wheels) {
    r.notches.clear();
    EXPECT_EQ(0, SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(w.delta)), 0));
    ASSERT_EQ(1u, r.notches.size());
    EXPECT_EQ(w.notches, r.notches[0]) << w.delta;
  }
  // Left of and above the client area: negative coordinates.
  SendMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-7)));
  EXPECT_EQ(-5, r.mouse.x);
  EXPECT_EQ(-7, r.mouse.y);
  EXPECT_EQ(h, r.mouse.handle);
  SendMessageA(h, WM_LBUTTONDBLCLK, 0, MAKELPARAM(30, 40));
  EXPECT_EQ(30, r.mouse.x);
  EXPECT_TRUE(r.doubleClick);
  SendMessageA(h, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2));
  // A plain button press reports false, so the flag does not stick from the earlier double click.
  EXPECT_FALSE(r.doubleClick);
  // WM_IME_CHAR is swallowed: no handler, and no WM_CHAR from default processing.
  r.chars.clear();
  EXPECT_EQ(0, SendMessageA(h, WM_IME_CHAR, 'x', 1));
  pump();
  EXPECT_TRUE(r.chars.empty());
  SendMessageA(h, WM_CHAR, 'y', 1);
  ASSERT_EQ(1u, r.chars.size());
  EXPECT_EQ('y', r.chars[0]);
  DestroyWindow(h);
}

TEST(BaseWnd, ScrollDeltasFromTheWindowsOwnBar) {
  Recorder r;
  WndContext* ctx = r.Create(nullptr, nullptr);
  ASSERT_TRUE(ctx);
  // Range 0 to 99 with page 10 and position 40.
  ctx->vScroll().setRange(0, 99);
  ctx->vScroll().setPage(10);
  ctx->vScroll().setPosition(40);
  EXPECT_EQ(40, ctx->vScroll().position());
  EXPECT_EQ(10, ctx->vScroll().page());
  struct Case {
    WORD code;
    int delta;
  } cases[] = {{SB_LINEUP, -1}, {SB_LINEDOWN, 1}, {SB_PAGEUP, -10}, {SB_PAGEDOWN, 10},
               {SB_TOP, -40},   {SB_BOTTOM, 59},  {SB_ENDSCROLL, 0}};
  for (const Case& c : cases) {
    r.scrolls.clear();
    SendMessageA(r.handle(), WM_VSCROLL, MAKEWPARAM(c.code, 0), 0);
    ASSERT_EQ(1u, r.scrolls.size());
    EXPECT_EQ(c.delta, r.scrolls[0]) << c.code;
  }
  // Windows clamps the position.
  ctx->vScroll().setPosition(500);
  // The largest position the page allows is 99 - 10 + 1 = 90.
  EXPECT_EQ(90, ctx->vScroll().position());
  DestroyWindow(r.handle());
}

TEST(BaseWnd, OnDestroyFalseKeepsTheBinding) {
  Recorder r("OrivelTestKeeper", true);
  ASSERT_TRUE(r.Create(nullptr, nullptr));
  const HWND h = r.handle();
  DestroyWindow(h);
  // The property stayed through WM_DESTROY, so WM_NCDESTROY still reached the object.
  EXPECT_EQ(&r, r.propAtNcDestroy);
  // The object still holds its context after the window is gone, because its OnDestroy returned
  // false.
  EXPECT_NE(nullptr, r.context());
}

TEST(BaseWnd, ClassStaysRegisteredWhileAWindowLives) {
  HWND h = nullptr;
  {
    auto first = std::make_unique<Recorder>("OrivelTestLifetime");
    ASSERT_TRUE(first->Create(nullptr, nullptr));
    h = first->handle();
  }
  // The object is gone, its window and class are not; the window gets default processing.
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(classRegistered("OrivelTestLifetime"));
  // Destroying the object removed the property, so later messages get default processing and never
  // reach the freed object.
  EXPECT_EQ(nullptr, GetPropA(h, "KESTRIN_WINDOW_PROP"));
  SendMessageA(h, WM_MOUSEMOVE, 0, 0);
  DestroyWindow(h);
  {
    Recorder second("OrivelTestLifetime");
    ASSERT_TRUE(second.Create(nullptr, nullptr));
    DestroyWindow(second.handle());
  }
  // Once the second object with this class name has destroyed its window and gone out of scope,
  // the class is no longer registered.
  EXPECT_FALSE(classRegistered("OrivelTestLifetime"));
}

// A subclassed edit box that swallows one letter.
class NoX : public SubClassDlg {
 public:
  // Returning true for 'x' swallows it; other characters go on to the edit's own procedure.
  bool OnChar(Dialog&, WPARAM code, int) override { return code == 'x'; }
  bool OnMouseWheel(Dialog&, const MousePos&, int n) override {
    notches = n;
    return true;
  }
  // 99 is not a possible notch count here, so a change shows that the wheel message arrived.
  int notches = 99;
};

class Host : public BaseWnd {
 public:
  Host() : BaseWnd("OrivelTestHost", WS_POPUP) {}
  bool OnCreate(WndContext& ctx) override {
    // Control ID 101 matches the ID given to addSubclass, which is how the handler finds this edit
    // at WM_CREATE.
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, ctx.handle(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(101)), GetModuleHandleA(nullptr), nullptr);
    return true;
  }
  HWND edit = nullptr;
};

TEST(SubClassDlg, RegisteredControlsAreSubclassedAndReleased) {
  Host host;
  NoX handler;
  host.addSubclass(101, handler);  // before creation: subclassed at WM_CREATE
  ASSERT_TRUE(host.Create(nullptr, nullptr));
  ASSERT_TRUE(handler.dialog());
  EXPECT_EQ(host.edit, handler.dialog()->handle());
  EXPECT_EQ(&handler, GetPropA(host.edit, "KESTRIN_WINDOW_PROP"));
  // The two x characters are swallowed, so the edit holds "ab".
  for (char c : std::string("axbx")) SendMessageA(host.edit, WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ("ab", Dialog(host.edit).text());
  SendMessageA(host.edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), 0);
  EXPECT_EQ(-3, handler.notches);
  const HWND edit = host.edit;
  DestroyWindow(host.handle());
  // Destroying the host releases the subclass: the handler no longer has a dialog.
  EXPECT_FALSE(handler.dialog());
  EXPECT_FALSE(IsWindow(edit));
}

TEST(Wnd, MessageBoxKindOutOfRangeShowsNothing) {
  const Wnd none(nullptr);
  // Kinds 5 and -1 are out of range: messageBox returns 4 and shows nothing.
  EXPECT_EQ(4, none.messageBox("text", "caption", 5));
  EXPECT_EQ(4, none.messageBox("text", "caption", -1));
  EXPECT_EQ(0, none.showState());
}

TEST(WndContext, FontsAndTextExtent) {
  Recorder r;
  WndContext* ctx = r.Create(nullptr, nullptr);
  ASSERT_TRUE(ctx);
  ctx->setFont("Courier New", 0, 20, FW_BOLD);
  const FontInfo info = ctx->fontInfo();
  EXPECT_EQ("Courier New", info.face);
  // The requested height is 20; the font the system picks may differ by a pixel or two.
  EXPECT_NEAR(20, info.height, 2);  // the metrics of the font the system chose
  EXPECT_GT(info.width, 0);
  EXPECT_GE(info.weight, FW_SEMIBOLD);
  const SIZE one = ctx->textExtent("abc", 3);
  const SIZE two = ctx->textExtent("abcabc", 6);
  EXPECT_GT(one.cx, 0);
  EXPECT_GT(two.cx, one.cx);
  const HWND gone = r.handle();
  DestroyWindow(gone);
  // A window that no longer exists: measuring fails with width -1.
  WndContext dead(gone);
  EXPECT_EQ(-1, dead.textExtent("abc", 3).cx);
}

TEST(Controls, ListComboCheckBoxAndListView) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  CreateWindowExA(0, "LISTBOX", "", child | WS_HSCROLL, 0, 0, 50, 80, parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  CreateWindowExA(0, "COMBOBOX", "", child | CBS_DROPDOWN, 0, 90, 100, 80, parent, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  CreateWindowExA(0, "BUTTON", "check", child | BS_CHECKBOX, 0, 180, 100, 20, parent, reinterpret_cast<HMENU>(3), nullptr, nullptr);
  CreateWindowExA(0, WC_LISTVIEWA, "", child | LVS_REPORT, 120, 0, 250, 200, parent, reinterpret_cast<HMENU>(4), nullptr, nullptr);
  const Wnd p(parent);

  const List list(p, 1);
  EXPECT_TRUE(list.add("b"));
  EXPECT_TRUE(list.add("a much longer item"));
  EXPECT_TRUE(list.insert(0, "表示"));
  // The list has two items at this point, so inserting at index 10 fails and changes nothing.
  EXPECT_FALSE(list.insert(10, "out of range"));
  EXPECT_EQ("表示", list.itemText(0));
  EXPECT_EQ("a much longer item", list.itemText(2));
  // An index past the end gives an empty string.
  EXPECT_EQ("", list.itemText(7));
  list.fitHorizontalExtent();
  // After fitting, the horizontal extent is wider than a vertical scroll bar, so it comes from the
  // longest item's text.
  EXPECT_GT(SendMessageA(list.handle(), LB_GETHORIZONTALEXTENT, 0, 0), GetSystemMetrics(SM_CXVSCROLL));

  const Combo combo(p, 2);
  EXPECT_TRUE(combo.add("x"));
  // A drop-down combo box has an edit child; editHandle returns it, as the class name check
  // confirms.
  const HWND edit = combo.editHandle();
  ASSERT_TRUE(edit);
  char cls[32] = {};
  GetClassNameA(edit, cls, sizeof cls);
  EXPECT_STRCASEEQ("Edit", cls);

  const CheckBox check(p, 3);
  EXPECT_FALSE(check.isChecked());
  check.setChecked(true);
  EXPECT_TRUE(check.isChecked());
  EXPECT_EQ("check", check.text());
  EXPECT_TRUE(check.setText("changed"));
  EXPECT_EQ("changed", check.textFixed());

  const ListView view(p, 4);
  EXPECT_TRUE(view.insertColumns({{80, "key"}, {120, "title"}}));
  EXPECT_EQ(2, Header(view.headerHandle()).itemCount());
  EXPECT_TRUE(view.addRow({"k1", "first"}));
  EXPECT_TRUE(view.addRow({"k2", "二番目"}));
  EXPECT_EQ((std::vector<std::string>{"k2", "二番目"}), view.row(1));
  EXPECT_EQ(0x1000u, static_cast<UINT>(SendMessageA(view.handle(), LVM_GETITEMSTATE, 1, 0xF000)));
  DestroyWindow(parent);
}

TEST(PopupMenu, TreeRules) {
  PopupMenu menu;
  EXPECT_TRUE(menu.add(1, "one"));
  // Identifiers are unique across the whole tree; only 0, the separator, may repeat.
  EXPECT_FALSE(menu.add(1, "again"));  // identifier already present
  EXPECT_TRUE(menu.add(0, ""));        // separators may repeat
  EXPECT_TRUE(menu.add(0, ""));
  EXPECT_TRUE(menu.add(2, "two"));
  EXPECT_FALSE(menu.add(9, 10, "orphan"));  // no such parent: nothing changes
  // The failed adds changed nothing: one, two separators and two.
  EXPECT_EQ(4u, menu.items().size());
  EXPECT_TRUE(menu.add(2, 20, "two-a"));
  EXPECT_TRUE(menu.add(2, 21, "two-b"));
  EXPECT_TRUE(menu.add(20, 200, "deep"));
  EXPECT_TRUE(menu.contains(200));
  EXPECT_FALSE(menu.contains(0));
  EXPECT_FALSE(menu.add(200, "dup of a nested id"));
  ASSERT_TRUE(menu.items()[3].submenu);
  EXPECT_EQ(2u, menu.items()[3].submenu->items().size());
  EXPECT_FALSE(menu.remove(77));
  // Removing 20 also drops 200 from its submenu, leaving item 2's submenu with only 21.
  EXPECT_TRUE(menu.remove(20));  // takes its submenu along
  EXPECT_FALSE(menu.contains(200));
  EXPECT_EQ(1u, menu.items()[3].submenu->items().size());
  EXPECT_TRUE(menu.remove(1));
  // After removing 1, the first separator is now at index 0.
  EXPECT_EQ(0, menu.items()[0].id);  // later items moved up
  menu.clear();
  EXPECT_TRUE(menu.items().empty());
}

TEST(PopupMenu, BuildsAWin32Menu) {
  PopupMenu menu;
  menu.add(1, "one");
  menu.add(0, "");
  menu.add(2, "two");
  menu.add(2, 21, "two-a");
  rulib::ScopedMenu owned(CreatePopupMenu());
  const HMENU built = owned.get();
  // The second argument names the default item; it is marked inside the submenu where 21 lives.
  ASSERT_TRUE(menu.build(built, 21));
  EXPECT_EQ(3, GetMenuItemCount(built));
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
  ASSERT_TRUE(GetMenuItemInfoA(built, 1, TRUE, &info));
  EXPECT_TRUE(info.fType & MFT_SEPARATOR);
  ASSERT_TRUE(GetMenuItemInfoA(built, 2, TRUE, &info));
  EXPECT_EQ(2u, info.wID);
  ASSERT_TRUE(info.hSubMenu);
  EXPECT_EQ(21u, GetMenuDefaultItem(info.hSubMenu, FALSE, 0));
  char text[32] = {};
  GetMenuStringA(info.hSubMenu, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ("two-a", text);
  const HMENU sub = info.hSubMenu;
  // Destroying the top menu also destroys its submenus, so both handles stop being menus.
  owned.reset();
  EXPECT_FALSE(IsMenu(built));
  EXPECT_FALSE(IsMenu(sub));
}

// Chooses the second entry of the menu that TrackPopupMenu opens.
bool g_keysSent = false;
// Runs on the timer inside TrackPopupMenu's modal loop. #32768 is the system's popup-menu window
// class; the flag makes sure the keys are posted only once.
void CALLBACK chooseSecond(HWND, UINT, UINT_PTR, DWORD) {
  HWND popup = FindWindowA("#32768", nullptr);
  if (!popup || g_keysSent) return;
  g_keysSent = true;
  for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(popup, WM_KEYDOWN, key, 0);
}

TEST(PopupMenu, TrackReturnsTheChosenIdentifier) {
  Recorder owner("OrivelTestMenuOwner");
  ASSERT_TRUE(owner.Create(nullptr, nullptr));
  ShowWindow(owner.handle(), SW_SHOW);
  // The owner is shown and brought to the foreground before track, so the popup menu can take the
  // keyboard input.
  SetForegroundWindow(owner.handle());
  PopupMenu& menu = owner.context()->menu();
  menu.add(11, "first");
  menu.add(12, "second");
  g_keysSent = false;
  SetTimer(owner.handle(), 1, 300, &chooseSecond);
  // track blocks until a choice is made; the timer set above makes that choice through
  // chooseSecond.
  const int chosen = menu.track(10, 10);
  KillTimer(owner.handle(), 1);
  EXPECT_EQ(12, chosen);
  DestroyWindow(owner.handle());
}

TEST(PopupMenu, TrackGivesTheCodeOfItsFailure) {
  // An owner that is no window: the menu cannot be shown.
  PopupMenu menu(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0)));
  menu.add(1, "one");
  DWORD error = 0;
  // The optional error pointer receives GetLastError's code from the failed call.
  EXPECT_EQ(0, menu.track(0, 0, -1, &error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), error);
  EXPECT_EQ(0, menu.track(0, 0));  // the code is not wanted: nothing is written
}

class AskDialog : public BaseModalDlg {
 public:
  bool OnInitDialog(Dialog& dlg) override {
    // Checks that dialog() already points at this Dialog while WM_INITDIALOG is being handled.
    initialised = dialog() == &dlg;
    Edit(dlg, IDC_TEST_EDIT).setText("preset");
    // Subclasses the edit with NoX by handle after creation; a null handle is passed if the dialog
    // has no window.
    addSubclass(edit, dlg.handle() ? GetDlgItem(dlg.handle(), IDC_TEST_EDIT) : nullptr);
    // Posted, so the typing happens only after initialisation, once the dialog's message loop
    // runs.
    PostMessageA(dlg.handle(), WM_APP, 0, 0);
    return true;
  }
  INT_PTR OnMessage(Dialog& dlg, UINT message, WPARAM, LPARAM) override {
    if (message == WM_APP) {
      // The caret goes to position 6, after "preset". The x is swallowed by NoX and the ! is
      // appended.
      SendMessageA(GetDlgItem(dlg.handle(), IDC_TEST_EDIT), EM_SETSEL, 6, 6);
      SendMessageA(GetDlgItem(dlg.handle(), IDC_TEST_EDIT), WM_CHAR, 'x', 1);
      SendMessageA(GetDlgItem(dlg.handle(), IDC_TEST_EDIT), WM_CHAR, '!', 1);
      PostMessageA(dlg.handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return 1;
    }
    return 0;
  }
  // Reads the edit's text before EndDialog destroys the controls; 42 becomes DoModal's return
  // value.
  bool OnCommand(Dialog& dlg, int id, int) override {
    if (id != IDOK) return false;
    text = Edit(dlg, IDC_TEST_EDIT).text();
    EndDialog(dlg.handle(), 42);
    return true;
  }
  bool initialised = false;
  std::string text;
  NoX edit;
};

TEST(BaseModalDlg, DoModalRunsTheTemplateOfTheModule) {
  AskDialog dlg;
  // IDD_TEST_DIALOG comes from this program's resource script, resource.h.
  EXPECT_EQ(42, dlg.DoModal(nullptr, IDD_TEST_DIALOG));
  EXPECT_TRUE(dlg.initialised);
  EXPECT_EQ("preset!", dlg.text);  // the subclassed edit swallowed the x
  // OnDestroy kept its default (false): the Dialog is gone and the edit un-subclassed all the same.
  EXPECT_EQ(nullptr, dlg.dialog());
  EXPECT_FALSE(dlg.edit.dialog());
  // A second run on the same object.
  EXPECT_EQ(42, dlg.DoModal(nullptr, IDD_TEST_DIALOG));
  // A template that does not exist.
  EXPECT_EQ(-1, dlg.DoModal(nullptr, 9999));
}

}  // namespace
