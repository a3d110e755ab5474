/*
 * Redirects one control's window procedure to a shared static procedure, which finds the bound
 * SubClassDlg through a window property, turns each message into a virtual call and passes
 * anything unhandled to the procedure it replaced. SubclassEntries records controls by identifier
 * or by handle, so a window can bind all its handlers once the controls exist and release them
 * together.
 */
#include "rulib/window/SubClassDlg.h"

namespace rulib::window {

const char kWindowProp[] = "KESTRIN_WINDOW_PROP";

bool SubClassDlg::subclass(HWND control) {
  if (!control) return false;
  // SetWindowLongPtrA returns 0 both on failure and when the previous procedure was null, so the
  // error code is cleared first to tell these apart.
  SetLastError(0);
  const LONG_PTR old = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubClassDlg::procedure));
  if (!old && GetLastError() != 0) return false;
  replaced_ = reinterpret_cast<WNDPROC>(old);
  // The property is how the static procedure gets back to this object.
  SetPropA(control, kWindowProp, this);
  dialog_ = std::make_shared<Dialog>(control);
  return true;
}

void SubClassDlg::unsubclass() {
  if (!dialog_) return;
  const HWND control = dialog_->handle();
  SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced_));
  RemovePropA(control, kWindowProp);
  dialog_.reset();
}

LRESULT CALLBACK SubClassDlg::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<SubClassDlg*>(GetPropA(hwnd, kWindowProp));
  if (!self) return 0;
  // Keep the wrapper alive through the call even if a handler unsubclasses.
  std::shared_ptr<Dialog> holder = self->dialog_;
  if (!holder) return CallWindowProcA(self->replaced_, hwnd, message, wParam, lParam);
  Dialog& ctl = *holder;
  // Copied so that pass still reaches the replaced procedure after a handler unsubclasses.
  const WNDPROC replaced = self->replaced_;
  auto pass = [&] { return CallWindowProcA(replaced, hwnd, message, wParam, lParam); };
  LRESULT result = 1;
  // PreTranslate sees every message first; when it returns true, result (1 unless it sets another
  // value) is returned and nothing else runs.
  if (self->PreTranslate(ctl, message, wParam, lParam, result)) return result;
  bool handled = false;
  switch (message) {
    case WM_MOUSEMOVE: handled = self->OnMouseMove(ctl, MousePos(hwnd, lParam), wParam); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      handled = self->OnLButtonDown(ctl, MousePos(hwnd, lParam), message == WM_LBUTTONDBLCLK);
      break;
    case WM_LBUTTONUP: handled = self->OnLButtonUp(ctl, MousePos(hwnd, lParam)); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      handled = self->OnRButtonDown(ctl, MousePos(hwnd, lParam), message == WM_RBUTTONDBLCLK);
      break;
    case WM_RBUTTONUP: handled = self->OnRButtonUp(ctl, MousePos(hwnd, lParam)); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      handled = self->OnMButtonDown(ctl, MousePos(hwnd, lParam), message == WM_MBUTTONDBLCLK);
      break;
    case WM_MBUTTONUP: handled = self->OnMButtonUp(ctl, MousePos(hwnd, lParam)); break;
    case WM_MOUSEWHEEL: handled = self->OnMouseWheel(ctl, MousePos(hwnd, lParam), wheelNotches(wParam)); break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      handled = self->OnKey(ctl, message == WM_KEYDOWN, wParam, LOWORD(static_cast<DWORD_PTR>(lParam)));
      break;
    case WM_CHAR: handled = self->OnChar(ctl, wParam, LOWORD(static_cast<DWORD_PTR>(lParam))); break;
    case WM_INITDIALOG:
    case WM_COMMAND:
    case WM_DESTROY:
    case WM_CLOSE: {
      if (message == WM_INITDIALOG) handled = self->OnInitDialog(ctl);
      if (message == WM_COMMAND) handled = self->OnCommand(ctl, LOWORD(wParam), HIWORD(wParam));
      if (message == WM_DESTROY) handled = self->OnDestroy(ctl);
      if (message == WM_CLOSE) handled = self->OnClose(ctl);
      // These four messages answer 1 when handled, while the mouse, key and focus cases answer 0.
      return handled ? 1 : pass();
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      Dialog other(reinterpret_cast<HWND>(wParam));
      handled = message == WM_SETFOCUS ? self->OnSetFocus(ctl, other) : self->OnKillFocus(ctl, other);
      return handled ? 0 : pass();
    }
    case WM_NOTIFY: {
      result = 1;
      if (self->OnNotify(ctl, reinterpret_cast<NMHDR*>(lParam), result)) return result;
      return pass();
    }
    // Unlisted messages go to OnMessage, whose default passes them on; an override supplies the
    // result itself.
    default: return self->OnMessage(ctl, message, wParam, lParam);
  }
  return handled ? 0 : pass();
}

void SubclassEntries::add(HWND window, int id, SubClassDlg& handler) {
  entries_.push_back(SubclassEntry{id, &handler, nullptr});
  // With no window yet the entry is only recorded, and subclassAll binds it later.
  if (window) handler.subclass(GetDlgItem(window, id));
}

void SubclassEntries::add(HWND window, SubClassDlg& handler, HWND control) {
  entries_.push_back(SubclassEntry{0, &handler, control});
  if (window) handler.subclass(control);
}

void SubclassEntries::subclassAll(HWND window) {
  for (SubclassEntry& e : entries_) {
    // Handlers already bound are skipped, so calling this again after add does not subclass a
    // control twice.
    if (!e.handler->dialog()) e.handler->subclass(e.handle ? e.handle : GetDlgItem(window, e.id));
  }
}

void SubclassEntries::unsubclassAll() noexcept {
  for (SubclassEntry& e : entries_) e.handler->unsubclass();
}

}  // namespace rulib::window
