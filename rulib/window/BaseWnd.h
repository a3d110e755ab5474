// A window class of its own: the object registers the class, creates popup windows of it and
// receives their messages as calls of virtual operations. The window is tied to the object by
// the window property kWindowProp between WM_CREATE and the cleanup of WM_DESTROY.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "rulib/window/SubClassDlg.h"
#include "rulib/window/Window.h"

namespace rulib::window {

class BaseWnd {
 public:
  BaseWnd(std::string className, DWORD style);
  // Does not destroy the window. Unregisters the class when no window of it is left.
  virtual ~BaseWnd();
  BaseWnd(const BaseWnd&) = delete;
  BaseWnd& operator=(const BaseWnd&) = delete;

  virtual bool OnCreate(WndContext&) { return false; }
  virtual bool OnDestroy(WndContext&) { return true; }
  virtual bool OnClose(WndContext&) { return false; }
  virtual bool OnPaint(WndContext&) { return false; }
  virtual bool OnSize(WndContext&, WPARAM /*type*/, int /*width*/, int /*height*/) { return false; }
  virtual bool OnSetFocus(WndContext&, WndContext& /*losing*/) { return false; }
  virtual bool OnKillFocus(WndContext&, WndContext& /*gaining*/) { return false; }
  virtual bool OnMouseMove(WndContext&, const MousePos&, WPARAM /*keys*/) { return false; }
  virtual bool OnLButtonDown(WndContext&, const MousePos&, bool /*doubleClick*/) { return false; }
  virtual bool OnLButtonUp(WndContext&, const MousePos&) { return false; }
  virtual bool OnRButtonDown(WndContext&, const MousePos&, bool /*doubleClick*/) { return false; }
  virtual bool OnRButtonUp(WndContext&, const MousePos&) { return false; }
  virtual bool OnMButtonDown(WndContext&, const MousePos&, bool /*doubleClick*/) { return false; }
  virtual bool OnMButtonUp(WndContext&, const MousePos&) { return false; }
  virtual bool OnMouseWheel(WndContext&, const MousePos&, int /*notches*/, int /*keys*/) { return false; }
  virtual bool OnKey(WndContext&, bool /*down*/, WPARAM /*key*/, int /*repeat*/) { return false; }
  virtual bool OnChar(WndContext&, WPARAM /*code*/, int /*repeat*/) { return false; }
  virtual bool OnImeResult(WndContext&) { return false; }
  virtual bool OnHScroll(WndContext&, int /*delta*/) { return false; }
  virtual bool OnVScroll(WndContext&, int /*delta*/) { return false; }
  virtual bool OnCommand(WndContext&, int /*id*/, int /*code*/) { return false; }
  virtual bool OnNotify(WndContext&, NMHDR*, LRESULT& /*result*/) { return false; }
  virtual bool OnDropFiles(const std::vector<std::string>& /*files*/) { return false; }
  virtual bool PreTranslate(WndContext&, UINT, WPARAM, LPARAM, LRESULT& /*result*/) { return false; }

  // Registers the class when needed and creates the window (owned by parent when given).
  // The context that WM_CREATE attached, or null (also when a window already exists).
  WndContext* Create(const Wnd* parent, HCURSOR cursor);

  // The window's context, null while no window is tied to the object.
  WndContext* context() const noexcept { return ctx_.get(); }
  HWND handle() const noexcept { return ctx_ ? ctx_->handle() : nullptr; }
  const std::string& className() const noexcept { return className_; }
  HINSTANCE instance() const noexcept { return instance_; }
  void setQuitOnDestroy(bool on) noexcept { quitOnDestroy_ = on; }

  // Controls to subclass: by identifier, or by handle on a window that already exists.
  void addSubclass(int id, SubClassDlg& handler);
  void addSubclass(SubClassDlg& handler, HWND control);

  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);

 private:
  LRESULT dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  int scrollDelta(HWND hwnd, int bar, WPARAM wParam) const;

  std::unique_ptr<WndContext> ctx_;
  DWORD style_;
  std::string className_;
  bool quitOnDestroy_ = false;
  HINSTANCE instance_;
  SubclassEntries entries_;
};

}  // namespace rulib::window
