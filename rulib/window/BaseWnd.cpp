/*
 * Registers a window class whose procedure routes messages to an object's virtual handlers, and
 * creates a window of it. Create passes the object through CreateWindowExA. At WM_CREATE the
 * static procedure builds the WndContext and ties object and window with the kWindowProp property.
 * From then on dispatch turns each message into a handler call, falling back to DefWindowProcA
 * when the handler returns false, until the WM_DESTROY cleanup unties them.
 */
#include "rulib/window/BaseWnd.h"

#include <imm.h>
#include <shellapi.h>

namespace rulib::window {

namespace {

// The module that holds this code (the DLL that registers the classes).
HINSTANCE thisModule() {
  // Found from the address of procedure without taking a reference; the executable's handle is the
  // fallback.
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&BaseWnd::procedure), &module)) {
    return GetModuleHandleA(nullptr);
  }
  return module;
}

}  // namespace

BaseWnd::BaseWnd(std::string className, DWORD style)
    : style_(style), className_(std::move(className)), instance_(thisModule()) {}

BaseWnd::~BaseWnd() {
  // FindWindowA looks for a top-level window of the class; only when none is left is the class
  // unregistered.
  if (!FindWindowA(className_.c_str(), nullptr)) UnregisterClassA(className_.c_str(), instance_);
  if (ctx_ && IsWindow(ctx_->handle()) && GetPropA(ctx_->handle(), kWindowProp) == this) {
    // A window still tied to a dying object gets the default processing from now on.
    RemovePropA(ctx_->handle(), kWindowProp);
  }
}

WndContext* BaseWnd::Create(const Wnd* parent, HCURSOR cursor) {
  if (ctx_) return nullptr;
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  // An already registered class is reused as it stands, so the cursor applies only at the first
  // registration.
  if (!GetClassInfoExA(instance_, className_.c_str(), &existing)) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &BaseWnd::procedure;
    wc.hInstance = instance_;
    wc.hCursor = cursor;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className_.c_str();
    if (!RegisterClassExA(&wc)) return nullptr;
  }
  // Passing this as the creation parameter lets WM_CREATE, sent before CreateWindowExA returns,
  // build ctx_; the pointer returned below is therefore the context already attached.
  HWND hwnd = CreateWindowExA(0, className_.c_str(), "", style_, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                              parent ? parent->handle() : nullptr, nullptr, instance_, this);
  TraceFunction trace = traceFunction();
  if (!hwnd) {
    const DWORD error = GetLastError();
    if (trace) trace("rulib::window::BaseWnd::Create : ウィンドウ生成失敗．エラーコード：%lu", error);
    return nullptr;
  }
  if (trace) {
    trace("rulib::window::BaseWnd::Create : ウィンドウ生成．ハンドル%lu クラス名%s",
          static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)), className_.c_str());
  }
  return ctx_.get();
}

void BaseWnd::addSubclass(int id, SubClassDlg& handler) { entries_.add(handle(), id, handler); }
void BaseWnd::addSubclass(SubClassDlg& handler, HWND control) { entries_.add(handle(), handler, control); }

// Converts a scroll request into a position change: lines by 1, pages by nPage, the thumb by
// nTrackPos - nPos. With nPos 30, SB_THUMBTRACK at 50 gives 20 and SB_BOTTOM with nMax 99 gives
// 69; a failed GetScrollInfo gives 0.
int BaseWnd::scrollDelta(HWND hwnd, int bar, WPARAM wParam) const {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(hwnd, bar, &si)) return 0;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -static_cast<int>(si.nPage);
    case SB_PAGEDOWN: return static_cast<int>(si.nPage);
    case SB_THUMBTRACK: return si.nTrackPos - si.nPos;
    case SB_TOP: return si.nMin - si.nPos;
    case SB_BOTTOM: return si.nMax - si.nPos;
    default: return 0;
  }
}

LRESULT CALLBACK BaseWnd::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<BaseWnd*>(GetPropA(hwnd, kWindowProp));
  if (!self) {
    // Messages before WM_CREATE, such as WM_NCCREATE, come while no object is known and get
    // default processing.
    if (message != WM_CREATE) return DefWindowProcA(hwnd, message, wParam, lParam);
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    self = cs ? static_cast<BaseWnd*>(cs->lpCreateParams) : nullptr;
    if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
    try {
      self->ctx_ = std::make_unique<WndContext>(hwnd);
    } catch (...) {
      return -1;  // creation fails
    }
    SetPropA(hwnd, kWindowProp, self);
  }
  if (!self->ctx_) return DefWindowProcA(hwnd, message, wParam, lParam);
  try {
    return self->dispatch(hwnd, message, wParam, lParam);
  } catch (...) {
    // No exception may unwind through the system's message dispatch.
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

LRESULT BaseWnd::dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WndContext& ctx = *ctx_;
  // PreTranslate sees every message first; when it returns true, its result (1 unless it sets
  // another) is returned unchanged.
  LRESULT result = 1;
  if (PreTranslate(ctx, message, wParam, lParam, result)) return result;
  auto def = [&] { return DefWindowProcA(hwnd, message, wParam, lParam); };
  const int low = LOWORD(static_cast<DWORD_PTR>(lParam));
  const int high = HIWORD(static_cast<DWORD_PTR>(lParam));
  bool handled = false;
  switch (message) {
    case WM_CREATE: {
      const LRESULT r = OnCreate(ctx) ? 0 : def();
      // Controls registered by identifier before the window existed are subclassed here, after
      // OnCreate, so controls it creates are found.
      entries_.subclassAll(hwnd);
      return r;
    }
    case WM_DESTROY: {
      // An OnDestroy returning false keeps the property and context, and the window gets default
      // processing.
      if (!OnDestroy(ctx)) return def();
      RemovePropA(hwnd, kWindowProp);
      ctx_.reset();
      entries_.unsubclassAll();
      // With quitOnDestroy_ set, WM_QUIT is posted so the thread's message loop ends.
      if (quitOnDestroy_) PostQuitMessage(0);
      return 0;
    }
    case WM_CLOSE: handled = OnClose(ctx); break;
    case WM_PAINT: handled = OnPaint(ctx); break;
    case WM_SIZE: handled = OnSize(ctx, wParam, low, high); break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      WndContext other(reinterpret_cast<HWND>(wParam));
      handled = message == WM_SETFOCUS ? OnSetFocus(ctx, other) : OnKillFocus(ctx, other);
      break;
    }
    case WM_MOUSEMOVE: handled = OnMouseMove(ctx, MousePos(hwnd, lParam), wParam); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      handled = OnLButtonDown(ctx, MousePos(hwnd, lParam), message == WM_LBUTTONDBLCLK);
      break;
    case WM_LBUTTONUP: handled = OnLButtonUp(ctx, MousePos(hwnd, lParam)); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      handled = OnRButtonDown(ctx, MousePos(hwnd, lParam), message == WM_RBUTTONDBLCLK);
      break;
    case WM_RBUTTONUP: handled = OnRButtonUp(ctx, MousePos(hwnd, lParam)); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      handled = OnMButtonDown(ctx, MousePos(hwnd, lParam), message == WM_MBUTTONDBLCLK);
      break;
    case WM_MBUTTONUP: handled = OnMButtonUp(ctx, MousePos(hwnd, lParam)); break;
    case WM_MOUSEWHEEL:
      handled = OnMouseWheel(ctx, MousePos(hwnd, lParam), wheelNotches(wParam), LOWORD(wParam));
      break;
    case WM_KEYDOWN:
    case WM_KEYUP: handled = OnKey(ctx, message == WM_KEYDOWN, wParam, low); break;
    case WM_CHAR: handled = OnChar(ctx, wParam, low); break;
    case WM_IME_COMPOSITION:
      // Only a finished result string goes to OnImeResult; composition updates keep the default
      // processing.
      if (!(static_cast<DWORD>(lParam) & GCS_RESULTSTR)) return def();
      handled = OnImeResult(ctx);
      break;
    // Returning 0 without DefWindowProcA keeps the system from turning the character into WM_CHAR
    // messages, so composed text arrives only through OnImeResult.
    case WM_IME_CHAR: return 0;
    case WM_HSCROLL: handled = OnHScroll(ctx, scrollDelta(hwnd, SB_HORZ, wParam)); break;
    case WM_VSCROLL: handled = OnVScroll(ctx, scrollDelta(hwnd, SB_VERT, wParam)); break;
    case WM_COMMAND: handled = OnCommand(ctx, LOWORD(wParam), HIWORD(wParam)); break;
    case WM_NOTIFY:
      result = 1;
      if (OnNotify(ctx, reinterpret_cast<NMHDR*>(lParam), result)) return result;
      return def();
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::string> files;
      // Index 0xFFFFFFFF asks for the number of files. Each name's length excludes the terminating
      // zero, so one more byte is given and resize then drops it.
      const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(length + 1, '\0');
        const UINT got = DragQueryFileA(drop, i, name.data(), length + 1);
        name.resize(got);
        files.push_back(std::move(name));
      }
      // The drop handle is released before the handler runs, and the window answers 0 whatever
      // OnDropFiles returns.
      DragFinish(drop);
      OnDropFiles(files);
      return 0;
    }
    default: return def();
  }
  // A handler returning true answers 0; otherwise the default processing gives the result.
  return handled ? 0 : def();
}

}  // namespace rulib::window
