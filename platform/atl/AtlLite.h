// A small header-only layer for windows whose messages are handled by a C++ object through a
// message map: windows of a class registered for the object's type (CWindowImpl), existing
// controls subclassed by an object (CWindowImpl::SubclassWindow), and modeless or modal dialogs
// from a dialog template (CDialogImpl).
//
// The window is tied to its object by a window property; messages that arrive before the
// binding (a window being created) find the object through a per-thread "being created"
// pointer. Everything is ANSI: the project's texts are code page 932.
//
// Message maps:
//
//   class MyWnd : public atl::CWindowImpl<MyWnd> {
//    public:
//     BEGIN_MSG_MAP(MyWnd)
//       MESSAGE_HANDLER(WM_SIZE, OnSize)
//       COMMAND_ID_HANDLER(IDOK, OnOk)
//     END_MSG_MAP()
//     LRESULT OnSize(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
//     LRESULT OnOk(WORD code, WORD id, HWND control, BOOL& handled);
//   };
//
// A handler is entered with `handled` TRUE; setting it FALSE passes the message on (to the
// next entry of the map, then to the default processing). Unhandled messages of a window of a
// registered class go to DefWindowProcA, of a subclassed control to its previous procedure,
// of a dialog to the dialog manager's default processing.
#pragma once

#include <windows.h>

#include <cstdio>

namespace atl {

// The module whose resources (dialog templates) and class registrations are used: the module
// this header is compiled into, unless set.
inline HINSTANCE& moduleInstanceSlot() {
  static HINSTANCE instance = nullptr;
  return instance;
}

inline HINSTANCE ModuleInstance() {
  HINSTANCE& slot = moduleInstanceSlot();
  if (slot == nullptr) {
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&moduleInstanceSlot), &module))
      slot = module;
  }
  return slot;
}

inline void SetModuleInstance(HINSTANCE instance) { moduleInstanceSlot() = instance; }

// A window handle with the usual calls on it. Owns nothing.
class CWindow {
 public:
  HWND m_hWnd = nullptr;

  CWindow(HWND hwnd = nullptr) noexcept : m_hWnd(hwnd) {}
  operator HWND() const noexcept { return m_hWnd; }

  BOOL IsWindow() const noexcept { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
    return ::SendMessageA(m_hWnd, msg, wp, lp);
  }
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
    return ::PostMessageA(m_hWnd, msg, wp, lp);
  }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  BOOL SetWindowText(LPCSTR text) const { return ::SetWindowTextA(m_hWnd, text); }
  BOOL GetClientRect(RECT* rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) const {
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) const {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL ShowWindow(int show) const { return ::ShowWindow(m_hWnd, show); }
  BOOL UpdateWindow() const { return ::UpdateWindow(m_hWnd); }
  BOOL Invalidate(BOOL erase = TRUE) const { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  HWND SetFocus() const { return ::SetFocus(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
  BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
};

// What a message map implements: TRUE when the message was handled, its result in `result`.
class CMessageMap {
 public:
  virtual ~CMessageMap() = default;
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result,
                                    DWORD mapId) = 0;
};

namespace detail {

// The property that ties a window to its object.
inline LPCSTR thisProperty() { return "ORIVEL_ATL_THIS"; }

// The object whose window is being created on this thread (bound at its first message), in a
// TLS slot the module owns: freed when the module unloads, where a thread_local would bring the
// run-time's thread emulation and its slot for good.
class CreatingSlot {
 public:
  CreatingSlot() noexcept : index_(::TlsAlloc()) {}
  ~CreatingSlot() {
    if (index_ != TLS_OUT_OF_INDEXES) ::TlsFree(index_);
  }
  CreatingSlot(const CreatingSlot&) = delete;
  CreatingSlot& operator=(const CreatingSlot&) = delete;

  // Keeps the thread's last error, which reading a slot clears.
  void* get() const noexcept {
    if (index_ == TLS_OUT_OF_INDEXES) return nullptr;
    const DWORD error = ::GetLastError();
    void* object = ::TlsGetValue(index_);
    ::SetLastError(error);
    return object;
  }
  void set(void* object) noexcept {
    if (index_ != TLS_OUT_OF_INDEXES) ::TlsSetValue(index_, object);
  }

 private:
  DWORD index_;
};

inline CreatingSlot& creatingObject() {
  static CreatingSlot slot;
  return slot;
}

}  // namespace detail

// Shared by windows and dialogs: the handle, the message being processed, the binding.
class CWindowImplRoot : public CWindow, public CMessageMap {
 public:
  CWindowImplRoot() = default;
  CWindowImplRoot(const CWindowImplRoot&) = delete;
  CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;
  // Destroying the object never destroys its window; the owner destroys the window first.
  ~CWindowImplRoot() override = default;

  // The message being processed (valid inside a handler).
  const MSG* GetCurrentMessage() const noexcept { return currentMsg_; }

  // Called after the last message (WM_NCDESTROY) reached the window; the object is unbound.
  virtual void OnFinalMessage(HWND /*hwnd*/) {}

  // The object bound to a window by this layer, or null.
  static CWindowImplRoot* FromHandle(HWND hwnd) {
    return hwnd ? static_cast<CWindowImplRoot*>(::GetPropA(hwnd, detail::thisProperty()))
                : nullptr;
  }

 protected:
  bool bind(HWND hwnd) {
    if (!::SetPropA(hwnd, detail::thisProperty(), static_cast<CWindowImplRoot*>(this)))
      return false;
    m_hWnd = hwnd;
    return true;
  }
  void unbind() {
    if (m_hWnd) ::RemovePropA(m_hWnd, detail::thisProperty());
    m_hWnd = nullptr;
  }

  // Runs the map for one message; `fallback` gives the default processing.
  template <typename Fallback>
  LRESULT dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, Fallback fallback, bool& handled) {
    MSG current{hwnd, msg, wp, lp, 0, {0, 0}};
    const MSG* previous = currentMsg_;
    currentMsg_ = &current;
    LRESULT result = 0;
    handled = ProcessWindowMessage(hwnd, msg, wp, lp, result, 0) != FALSE;
    currentMsg_ = previous;
    if (!handled) result = fallback();
    return result;
  }

  const MSG* currentMsg_ = nullptr;
};

// How a CWindowImpl class is registered. A derived class may declare its own with
// DECLARE_WND_CLASS_EX(name, style, background).
struct WndClassInfo {
  LPCSTR name;       // null: a name made from the info's address
  UINT style;
  HBRUSH background;
  LPCSTR cursor;     // a system cursor id (IDC_ARROW by default)
  char generated[40];
  ATOM atom;         // non-zero once registered
};

// A window of a class registered for T, or an existing window subclassed by T.
template <typename T, typename TBase = CWindow>
class CWindowImpl : public CWindowImplRoot {
 public:
  static WndClassInfo& GetWndClassInfo() {
    static WndClassInfo info{nullptr, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                             IDC_ARROW, {}, 0};
    return info;
  }

  // Registers T's class (once) and creates the window; null on failure (GetLastError tells).
  HWND Create(HWND parent, const RECT* rect = nullptr, LPCSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, HMENU menuOrId = nullptr, LPVOID param = nullptr) {
    if (m_hWnd != nullptr) {
      ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    LPCSTR className = registerClass();
    if (className == nullptr) return nullptr;
    RECT area = rect ? *rect : RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    int width = rect ? area.right - area.left : CW_USEDEFAULT;
    int height = rect ? area.bottom - area.top : CW_USEDEFAULT;
    detail::CreatingSlot& creating = detail::creatingObject();
    void* outer = creating.get();
    creating.set(static_cast<CWindowImplRoot*>(this));
    HWND hwnd = ::CreateWindowExA(exStyle, className, name ? name : "", style, area.left,
                                  area.top, width, height, parent, menuOrId, ModuleInstance(),
                                  param);
    DWORD error = ::GetLastError();
    creating.set(outer);
    if (hwnd == nullptr && m_hWnd != nullptr) unbind();  // failed after the first message
    ::SetLastError(error);
    return hwnd;
  }

  // Makes this object handle the messages of an existing window. Fails when the object already
  // has a window or the window belongs to another object of this layer.
  BOOL SubclassWindow(HWND hwnd) {
    if (m_hWnd != nullptr || hwnd == nullptr || !::IsWindow(hwnd) || FromHandle(hwnd) != nullptr)
      return FALSE;
    if (!bind(hwnd)) return FALSE;
    ::SetLastError(0);
    LONG_PTR previous =
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    if (previous == 0 && ::GetLastError() != 0) {
      unbind();
      return FALSE;
    }
    previousProc_ = reinterpret_cast<WNDPROC>(previous);
    subclassed_ = true;
    return TRUE;
  }

  // Gives the window its previous procedure back (only while ours is the current one, so that a
  // later subclass is not cut off). Returns the window, or null when it could not be restored.
  HWND UnsubclassWindow() {
    if (!subclassed_ || m_hWnd == nullptr) return nullptr;
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) != &WindowProc)
      return nullptr;
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
    HWND hwnd = m_hWnd;
    unbind();
    previousProc_ = nullptr;
    subclassed_ = false;
    return hwnd;
  }

  bool IsSubclassed() const noexcept { return subclassed_; }

  // The default processing of the current message.
  LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (subclassed_ && previousProc_) return ::CallWindowProcA(previousProc_, m_hWnd, msg, wp, lp);
    return ::DefWindowProcA(m_hWnd, msg, wp, lp);
  }
  LRESULT DefWindowProc() {
    const MSG* m = GetCurrentMessage();
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CWindowImplRoot* root = FromHandle(hwnd);
    if (root == nullptr) {
      detail::CreatingSlot& creating = detail::creatingObject();
      root = static_cast<CWindowImplRoot*>(creating.get());
      if (root == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
      creating.set(nullptr);
      if (!static_cast<CWindowImpl*>(root)->bind(hwnd)) return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
    auto* self = static_cast<CWindowImpl*>(root);
    bool handled = false;
    LRESULT result = self->dispatch(
        hwnd, msg, wp, lp, [&] { return self->DefWindowProc(msg, wp, lp); }, handled);
    if (msg == WM_NCDESTROY) {
      // The window is gone: unbind, restore the procedure for whoever still holds the handle.
      if (self->subclassed_ &&
          reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == &WindowProc)
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->previousProc_));
      self->unbind();
      self->previousProc_ = nullptr;
      self->subclassed_ = false;
      self->OnFinalMessage(hwnd);
    }
    return result;
  }

 private:
  // Registers T's class once per module; its name, or null when registration failed. A class of
  // that name left by an earlier load of the module (classes of a DLL outlive its unloading) is
  // registered anew.
  static LPCSTR registerClass() {
    WndClassInfo& info = T::GetWndClassInfo();
    LPCSTR name = info.name;
    if (name == nullptr) {
      std::snprintf(info.generated, sizeof info.generated, "AtlLite:%p",
                    static_cast<void*>(&info));
      name = info.generated;
    }
    if (info.atom != 0) return name;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExA(ModuleInstance(), name, &wc)) {
      if (wc.lpfnWndProc == &WindowProc) {
        info.atom = 1;
        return name;
      }
      ::UnregisterClassA(name, ModuleInstance());
    }
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.style = info.style;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = ::LoadCursorA(nullptr, info.cursor);
    wc.hbrBackground = info.background;
    wc.lpszClassName = name;
    info.atom = ::RegisterClassExA(&wc);
    return info.atom != 0 ? name : nullptr;
  }

  WNDPROC previousProc_ = nullptr;
  bool subclassed_ = false;
};

// A dialog from template T::IDD of ModuleInstance(), modeless (Create) or modal (DoModal).
template <typename T, typename TBase = CWindow>
class CDialogImpl : public CWindowImplRoot {
 public:
  // Creates the modeless dialog; `initParam` arrives as the lParam of WM_INITDIALOG.
  // Null on failure (GetLastError tells).
  HWND Create(HWND parent, LPARAM initParam = 0) {
    if (m_hWnd != nullptr) {
      ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    modal_ = false;
    detail::CreatingSlot& creating = detail::creatingObject();
    void* outer = creating.get();
    creating.set(static_cast<CWindowImplRoot*>(this));
    HWND hwnd = ::CreateDialogParamA(ModuleInstance(), MAKEINTRESOURCEA(T::IDD), parent,
                                     &DialogProc, initParam);
    DWORD error = ::GetLastError();
    creating.set(outer);
    if (hwnd == nullptr && m_hWnd != nullptr) unbind();
    ::SetLastError(error);
    return hwnd;
  }

  // Runs the dialog modally; the value given to EndDialog, or -1 when it could not be created.
  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM initParam = 0) {
    if (m_hWnd != nullptr) return -1;
    modal_ = true;
    detail::CreatingSlot& creating = detail::creatingObject();
    void* outer = creating.get();
    creating.set(static_cast<CWindowImplRoot*>(this));
    INT_PTR result = ::DialogBoxParamA(ModuleInstance(), MAKEINTRESOURCEA(T::IDD), parent,
                                       &DialogProc, initParam);
    creating.set(outer);
    modal_ = false;
    return result;
  }

  // Ends a modal dialog (DestroyWindow ends a modeless one).
  BOOL EndDialog(INT_PTR result) { return ::EndDialog(m_hWnd, result); }

  bool IsModal() const noexcept { return modal_; }

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CWindowImplRoot* root = FromHandle(hwnd);
    if (root == nullptr) {
      detail::CreatingSlot& creating = detail::creatingObject();
      root = static_cast<CWindowImplRoot*>(creating.get());
      if (root == nullptr) return FALSE;
      creating.set(nullptr);
      if (!static_cast<CDialogImpl*>(root)->bind(hwnd)) return FALSE;
    }
    auto* self = static_cast<CDialogImpl*>(root);
    bool handled = false;
    LRESULT result = self->dispatch(hwnd, msg, wp, lp, [] { return LRESULT(0); }, handled);
    if (msg == WM_NCDESTROY) {
      self->unbind();
      self->OnFinalMessage(hwnd);
      return handled ? TRUE : FALSE;
    }
    if (!handled) return FALSE;
    // These messages give their result as the procedure's value; all others through
    // DWLP_MSGRESULT, with TRUE saying the message was processed.
    switch (msg) {
      case WM_INITDIALOG:
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_QUERYDRAGICON:
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
        return static_cast<INT_PTR>(result);
      default:
        ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
  }

 private:
  bool modal_ = false;
};

}  // namespace atl

// Message maps. Handlers are members of the class named in BEGIN_MSG_MAP.
#define BEGIN_MSG_MAP(theClass)                                                            \
 public:                                                                                   \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,            \
                            LRESULT& lResult, DWORD dwMsgMapID = 0) override {             \
    BOOL bHandled = TRUE;                                                                  \
    (void)hWnd;                                                                            \
    (void)uMsg;                                                                            \
    (void)wParam;                                                                          \
    (void)lParam;                                                                          \
    (void)lResult;                                                                         \
    (void)bHandled;                                                                        \
    if (dwMsgMapID == 0) {

// Any message `msg`: LRESULT func(UINT msg, WPARAM, LPARAM, BOOL& handled).
#define MESSAGE_HANDLER(msg, func)                         \
  if (uMsg == (msg)) {                                     \
    bHandled = TRUE;                                       \
    lResult = func(uMsg, wParam, lParam, bHandled);        \
    if (bHandled) return TRUE;                             \
  }

// Messages first..last: as MESSAGE_HANDLER.
#define MESSAGE_RANGE_HANDLER(first, last, func)           \
  if (uMsg >= (first) && uMsg <= (last)) {                 \
    bHandled = TRUE;                                       \
    lResult = func(uMsg, wParam, lParam, bHandled);        \
    if (bHandled) return TRUE;                             \
  }

// WM_COMMAND from control `id` with notification `code`:
// LRESULT func(WORD code, WORD id, HWND control, BOOL& handled).
#define COMMAND_HANDLER(id, code, func)                                                    \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {          \
    bHandled = TRUE;                                                                       \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                             \
  }

// WM_COMMAND from control or menu item `id`, any notification: as COMMAND_HANDLER.
#define COMMAND_ID_HANDLER(id, func)                                                       \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                      \
    bHandled = TRUE;                                                                       \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                             \
  }

// WM_NOTIFY from control `id` with code `cd`: LRESULT func(int id, LPNMHDR, BOOL& handled).
#define NOTIFY_HANDLER(id, cd, func)                                                       \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == (UINT_PTR)(id) &&  \
      reinterpret_cast<LPNMHDR>(lParam)->code == (UINT)(cd)) {                             \
    bHandled = TRUE;                                                                       \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);  \
    if (bHandled) return TRUE;                                                             \
  }

// Passes the message to another map (a base class's or a member's).
#define CHAIN_MSG_MAP(theChainClass)                                                        \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) \
    return TRUE;

#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                \
  if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) \
    return TRUE;

#define END_MSG_MAP() \
  }                   \
  return FALSE;       \
  }

// Registers the class of a CWindowImpl under a fixed name.
#define DECLARE_WND_CLASS_EX(className, classStyle, backgroundColor)                            \
  static ::atl::WndClassInfo& GetWndClassInfo() {                                              \
    static ::atl::WndClassInfo info{className, classStyle,                                     \
                                    reinterpret_cast<HBRUSH>((backgroundColor) + 1), IDC_ARROW, \
                                    {}, 0};                                                    \
    return info;                                                                               \
  }

#define DECLARE_WND_CLASS(className) DECLARE_WND_CLASS_EX(className, CS_DBLCLKS, COLOR_WINDOW)
