#include "zentrel/windows/Input.h"

#include "zentrel/frame/LastError.h"
#include "zentrel/windows/PromptDialogs.h"

namespace zentrel {

using rulib::window::Dialog;

bool runPrompt(rulib::window::BaseModalDlg& dialog, HWND owner, int templateId) {
  if (dialog.dialog()) return false;  // a nested call while it runs
  // DialogBoxParamA answers a bad owner with 0, which is also a dialog's answer.
  if (owner && !IsWindow(owner)) {
    lastError().setWin32(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  const rulib::window::Wnd parent(owner);
  SetLastError(0);
  if (dialog.DoModal(&parent, templateId) != -1) return true;
  const DWORD code = GetLastError();
  lastError().setWin32(code ? code : ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

const char* Input::run(HWND owner, const char* title, const char* message, const char* defaultText) {
  result_.clear();
  title_ = title;
  message_ = message;
  default_ = defaultText;
  runPrompt(*this, owner, IDD_INPUT);
  return result_.c_str();
}

bool Input::OnInitDialog(Dialog& dlg) {
  dlg.setText(title_);
  Dialog(dlg, IDC_INPUT_MESSAGE).setText(message_);
  const Dialog edit(dlg, IDC_INPUT_EDIT);
  edit.setText(default_);
  SetFocus(edit.handle());
  const int length = GetWindowTextLengthA(edit.handle());
  SendMessageA(edit.handle(), EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  return false;
}

bool Input::OnCommand(Dialog& dlg, int id, int) {
  if (id == IDOK) {
    // The whole text, however long: a fixed buffer would cut it, possibly inside a character.
    result_ = Dialog(dlg, IDC_INPUT_EDIT).text();
    EndDialog(dlg.handle(), 1);
    return true;
  }
  if (id == IDCANCEL) {
    EndDialog(dlg.handle(), 0);
    return true;
  }
  return false;
}

}  // namespace zentrel
