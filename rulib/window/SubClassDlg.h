// Subclassing of one existing control: its messages become calls of virtual operations.
// Always a member of the class that uses it; never deleted through a base pointer.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "rulib/window/Dialog.h"

namespace rulib::window {

class SubClassDlg {
 public:
  SubClassDlg() = default;
  SubClassDlg(const SubClassDlg&) = delete;
  SubClassDlg& operator=(const SubClassDlg&) = delete;
  // Releases the wrapper; the window procedure is not put back.
  ~SubClassDlg() = default;

  std::shared_ptr<Dialog> dialog() const { return dialog_; }

  virtual bool OnInitDialog(Dialog&) { return false; }
  virtual bool OnClose(Dialog&) { return false; }
  virtual bool OnDestroy(Dialog&) { return false; }
  virtual bool OnSetFocus(Dialog&, Dialog& /*other*/) { return false; }
  virtual bool OnKillFocus(Dialog&, Dialog& /*other*/) { return false; }
  virtual bool OnMouseMove(Dialog&, const MousePos&, WPARAM /*keys*/) { return false; }
  virtual bool OnLButtonDown(Dialog&, const MousePos&, bool /*doubleClick*/) { return false; }
  virtual bool OnLButtonUp(Dialog&, const MousePos&) { return false; }
  virtual bool OnRButtonDown(Dialog&, const MousePos&, bool /*doubleClick*/) { return false; }
  virtual bool OnRButtonUp(Dialog&, const MousePos&) { return false; }
  virtual bool OnMButtonDown(Dialog&, const MousePos&, bool /*doubleClick*/) { return false; }
  virtual bool OnMButtonUp(Dialog&, const MousePos&) { return false; }
  virtual bool OnMouseWheel(Dialog&, const MousePos&, int /*notches*/) { return false; }
  virtual bool OnKey(Dialog&, bool /*down*/, WPARAM /*key*/, int /*repeat*/) { return false; }
  virtual bool OnChar(Dialog&, WPARAM /*code*/, int /*repeat*/) { return false; }
  virtual bool OnCommand(Dialog&, int /*id*/, int /*code*/) { return false; }
  virtual bool OnNotify(Dialog&, NMHDR*, LRESULT& /*result*/) { return false; }
  virtual LRESULT OnMessage(Dialog& ctl, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(replaced_, ctl.handle(), message, wParam, lParam);
  }
  virtual bool PreTranslate(Dialog&, UINT, WPARAM, LPARAM, LRESULT& /*result*/) { return false; }

  // Replaces the control's window procedure and binds the control to this object.
  bool subclass(HWND control);
  // Puts the procedure back and unbinds (only while bound).
  void unsubclass();

 protected:
  WNDPROC replaced() const noexcept { return replaced_; }

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  WNDPROC replaced_ = nullptr;
  std::shared_ptr<Dialog> dialog_;
};

// A control registered for subclassing: by identifier (handle null) or by handle (id 0).
struct SubclassEntry {
  int id = 0;
  SubClassDlg* handler = nullptr;
  HWND handle = nullptr;
};

// The registered entries of a window or dialog.
class SubclassEntries {
 public:
  // Registers; subclasses at once when the window exists.
  void add(HWND window, int id, SubClassDlg& handler);
  void add(HWND window, SubClassDlg& handler, HWND control);
  void subclassAll(HWND window);
  void unsubclassAll() noexcept;
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::vector<SubclassEntry> entries_;
};

// The name of the property that ties a window to its object.
extern const char kWindowProp[];

}  // namespace rulib::window
