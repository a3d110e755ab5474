// A modal dialog from a template of the module's resources; its messages become calls of
// virtual operations. The object lives across DoModal calls; its Dialog only while one runs.
#pragma once

#include <windows.h>

#include <memory>

#include "rulib/window/Dialog.h"
#include "rulib/window/SubClassDlg.h"

namespace rulib::window {

class BaseModalDlg {
 public:
  BaseModalDlg();
  virtual ~BaseModalDlg();
  BaseModalDlg(const BaseModalDlg&) = delete;
  BaseModalDlg& operator=(const BaseModalDlg&) = delete;

  virtual bool OnInitDialog(Dialog&) { return false; }
  virtual bool OnClose(Dialog& dlg) {
    EndDialog(dlg.handle(), 0);
    return false;
  }
  virtual bool OnDestroy(Dialog&) { return false; }
  virtual bool OnCommand(Dialog&, int /*id*/, int /*code*/) { return false; }
  virtual bool OnSize(Dialog&, WPARAM /*type*/, int /*width*/, int /*height*/) { return false; }
  virtual INT_PTR OnMessage(Dialog&, UINT, WPARAM, LPARAM) { return 0; }
  virtual bool PreTranslate(Dialog&, UINT, WPARAM, LPARAM, INT_PTR& /*result*/) { return false; }

  // DialogBoxParamA on the template of this module; its result unchanged.
  INT_PTR DoModal(const Wnd* parent, int templateId);

  // The running dialog, null while none runs.
  Dialog* dialog() const noexcept { return dialog_.get(); }
  HINSTANCE instance() const noexcept { return instance_; }

  // Controls to subclass: by identifier, or by handle on a dialog that already runs.
  void addSubclass(int id, SubClassDlg& handler);
  void addSubclass(SubClassDlg& handler, HWND control);

  static INT_PTR CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);

 private:
  INT_PTR dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  std::unique_ptr<Dialog> dialog_;
  HINSTANCE instance_;
  SubclassEntries entries_;
};

}  // namespace rulib::window
