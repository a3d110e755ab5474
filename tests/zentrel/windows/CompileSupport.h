// The compile window driven through zentrel.dll's exports: an editor-like owner window, scripts
// for compile_child.exe, and a thread timer that looks into the window while COMPILE_START runs
// (the run loop dispatches it), inspects the box once a sentinel text has arrived and then
// answers the child's read with a typed line.
#pragma once

#include <windows.h>

#include <richedit.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "support/TestPaths.h"
#include "support/Zentrel.h"

namespace orivel::test::compile {

inline int asInt(HWND h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

inline void pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  }
}

// A script for compile_child.exe.
class Script {
 public:
  Script& write(const std::string& bytes) { return op('w', static_cast<unsigned>(bytes.size()), bytes); }
  Script& sleep(unsigned ms) { return op('s', ms); }
  Script& readLine() { return op('r', 0); }
  Script& env(const std::string& name) { return op('e', static_cast<unsigned>(name.size()), name); }
  Script& flood(unsigned kilobytes) { return op('f', kilobytes); }
  Script& hang() { return op('h', 0); }
  Script& exit(unsigned code) { return op('x', code); }
  const std::string& bytes() const { return bytes_; }

 private:
  Script& op(char c, unsigned value, const std::string& data = "") {
    bytes_ += c;
    bytes_.append(reinterpret_cast<const char*>(&value), 4);
    bytes_ += data;
    return *this;
  }
  std::string bytes_;
};

// The editor stand-in: a top-level window with an edit-like child.
class Editor {
 public:
  Editor() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrivelCompileTestEditor";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    RegisterClassA(&wc);
    frame = CreateWindowExA(0, "OrivelCompileTestEditor", "editor", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);
    pump();
  }
  ~Editor() { DestroyWindow(frame); }
  HWND frame = nullptr;
};

// The box's whole text as UTF-16, paragraph ends as '\n'.
inline std::wstring boxText(HWND box) {
  GETTEXTLENGTHEX lengthInfo{GTL_DEFAULT, 1200};
  const LRESULT length = SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthInfo), 0);
  if (length <= 0) return L"";
  std::wstring text(static_cast<std::size_t>(length) + 16, L'\0');
  GETTEXTEX get{};
  get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  const LRESULT got = SendMessageW(box, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                   reinterpret_cast<LPARAM>(&text[0]));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  for (wchar_t& c : text)
    if (c == L'\r') c = L'\n';
  return text;
}

// The character format of [start, end) of the box (the selection is changed).
inline CHARFORMAT2A formatAt(HWND box, LONG start, LONG end) {
  CHARRANGE range{start, end};
  SendMessageA(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2A cf;
  std::memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  SendMessageA(box, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return cf;
}

inline void typeInto(HWND box, const std::string& text) {
  for (unsigned char c : text) SendMessageA(box, WM_CHAR, c, 1);
}

// What one run looked like from inside.
struct Observed {
  bool found = false;          // the sentinel arrived
  bool ownerDisabled = false;  // while the child ran
  std::wstring text;           // the box's text at that moment
  std::string title;
  RECT window{};
};

// Watches the run of one COMPILE_START.
class Watcher {
 public:
  // `sentinel` marks the end of what is to be inspected; `inspect` runs once it arrived, with
  // the dialog and its box; then `answer` is typed followed by Enter (unless `answer` is null).
  Watcher(HWND owner, std::wstring sentinel, std::function<void(HWND, HWND)> inspect = nullptr,
          const char* answer = "", DWORD timeoutMs = 60000)
      : owner_(owner), sentinel_(std::move(sentinel)), inspect_(std::move(inspect)),
        answer_(answer ? answer : ""), typeAnswer_(answer != nullptr), timeout_(timeoutMs) {
    current() = this;
    began_ = GetTickCount();
    timer_ = SetTimer(nullptr, 0, 25, &Watcher::tick);
  }
  ~Watcher() {
    KillTimer(nullptr, timer_);
    current() = nullptr;
  }
  Observed observed;

  static HWND findDialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &isCompileDialog, reinterpret_cast<LPARAM>(&found));
    return found;
  }

 private:
  static BOOL CALLBACK isCompileDialog(HWND h, LPARAM p) {
    char cls[32] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") == 0 && GetDlgItem(h, 40001) != nullptr) {
      *reinterpret_cast<HWND*>(p) = h;
      return FALSE;
    }
    return TRUE;
  }
  static Watcher*& current() {
    static Watcher* w = nullptr;
    return w;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    Watcher* self = current();
    if (!self || self->busy_) return;
    self->busy_ = true;
    self->step();
    self->busy_ = false;
  }
  void step() {
    if (done_) return;
    HWND dialog = findDialog();
    if (!dialog) return;
    HWND box = GetDlgItem(dialog, 40001);
    const bool late = GetTickCount() - began_ > timeout_;
    const std::wstring text = boxText(box);
    if (text.find(sentinel_) == std::wstring::npos && !late) return;
    done_ = true;
    observed.found = !late || text.find(sentinel_) != std::wstring::npos;
    observed.ownerDisabled = owner_ && !IsWindowEnabled(owner_);
    observed.text = text;
    char title[256] = {};
    GetWindowTextA(dialog, title, sizeof title);
    observed.title = title;
    GetWindowRect(dialog, &observed.window);
    if (inspect_ && observed.found) inspect_(dialog, box);
    if (typeAnswer_) {
      typeInto(box, answer_);
      SendMessageA(box, WM_CHAR, '\r', 1);
    }
  }

  HWND owner_;
  std::wstring sentinel_;
  std::function<void(HWND, HWND)> inspect_;
  std::string answer_;
  bool typeAnswer_;
  DWORD timeout_;
  DWORD began_ = 0;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  bool done_ = false;
};

inline std::string readFile(const std::string& path) {
  std::string bytes;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

}  // namespace orivel::test::compile
