// INPUT_CREATE: the one-line input prompt.
#pragma once

#include <windows.h>

#include <string>

#include "rulib/window/BaseModalDlg.h"
#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class Input : public rulib::window::BaseModalDlg, public FamilyContext {
 public:
  static constexpr Family family = Family::Input;

  // Runs the dialog over owner; the entered text on OK, the empty text otherwise. The text stays
  // valid until the next run.
  const char* run(HWND owner, const char* title, const char* message, const char* defaultText);

  bool OnInitDialog(rulib::window::Dialog& dlg) override;
  bool OnCommand(rulib::window::Dialog& dlg, int id, int code) override;

 private:
  std::string result_;
  std::string title_;
  std::string message_;
  std::string default_;
};

// Runs a prompt's dialog. False, with the system's message in the last error, when the dialog
// could not be made (a bad owner handle, a missing template) or one of it already runs.
bool runPrompt(rulib::window::BaseModalDlg& dialog, HWND owner, int templateId);

}  // namespace zentrel
