// EDIT_CREATE and EDIT_SETPOS: the edit prompt, a text box over a list of candidates that
// narrows as the user types and completes on Tab.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "rulib/window/BaseModalDlg.h"
#include "rulib/window/SubClassDlg.h"
#include "zentrel/frame/FamilyContext.h"
#include "zentrel/windows/EditCandidates.h"

namespace zentrel {

class Edit : public rulib::window::BaseModalDlg, public FamilyContext {
 public:
  static constexpr Family family = Family::Edit;

  // The edit box: the list keys, Space, the Ctrl shortcuts, Enter, Escape and Tab.
  class EditDlg : public rulib::window::SubClassDlg {
   public:
    explicit EditDlg(Edit& edit) : edit_(edit) {}
    bool OnKey(rulib::window::Dialog& ctl, bool down, WPARAM key, int repeat) override;
    bool OnChar(rulib::window::Dialog& ctl, WPARAM code, int repeat) override;
    LRESULT OnMessage(rulib::window::Dialog& ctl, UINT message, WPARAM wParam, LPARAM lParam) override;

   private:
    Edit& edit_;
  };

  Edit();

  // Runs the dialog over owner: the chosen text on Enter, the empty text on Escape or close.
  // A null defaultText is the empty text. The text stays valid until the next run.
  const char* run(HWND owner, const char* listfile, const char* title, const char* defaultText);
  void setPosition(int x, int y) noexcept {
    x_ = x;
    y_ = y;
  }

  bool OnInitDialog(rulib::window::Dialog& dlg) override;
  bool OnCommand(rulib::window::Dialog& dlg, int id, int code) override;

 private:
  HWND control(int id) const;
  // Empties the list and adds every candidate that begins with the edit text, then selects.
  void refill();
  void selectFromText();
  // Moves the list selection by delta; wrap goes round from one end to the other.
  void finish(int code, std::string result);
  void complete();

  EditDlg editDlg_;
  CandidateSet candidates_;
  std::vector<const std::string*> ordered_;  // the candidates in the list's order
  std::string result_;
  std::string title_;
  std::string listfile_;
  std::string default_;
  int x_ = -1;
  int y_ = -1;
};

// Shared by the two list prompts.
// Empties the list box and fills it with texts already in its order (sortForList), repainting
// once at the end.
void fillList(HWND list, const std::vector<const std::string*>& texts);
// Moves the selection of a list box by delta, kept inside the list; with wrap the step past one
// end goes to the other. Nothing for an empty list.
void moveListSelection(HWND list, int delta, bool wrap);
// Ctrl+A selects the whole text; Ctrl+C, V, X, Z copy, paste, cut, undo. Whether code was one.
bool editShortcut(HWND edit, WPARAM code);
// The key of a WM_GETDLGCODE query about a key press (0 for any other query).
WPARAM dialogCodeKey(LPARAM lParam);

}  // namespace zentrel
