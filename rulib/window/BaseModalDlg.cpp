/*
 * Runs a modal dialog whose messages are routed to an object's virtual handlers. DoModal passes
 * the object as the init parameter. At WM_INITDIALOG the static procedure ties the object to the
 * dialog window with the kWindowProp property, creates the Dialog and subclasses the controls
 * registered so far. From then on it hands every message to dispatch, until WM_DESTROY drops the
 * Dialog and undoes the subclassing.
 */
#include "rulib/window/BaseModalDlg.h"

namespace rulib::window {

namespace {

// The module holding procedure, found by its address without taking a reference, so templates come
// from this library's resources; the executable's handle is the fallback.
HINSTANCE moduleOfDialogs() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&BaseModalDlg::procedure), &module)) {
    return GetModuleHandleA(nullptr);
  }
  return module;
}

}  // namespace

BaseModalDlg::BaseModalDlg() : instance_(moduleOfDialogs()) {}

BaseModalDlg::~BaseModalDlg() = default;

INT_PTR BaseModalDlg::DoModal(const Wnd* parent, int templateId) {
  return DialogBoxParamA(instance_, MAKEINTRESOURCEA(templateId), parent ? parent->handle() : nullptr,
                         &BaseModalDlg::procedure, reinterpret_cast<LPARAM>(this));
}

void BaseModalDlg::addSubclass(int id, SubClassDlg& handler) {
  entries_.add(dialog_ ? dialog_->handle() : nullptr, id, handler);
}

void BaseModalDlg::addSubclass(SubClassDlg& handler, HWND control) {
  entries_.add(dialog_ ? dialog_->handle() : nullptr, handler, control);
}

INT_PTR CALLBACK BaseModalDlg::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<BaseModalDlg*>(GetPropA(hwnd, kWindowProp));
  if (!self) {
    // Messages before WM_INITDIALOG, which carries the object, get the dialog manager's default
    // processing.
    if (message != WM_INITDIALOG || !lParam) return 0;
    self = reinterpret_cast<BaseModalDlg*>(lParam);
    try {
      self->dialog_ = std::make_unique<Dialog>(hwnd);
    } catch (...) {
      // The modal loop ends and DoModal returns -1.
      EndDialog(hwnd, -1);
      return 0;
    }
    SetPropA(hwnd, kWindowProp, self);
    self->entries_.subclassAll(hwnd);
  }
  if (!self->dialog_) return 0;
  try {
    return self->dispatch(hwnd, message, wParam, lParam);
  } catch (...) {
    // No exception may unwind through the dialog manager.
    return 0;
  }
}

INT_PTR BaseModalDlg::dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog& dlg = *dialog_;
  INT_PTR result = 0;
  if (PreTranslate(dlg, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_DESTROY: {
      const bool handled = OnDestroy(dlg);
      if (handled) RemovePropA(hwnd, kWindowProp);
      // With the Dialog gone, later messages stop at the null check in procedure.
      dialog_.reset();
      entries_.unsubclassAll();
      return handled ? 1 : 0;
    }
    case WM_SIZE:
      return OnSize(dlg, wParam, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))) ? 1 : 0;
    case WM_CLOSE: return OnClose(dlg) ? 1 : 0;
    case WM_INITDIALOG: return OnInitDialog(dlg) ? 1 : 0;
    case WM_COMMAND: return OnCommand(dlg, LOWORD(wParam), HIWORD(wParam)) ? 1 : 0;
    default: return OnMessage(dlg, message, wParam, lParam);
  }
}

}  // namespace rulib::window
