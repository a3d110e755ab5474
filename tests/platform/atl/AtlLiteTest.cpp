// The ATL-like window layer: messages reach the object's map from the window's first message
// to its last, unhandled ones get the right default processing, subclassing chains to the
// control's own procedure and can be undone, dialogs come from this program's templates.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/atl/AtlLite.h"
#include "support/MessagePump.h"
#include "tests/platform/atl/AtlTestIds.h"

namespace {

constexpr UINT kAsk = WM_APP + 1;       // handled: answers 42
constexpr UINT kDecline = WM_APP + 2;   // handler sets handled = FALSE

void pump() { orivel::test::pumpMessages(5); }

// The zeroed buffer gives an empty string if nothing is copied. Text longer than 255 bytes is cut.
std::string textOf(HWND hwnd) {
  char buffer[256] = {};
  GetWindowTextA(hwnd, buffer, sizeof buffer);
  return buffer;
}

// Each handler records what it saw. Handlers that set handled to FALSE let the message go on to
// the default window procedure.
class Popup : public atl::CWindowImpl<Popup> {
 public:
  BEGIN_MSG_MAP(Popup)
    MESSAGE_HANDLER(WM_NCCREATE, OnNcCreate)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(kAsk, OnAsk)
    MESSAGE_HANDLER(kDecline, OnDecline)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  LRESULT OnNcCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    // m_hWnd already being set at WM_NCCREATE shows the object is bound before the first message
    // reaches its map.
    sawNcCreate = m_hWnd != nullptr;
    handled = FALSE;  // DefWindowProc must still set the caption
    return 0;
  }
  LRESULT OnCreate(UINT, WPARAM, LPARAM lp, BOOL&) {
    // lpCreateParams carries the last argument given to Create.
    createParam = reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams;
    return 0;
  }
  LRESULT OnAsk(UINT, WPARAM wp, LPARAM, BOOL&) {
    // The current message is only available while a message is being dispatched. The test checks
    // it is null again afterwards.
    current = GetCurrentMessage() ? GetCurrentMessage()->message : 0;
    // The answer is 40 plus wParam, so wParam 2 gives 42 and wParam 0 gives 40.
    return 40 + static_cast<LRESULT>(wp);
  }
  LRESULT OnDecline(UINT, WPARAM, LPARAM, BOOL& handled) {
    ++declined;
    handled = FALSE;
    return 99;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // During WM_DESTROY the handle must still map back to this object.
    destroyedWhileBound = FromHandle(m_hWnd) == this;
    handled = FALSE;
    return 0;
  }
  // This runs after the window's last message. By the time the test looks, m_hWnd is already null.
  void OnFinalMessage(HWND hwnd) override { finalWindow = hwnd; }

  bool sawNcCreate = false;
  void* createParam = nullptr;
  UINT current = 0;
  int declined = 0;
  bool destroyedWhileBound = false;
  HWND finalWindow = nullptr;
};

// The map is empty, so every message goes to default processing. The test checks only that the
// declared name becomes the window's class.
class NamedPopup : public atl::CWindowImpl<NamedPopup> {
 public:
  DECLARE_WND_CLASS("OrivelAtlNamedPopup")
  BEGIN_MSG_MAP(NamedPopup)
  END_MSG_MAP()
};

TEST(AtlWindowImpl, BindsFromFirstMessageToLastAndPassesUnhandledOn) {
  Popup popup;
  int param = 0;
  // A 200 by 100 rectangle, which the size checks below rely on.
  RECT rect{10, 20, 210, 120};
  HWND hwnd = popup.Create(nullptr, &rect, "caption", WS_POPUP, 0, nullptr, &param);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  EXPECT_EQ(popup.m_hWnd, hwnd);
  EXPECT_TRUE(popup.sawNcCreate);
  EXPECT_EQ(popup.createParam, &param);
  EXPECT_EQ(textOf(hwnd), "caption");  // WM_NCCREATE went on to DefWindowProcA
  EXPECT_EQ(atl::CWindowImplRoot::FromHandle(hwnd), &popup);
  RECT window{};
  GetWindowRect(hwnd, &window);
  EXPECT_EQ(window.right - window.left, 200);
  EXPECT_EQ(window.bottom - window.top, 100);

  EXPECT_EQ(SendMessageA(hwnd, kAsk, 2, 0), 42);
  EXPECT_EQ(popup.current, kAsk);
  EXPECT_EQ(popup.GetCurrentMessage(), nullptr);
  // The handler returns 99, but because it set handled to FALSE, its value is dropped.
  EXPECT_EQ(SendMessageA(hwnd, kDecline, 0, 0), 0);  // DefWindowProcA's answer, not 99
  EXPECT_EQ(popup.declined, 1);
  SetWindowTextA(hwnd, "changed");
  EXPECT_EQ(textOf(hwnd), "changed");

  // A second window for the same object is refused.
  EXPECT_EQ(popup.Create(nullptr, &rect, "", WS_POPUP), nullptr);

  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(popup.destroyedWhileBound);
  EXPECT_EQ(popup.finalWindow, hwnd);
  EXPECT_EQ(popup.m_hWnd, nullptr);

  // The object can make a new window of the already registered class.
  HWND again = popup.Create(nullptr, &rect, "again", WS_POPUP);
  ASSERT_NE(again, nullptr);
  // wParam 0 gives 40, so the map works again for the new window.
  EXPECT_EQ(SendMessageA(again, kAsk, 0, 0), 40);
  DestroyWindow(again);
}

TEST(AtlWindowImpl, DeclaredClassNameIsRegistered) {
  NamedPopup popup;
  RECT rect{0, 0, 50, 50};
  HWND hwnd = popup.Create(nullptr, &rect, "", WS_POPUP);
  ASSERT_NE(hwnd, nullptr);
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  EXPECT_STREQ(name, "OrivelAtlNamedPopup");
  DestroyWindow(hwnd);
}

// Swallows 'x', counts the characters it lets through to the edit box's own procedure.
class NoX : public atl::CWindowImpl<NoX> {
 public:
  BEGIN_MSG_MAP(NoX)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
  END_MSG_MAP()
  LRESULT OnChar(UINT, WPARAM wp, LPARAM, BOOL& handled) {
    // Returning without setting handled to FALSE keeps 'x' from the edit box's own procedure.
    if (wp == 'x') return 0;
    ++passed;
    handled = FALSE;
    return 0;
  }
  int passed = 0;
  HWND finalWindow = nullptr;
  void OnFinalMessage(HWND hwnd) override { finalWindow = hwnd; }
};

TEST(AtlWindowImpl, SubclassChainsToTheControlAndCanBeUndone) {
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 100, 30, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  // Kept to check that unsubclassing puts back exactly this procedure.
  LONG_PTR original = GetWindowLongPtrA(edit, GWLP_WNDPROC);

  NoX filter;
  ASSERT_TRUE(filter.SubclassWindow(edit));
  EXPECT_TRUE(filter.IsSubclassed());
  NoX second;
  EXPECT_FALSE(second.SubclassWindow(edit));  // already bound to an object
  // The object already holding this window cannot subclass it a second time.
  EXPECT_FALSE(filter.SubclassWindow(edit));

  // The lParam of 1 is a repeat count of one. 'a' and 'b' pass and both 'x's are swallowed, giving
  // "ab" and a passed count of 2.
  for (char c : std::string("axbx")) SendMessageA(edit, WM_CHAR, c, 1);
  EXPECT_EQ(textOf(edit), "ab");
  EXPECT_EQ(filter.passed, 2);

  EXPECT_EQ(filter.UnsubclassWindow(), edit);
  EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_WNDPROC), original);
  EXPECT_EQ(atl::CWindowImplRoot::FromHandle(edit), nullptr);
  // With the subclass removed, 'x' reaches the edit box and is typed.
  SendMessageA(edit, WM_CHAR, 'x', 1);
  EXPECT_EQ(textOf(edit), "abx");

  // Subclassed again and destroyed: the object lets go of the window by itself.
  ASSERT_TRUE(filter.SubclassWindow(edit));
  // Destroying a subclassed window runs OnFinalMessage and unbinds the object, so a later
  // UnsubclassWindow returns null.
  DestroyWindow(edit);
  EXPECT_EQ(filter.finalWindow, edit);
  EXPECT_EQ(filter.m_hWnd, nullptr);
  EXPECT_FALSE(filter.IsSubclassed());
  EXPECT_EQ(filter.UnsubclassWindow(), nullptr);
}

TEST(AtlWindowImpl, SubclassRefusesWhatIsNoWindow) {
  NoX filter;
  EXPECT_FALSE(filter.SubclassWindow(nullptr));
  // A nonzero value that names no window is refused as well, and the object stays unbound.
  EXPECT_FALSE(filter.SubclassWindow(reinterpret_cast<HWND>(0x7fff0)));
  EXPECT_EQ(filter.m_hWnd, nullptr);
}

class TestDialog : public atl::CDialogImpl<TestDialog> {
 public:
  // IDD chooses the dialog template loaded from this program's resources.
  enum { IDD = IDD_ATL_TEST };
  BEGIN_MSG_MAP(TestDialog)
    MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(kAsk, OnAsk)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    COMMAND_ID_HANDLER(IDC_ATL_BUTTON, OnButton)
    COMMAND_HANDLER(IDC_ATL_EDIT, EN_CHANGE, OnEditChange)
  END_MSG_MAP()

  LRESULT OnSetFont(UINT, WPARAM, LPARAM, BOOL& handled) {
    // This is set only if the object is already bound when the font message arrives, ahead of
    // WM_INITDIALOG.
    sawSetFont = true;
    handled = FALSE;
    return 0;
  }
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM lp, BOOL&) {
    initParam = lp;
    // Controls from the template already exist during WM_INITDIALOG.
    editAtInit = GetDlgItem(IDC_ATL_EDIT);
    // In the modal test, the timer fires inside the modal loop and clicks the button, which ends
    // the dialog with 7.
    if (endAfterStart) SetTimer(m_hWnd, 1, 10, nullptr);
    return TRUE;
  }
  LRESULT OnAsk(UINT, WPARAM, LPARAM, BOOL&) { return 42; }
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&) {
    KillTimer(m_hWnd, 1);
    ::SendMessageA(GetDlgItem(IDC_ATL_BUTTON), BM_CLICK, 0, 0);
    return 0;
  }
  LRESULT OnButton(WORD, WORD id, HWND, BOOL&) {
    clicked = id;
    // Only a modal dialog ends on a click. The modeless one stays open.
    if (IsModal()) EndDialog(7);
    return 0;
  }
  LRESULT OnEditChange(WORD, WORD, HWND, BOOL&) {
    ++changes;
    return 0;
  }
  void OnFinalMessage(HWND hwnd) override { finalWindow = hwnd; }

  bool endAfterStart = false;
  bool sawSetFont = false;
  LPARAM initParam = 0;
  HWND editAtInit = nullptr;
  WORD clicked = 0;
  int changes = 0;
  HWND finalWindow = nullptr;
};

TEST(AtlDialogImpl, ModelessDialogFromTemplate) {
  TestDialog dialog;
  // 1234 reaches WM_INITDIALOG as its lParam.
  HWND hwnd = dialog.Create(nullptr, 1234);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  EXPECT_TRUE(dialog.sawSetFont);  // bound before WM_INITDIALOG
  EXPECT_EQ(dialog.initParam, 1234);
  EXPECT_NE(dialog.editAtInit, nullptr);
  EXPECT_FALSE(dialog.IsModal());
  EXPECT_EQ(textOf(hwnd), "\x83\x65\x83\x58\x83\x67");  // テスト in code page 932

  // A handled message's result reaches the sender through DWLP_MSGRESULT.
  EXPECT_EQ(SendMessageA(hwnd, kAsk, 0, 0), 42);
  SendMessageA(dialog.GetDlgItem(IDC_ATL_BUTTON), BM_CLICK, 0, 0);
  EXPECT_EQ(dialog.clicked, IDC_ATL_BUTTON);
  SetWindowTextA(dialog.GetDlgItem(IDC_ATL_EDIT), "typed");
  // Setting the text must raise EN_CHANGE at least once.
  EXPECT_GE(dialog.changes, 1);
  pump();

  ASSERT_TRUE(dialog.DestroyWindow());
  EXPECT_EQ(dialog.finalWindow, hwnd);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(AtlDialogImpl, ModalDialogReturnsTheValueGivenToEndDialog) {
  TestDialog dialog;
  dialog.endAfterStart = true;
  // DoModal returns the 7 passed to EndDialog, after 5 arrived as the init parameter.
  EXPECT_EQ(dialog.DoModal(nullptr, 5), 7);
  EXPECT_EQ(dialog.initParam, 5);
  EXPECT_EQ(dialog.clicked, IDC_ATL_BUTTON);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  // Once the modal loop ends, the object is unbound and no longer modal.
  EXPECT_FALSE(dialog.IsModal());
}

class MissingDialog : public atl::CDialogImpl<MissingDialog> {
 public:
  enum { IDD = IDD_ATL_MISSING };
  BEGIN_MSG_MAP(MissingDialog)
  END_MSG_MAP()
};

TEST(AtlDialogImpl, MissingTemplateFailsCleanly) {
  MissingDialog dialog;
  // With no template, Create returns null with an error code set, and DoModal returns -1.
  EXPECT_EQ(dialog.Create(nullptr), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(dialog.DoModal(nullptr), -1);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  // The pending binding does not leak to the next window made by another object.
  Popup popup;
  RECT rect{0, 0, 40, 40};
  // This window, made by a different object right after the failure, must bind to that object.
  HWND hwnd = popup.Create(nullptr, &rect, "", WS_POPUP);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(atl::CWindowImplRoot::FromHandle(hwnd), &popup);
  DestroyWindow(hwnd);
}

}  // namespace
