/*
 * Runs the file-name prompt on the edit prompt's dialog template. run stores the default name, the
 * title and the folder, and OnInitDialog shows them with the caret at the end. The EditProc
 * subclass of the text box handles the keys. On Tab it lists the folder's names that begin with
 * the typed text and completes the text to their common prefix, while Enter returns the edit text
 * and Escape the empty text. The result lives in editProc_.result, and the list is only a display:
 * its selection never becomes the result.
 */
#include "zentrel/windows/FileOpen.h"

#include "zentrel/data/Path.h"
#include "zentrel/windows/Edit.h"
#include "zentrel/windows/EditCandidates.h"
#include "zentrel/windows/FileOpenNames.h"
#include "zentrel/windows/Input.h"
#include "zentrel/windows/PromptDialogs.h"

namespace zentrel {

using rulib::window::Dialog;

FileOpen::FileOpen() : editProc_(*this) { addSubclass(IDC_EDIT_TEXT, editProc_); }

// A non-empty folder gets a trailing separator so that folder_ + text forms a path. An empty
// folder leaves the text relative to the current directory.
const char* FileOpen::run(HWND owner, const char* defaultName, const char* title, const char* folder) {
  defaultName_ = defaultName;
  title_ = title;
  folder_ = *folder ? path::withSeparator(folder) : std::string();
  editProc_.result.clear();
  runPrompt(*this, owner, IDD_EDIT);
  return editProc_.result.c_str();
}

bool FileOpen::OnInitDialog(Dialog& dlg) {
  dlg.setText(title_);
  const Dialog edit(dlg, IDC_EDIT_TEXT);
  edit.setText(defaultName_);
  const int length = GetWindowTextLengthA(edit.handle());
  SendMessageA(edit.handle(), EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  return true;
}

// Folder "C:\d\" and text "sub\ab" search "C:\d\sub\ab*.*". For the names "abc.txt" and "abd.txt"
// the common prefix is "ab", and the text becomes "sub\" plus "ab".
void FileOpen::EditProc::complete(Dialog& ctl) {
  const HWND list = GetDlgItem(GetParent(ctl.handle()), IDC_EDIT_LIST);
  const std::string text = ctl.text();
  const std::vector<std::string> names = listFileNames(owner_.folder_ + text + "*.*");
  std::vector<const std::string*> ordered;
  ordered.reserve(names.size());
  for (const std::string& name : names) ordered.push_back(&name);
  sortForList(ordered);
  // The list is filled even when nothing is found, which clears the names of an earlier Tab.
  fillList(list, ordered);
  if (names.empty()) return;
  const std::string common = commonNamePrefix(*ordered.front(), names);
  // Without a common prefix the text stays as typed.
  if (common.empty()) return;
  ctl.setText(completedFileName(text, common));
  const int length = GetWindowTextLengthA(ctl.handle());
  SendMessageA(ctl.handle(), EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
}

bool FileOpen::EditProc::OnKey(Dialog& ctl, bool down, WPARAM key, int) {
  if (!down || (key != VK_UP && key != VK_DOWN)) return false;
  moveListSelection(GetDlgItem(GetParent(ctl.handle()), IDC_EDIT_LIST), key == VK_UP ? -1 : 1, false);
  return true;
}

// Tab, Enter and Escape act when the dialog manager asks about the key, so their characters are
// dropped here.
bool FileOpen::EditProc::OnChar(Dialog& ctl, WPARAM code, int) {
  if (code == '\t' || code == '\r' || code == 0x1B) return true;  // acted on at the key press
  return editShortcut(ctl.handle(), code);
}

// Claiming Enter, Escape and Tab in the WM_GETDLGCODE answer keeps the dialog manager from acting
// on them itself.
LRESULT FileOpen::EditProc::OnMessage(Dialog& ctl, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETDLGCODE && owner_.dialog()) {
    switch (dialogCodeKey(lParam)) {
      case VK_ESCAPE:
        result.clear();
        EndDialog(owner_.dialog()->handle(), 0);
        return DLGC_WANTALLKEYS;
      case VK_RETURN:
        result = ctl.text();
        EndDialog(owner_.dialog()->handle(), 1);
        return DLGC_WANTALLKEYS;
      case VK_TAB:
        complete(ctl);
        return DLGC_WANTTAB;
      default: break;
    }
  }
  return SubClassDlg::OnMessage(ctl, message, wParam, lParam);
}

}  // namespace zentrel
