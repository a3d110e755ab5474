// FILEOPEN_CREATE: the file-name prompt, a text box that completes names from a folder on Tab.
#pragma once

#include <windows.h>

#include <string>

#include "rulib/window/BaseModalDlg.h"
#include "rulib/window/SubClassDlg.h"
#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class FileOpen : public rulib::window::BaseModalDlg, public FamilyContext {
 public:
  static constexpr Family family = Family::FileOpen;

  // The edit box: the list keys, the Ctrl shortcuts, Enter, Escape and Tab; holds the result.
  class EditProc : public rulib::window::SubClassDlg {
   public:
    explicit EditProc(FileOpen& owner) : owner_(owner) {}
    bool OnKey(rulib::window::Dialog& ctl, bool down, WPARAM key, int repeat) override;
    bool OnChar(rulib::window::Dialog& ctl, WPARAM code, int repeat) override;
    LRESULT OnMessage(rulib::window::Dialog& ctl, UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string result;

   private:
    // Lists the folder's names that begin with the edit text and completes their common prefix.
    void complete(rulib::window::Dialog& ctl);
    FileOpen& owner_;
  };

  FileOpen();

  // Runs the dialog over owner: the edit text on Enter, the empty text on Escape or close. The
  // text stays valid until the next run.
  const char* run(HWND owner, const char* defaultName, const char* title, const char* folder);

  bool OnInitDialog(rulib::window::Dialog& dlg) override;

 private:
  EditProc editProc_;
  std::string folder_;
  std::string defaultName_;
  std::string title_;
};

}  // namespace zentrel
