// outpane.dll: an output-pane library for tarnello (README.md). Each editor window of this
// process gets one pane, a top-level window that shows what Output printed; it obeys the
// commands close (1001) and clear (1009). The panes live on a thread of the library's own, so
// that they answer whichever thread prints. Everything a pane does is kept in a journal that
// tests read back.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char kPaneClass[] = "OrivelOutputPane";
const char kEditorProp[] = "OrivelOutputPaneEditor";
constexpr UINT kPrint = WM_APP + 1;      // lParam: zero-terminated text
constexpr UINT kOpenPane = WM_APP + 2;   // lParam: editor window; answers the pane
constexpr UINT kPush = WM_APP + 3;
constexpr UINT kPop = WM_APP + 4;        // answers 0 when nothing was pushed
constexpr int kEditId = 100;
constexpr WPARAM kCommandClose = 1001;
constexpr WPARAM kCommandClear = 1009;

HMODULE g_module = nullptr;
CRITICAL_SECTION g_lock;  // the journal and the start of the pane thread
std::string g_journal;    // records: kind byte, text, zero byte
HWND g_control = nullptr; // message-only window of the pane thread

void record(char kind, const char* text) {
  EnterCriticalSection(&g_lock);
  try {
    g_journal += kind;
    g_journal += text;
    g_journal += '\0';
  } catch (...) {
  }
  LeaveCriticalSection(&g_lock);
}

struct Pane {
  HWND edit = nullptr;
  std::vector<std::string> pushed;
};

std::string editText(HWND edit) {
  const int n = GetWindowTextLengthA(edit);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(edit, &text[0], n + 1)));
  return text;
}

LRESULT CALLBACK paneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Pane* pane = reinterpret_cast<Pane*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE: {
      pane = new (std::nothrow) Pane;
      if (!pane) return -1;
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
      pane->edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                   0, 0, 0, 0, window, reinterpret_cast<HMENU>(kEditId), g_module, nullptr);
      if (!pane->edit) return -1;
      SendMessageA(pane->edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
      return 0;
    }
    case WM_SIZE:
      if (pane) MoveWindow(pane->edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case kPrint: {
      const char* text = reinterpret_cast<const char*>(lParam);
      record('P', text);
      const int end = GetWindowTextLengthA(pane->edit);
      SendMessageA(pane->edit, EM_SETSEL, end, end);
      SendMessageA(pane->edit, EM_REPLACESEL, FALSE, lParam);
      return 1;
    }
    case kPush:
      try {
        pane->pushed.push_back(editText(pane->edit));
      } catch (...) {
        return 0;
      }
      record('U', "");
      return 1;
    case kPop:
      if (pane->pushed.empty()) return 0;
      SetWindowTextA(pane->edit, pane->pushed.back().c_str());
      pane->pushed.pop_back();
      record('O', "");
      return 1;
    case WM_COMMAND:
      if (wParam == kCommandClear) {
        SetWindowTextA(pane->edit, "");
        record('C', "");
        return 0;
      }
      if (wParam == kCommandClose) {
        record('X', "");
        DestroyWindow(window);
        return 0;
      }
      break;
    case WM_CLOSE:
      record('X', "");
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY:
      RemovePropA(window, kEditorProp);
      delete pane;
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Search {
  HWND editor;
  HWND found;
};

BOOL CALLBACK matchPane(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  char name[64];
  if (GetClassNameA(window, name, sizeof name) && std::strcmp(name, kPaneClass) == 0 &&
      GetPropA(window, kEditorProp) == search->editor) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND findPane(HWND editor) {
  Search search{editor, nullptr};
  EnumWindows(matchPane, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND openPane(HWND editor) {
  if (HWND pane = findPane(editor)) return pane;
  RECT r{0, 0, 640, 480};
  GetWindowRect(editor, &r);
  const int height = 160;
  // A framed popup below the editor, shown without taking the activation from the editor.
  HWND pane = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPaneClass, "Output", WS_POPUP | WS_BORDER,
                              r.left, r.bottom, r.right - r.left > 200 ? r.right - r.left : 640, height, nullptr,
                              nullptr, g_module, nullptr);
  if (!pane) return nullptr;
  SetPropA(pane, kEditorProp, editor);
  ShowWindow(pane, SW_SHOWNOACTIVATE);
  return pane;
}

LRESULT CALLBACK controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kOpenPane) return reinterpret_cast<LRESULT>(openPane(reinterpret_cast<HWND>(lParam)));
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Start {
  HANDLE ready;
  HWND control;
};

// The pane thread holds a reference on this library and runs until the process ends.
DWORD WINAPI paneThread(void* param) {
  auto* start = static_cast<Start*>(param);
  WNDCLASSA pc{};
  pc.lpfnWndProc = paneProc;
  pc.hInstance = g_module;
  pc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  pc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  pc.lpszClassName = kPaneClass;
  WNDCLASSA cc{};
  cc.lpfnWndProc = controlProc;
  cc.hInstance = g_module;
  cc.lpszClassName = "OrivelOutputPaneControl";
  if (RegisterClassA(&pc) && RegisterClassA(&cc)) {
    start->control = CreateWindowExA(0, cc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
  }
  const bool ok = start->control != nullptr;
  SetEvent(start->ready);
  if (ok) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  FreeLibraryAndExitThread(g_module, 0);
  return 0;
}

HWND control() {
  EnterCriticalSection(&g_lock);
  if (!g_control) {
    HMODULE reference = nullptr;
    Start start{CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr};
    if (start.ready && GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                          reinterpret_cast<LPCSTR>(&paneThread), &reference)) {
      if (HANDLE thread = CreateThread(nullptr, 0, paneThread, &start, 0, nullptr)) {
        WaitForSingleObject(start.ready, INFINITE);
        g_control = start.control;
        CloseHandle(thread);
      } else {
        FreeLibrary(reference);
      }
    }
    if (start.ready) CloseHandle(start.ready);
  }
  HWND result = g_control;
  LeaveCriticalSection(&g_lock);
  return result;
}

bool ownWindow(HWND editor) {
  DWORD process = 0;
  return IsWindow(editor) && GetWindowThreadProcessId(editor, &process) && process == GetCurrentProcessId();
}

}  // namespace

extern "C" {

// Prints a text in the pane of an editor window of this process, opening the pane first.
int __cdecl Output(HWND editor, const char* text) {
  if (!text || !ownWindow(editor)) return 0;
  HWND c = control();
  if (!c) return 0;
  HWND pane = reinterpret_cast<HWND>(SendMessageA(c, kOpenPane, 0, reinterpret_cast<LPARAM>(editor)));
  if (!pane) return 0;
  return static_cast<int>(SendMessageA(pane, kPrint, 0, reinterpret_cast<LPARAM>(text)));
}

// The pane of an editor window, in any process; null when it has none.
HWND __cdecl GetWindowHandle(HWND editor) { return editor ? findPane(editor) : nullptr; }

// Keeps the pane's text on a stack; Pop puts the last one back (0 when the stack is empty).
int __cdecl Push(HWND editor) {
  HWND pane = findPane(editor);
  return pane ? static_cast<int>(SendMessageA(pane, kPush, 0, 0)) : 0;
}

int __cdecl Pop(HWND editor) {
  HWND pane = findPane(editor);
  return pane ? static_cast<int>(SendMessageA(pane, kPop, 0, 0)) : 0;
}

// The journal of this process: records of a kind byte (P printed, C cleared, X closed, U pushed,
// O popped), the printed text and a zero byte. Copies what fits and answers the full size.
int __cdecl ReadJournal(char* buffer, int size) {
  EnterCriticalSection(&g_lock);
  const int n = static_cast<int>(g_journal.size());
  if (buffer && size > 0) std::memcpy(buffer, g_journal.data(), static_cast<std::size_t>(size < n ? size : n));
  LeaveCriticalSection(&g_lock);
  return n;
}

void __cdecl ResetJournal() {
  EnterCriticalSection(&g_lock);
  g_journal.clear();
  LeaveCriticalSection(&g_lock);
}

}  // extern "C"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    InitializeCriticalSection(&g_lock);
  } else if (reason == DLL_PROCESS_DETACH) {
    DeleteCriticalSection(&g_lock);
  }
  return TRUE;
}
