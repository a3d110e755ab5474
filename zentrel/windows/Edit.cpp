/*
 * Runs the edit prompt as a modal dialog. run stores its arguments, and OnInitDialog loads the
 * candidates, orders them as a sorted list box would and puts the default text in the box. Each
 * change of the text then refills the list with the candidates that begin with it and selects the
 * row the text belongs at. The EditDlg subclass of the text box moves that selection with the
 * arrows and Space, and on Enter, Escape or Tab it ends or completes. ordered_ points into
 * candidates_, so the set must stay unchanged while the list is in use.
 */
#include "zentrel/windows/Edit.h"

#include <utility>

#include "zentrel/frame/Trace.h"
#include "zentrel/windows/Input.h"
#include "zentrel/windows/PromptDialogs.h"

namespace zentrel {

using rulib::window::Dialog;

// Redraw is off while the items go in and is repainted once at the end. Inserting at index -1
// appends, so the list keeps the order it is given and does not search for each item's place.
void fillList(HWND list, const std::vector<const std::string*>& texts) {
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  SendMessageA(list, LB_INITSTORAGE, texts.size(), 0);
  for (const std::string* text : texts) {
    SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text->c_str()));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// With count 5 and no selection, delta -1 gives row 4. From row 4, delta +1 gives 0 with wrap and
// stays at 4 without it.
void moveListSelection(HWND list, int delta, bool wrap) {
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  if (count <= 0) return;
  const int current = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  int next = current < 0 ? (delta > 0 ? 0 : count - 1) : current + delta;
  if (next < 0) next = wrap ? count - 1 : 0;
  if (next >= count) next = wrap ? 0 : count - 1;
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
}

// A negative GetKeyState means Ctrl is held, and Ctrl+letter arrives as a control code, so Ctrl+A
// is 'A' - '@' = 1. Without Ctrl this returns false and the character is typed as usual.
bool editShortcut(HWND edit, WPARAM code) {
  if (GetKeyState(VK_CONTROL) >= 0) return false;
  switch (code) {
    case 'A' - '@': SendMessageA(edit, EM_SETSEL, 0, -1); return true;
    case 'C' - '@': SendMessageA(edit, WM_COPY, 0, 0); return true;
    case 'V' - '@': SendMessageA(edit, WM_PASTE, 0, 0); return true;
    case 'X' - '@': SendMessageA(edit, WM_CUT, 0, 0); return true;
    case 'Z' - '@': SendMessageA(edit, WM_UNDO, 0, 0); return true;
    default: return false;
  }
}

// WM_GETDLGCODE passes a MSG pointer that may be null. Only a key press yields a key.
WPARAM dialogCodeKey(LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (!msg || msg->message != WM_KEYDOWN) return 0;
  return msg->wParam;
}

Edit::Edit() : editDlg_(*this) { addSubclass(IDC_EDIT_TEXT, editDlg_); }

// The arguments are copied because OnInitDialog reads them once the dialog is running. result_ is
// cleared so that closing the dialog without Enter returns the empty text.
const char* Edit::run(HWND owner, const char* listfile, const char* title, const char* defaultText) {
  trace("set m_list");
  listfile_ = listfile;
  trace("set m_title");
  title_ = title;
  trace("set m_defstr");
  default_ = defaultText ? defaultText : "";
  trace("ResetResultStr");
  result_.clear();
  trace("Wnd");
  trace("Create");
  runPrompt(*this, owner, IDD_EDIT);
  // ordered_ is cleared first because it points into candidates_.
  ordered_.clear();
  candidates_.clear();
  return result_.c_str();
}

HWND Edit::control(int id) const { return dialog() ? GetDlgItem(dialog()->handle(), id) : nullptr; }

// ordered_ is built after candidates_ because it holds pointers into it.
bool Edit::OnInitDialog(Dialog& dlg) {
  candidates_ = loadCandidates(listfile_.c_str());
  ordered_ = candidatesInListOrder(candidates_);
  dlg.setText(title_);
  // The default position is -1, -1, so the dialog only moves after setPosition has stored two
  // non-negative coordinates.
  if (x_ >= 0 && y_ >= 0) SetWindowPos(dlg.handle(), nullptr, x_, y_, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // With no input context the dialog takes no IME input.
  ImmAssociateContext(dlg.handle(), nullptr);
  // The change notification fills the list; an empty default changes nothing, so fill it here.
  Dialog(dlg, IDC_EDIT_TEXT).setText(default_);
  if (default_.empty()) refill();
  return true;
}

// Only a text change of the edit box is handled. Every other command goes to the default handling.
bool Edit::OnCommand(Dialog&, int id, int code) {
  if (id == IDC_EDIT_TEXT && code == EN_CHANGE) {
    refill();
    return true;
  }
  return false;
}

// An empty text lists every candidate. Otherwise the list shows only those that begin with the
// text, byte for byte.
void Edit::refill() {
  const HWND list = control(IDC_EDIT_LIST);
  const std::string text = Dialog(control(IDC_EDIT_TEXT)).text();
  fillList(list, text.empty() ? ordered_ : startingWith(ordered_, text));
  selectFromText();
}

// selectionFromText walks from the current selection toward the text, comparing with lstrcmpiA,
// the order the list was filled in.
void Edit::selectFromText() {
  const HWND list = control(IDC_EDIT_LIST);
  const rulib::window::List items(list);
  const std::string text = Dialog(control(IDC_EDIT_TEXT)).text();
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  const int current = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  const int chosen = selectionFromText(count, current, text.c_str(), [&](int i) { return items.itemText(i); });
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// The result is stored before EndDialog so that run returns it.
void Edit::finish(int code, std::string result) {
  result_ = std::move(result);
  EndDialog(dialog()->handle(), code);
}

// The list is refilled for the present text first. The common prefix then comes from the whole
// candidate set in byte order, and setting a different text refills again through EN_CHANGE.
void Edit::complete() {
  const HWND edit = control(IDC_EDIT_TEXT);
  const std::string text = Dialog(edit).text();
  refill();
  const std::string common = commonCandidatePrefix(candidates_, text);
  if (common != text) Dialog(edit).setText(common);  // the change notification refills
  // The caret goes to the end so that typing goes on after the completed text.
  const int length = GetWindowTextLengthA(edit);
  SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  selectFromText();
}

// Only key-downs of Up and Down are taken, and they stop at the ends of the list.
bool Edit::EditDlg::OnKey(Dialog&, bool down, WPARAM key, int) {
  if (!down || (key != VK_UP && key != VK_DOWN)) return false;
  moveListSelection(edit_.control(IDC_EDIT_LIST), key == VK_UP ? -1 : 1, false);
  return true;
}

// Space steps through the list (backward with Shift, wrapping at the ends) instead of being typed.
// Ctrl+Space returns false for the default handling.
bool Edit::EditDlg::OnChar(Dialog& ctl, WPARAM code, int) {
  switch (code) {
    case ' ':
      if (GetKeyState(VK_CONTROL) < 0) return false;
      moveListSelection(edit_.control(IDC_EDIT_LIST), GetKeyState(VK_SHIFT) < 0 ? -1 : 1, true);
      return true;
    case '\t':
    case '\r':
    case 0x1B:
      return true;  // acted on at the key press; a single-line box would only beep
    default:
      return editShortcut(ctl.handle(), code);
  }
}

// The actions run while the dialog manager asks about the key. Claiming the key keeps Enter and
// Escape from acting on the dialog's buttons and Tab from moving the focus. On Enter the selected
// row wins, and the edit text is used when no row or an empty one is selected.
LRESULT Edit::EditDlg::OnMessage(Dialog& ctl, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETDLGCODE && edit_.dialog()) {
    switch (dialogCodeKey(lParam)) {
      case VK_ESCAPE:
        edit_.finish(0, std::string());
        return DLGC_WANTALLKEYS;
      case VK_RETURN: {
        const HWND list = edit_.control(IDC_EDIT_LIST);
        const int selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
        std::string chosen = selected >= 0 ? rulib::window::List(list).itemText(selected) : std::string();
        if (chosen.empty()) chosen = ctl.text();
        edit_.finish(1, std::move(chosen));
        return DLGC_WANTALLKEYS;
      }
      case VK_TAB:
        edit_.complete();
        return DLGC_WANTTAB;
      default: break;
    }
  }
  return SubClassDlg::OnMessage(ctl, message, wParam, lParam);
}

}  // namespace zentrel
