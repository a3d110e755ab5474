// zentrel.dll loaded once for the menu, window and monitor tests, with typed calls of its
// exports and a top-level window of the test that stands in for the editor.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/MessagePump.h"
#include "support/TestPaths.h"
#include "support/Zentrel.h"

namespace desk {

inline std::unique_ptr<orivel::test::Dll>& dllSlot() {
  static std::unique_ptr<orivel::test::Dll> instance;
  return instance;
}

inline orivel::test::Dll& dll() {
  auto& slot = dllSlot();
  if (!slot) slot = std::make_unique<orivel::test::Dll>(orivel::test::zentrelPath());
  return *slot;
}

// Unloads the library (releasing every family context) and loads it afresh.
inline void reload() {
  dllSlot().reset();
  dll();
}

template <class F>
F* fn(const char* name) {
  return dll().fn<F>(name);
}

inline int asInt(HWND h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }
inline HWND asWindow(int h) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(h)); }

inline std::string lastError() { return fn<const char*()>("GETLASTERROR")(); }

// The regular-expression component the class searches compile their patterns with.
inline bool useComponent() {
  return fn<int(const char*)>("SETHMJREDLL")(orivel::test::windowsPath(JRECOMPAT_DLL).c_str()) == 1;
}

inline void pump() { orivel::test::pumpMessages(); }

// Registers a class with DefWindowProcA (once per name) and creates a window of it.
inline HWND makeWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height,
                       HWND parent = nullptr) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(GetModuleHandleA(nullptr), className, &wc)) {
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    RegisterClassA(&wc);
  }
  return CreateWindowExA(0, className, title, style, x, y, width, height, parent, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// A shown top-level window, destroyed with the object.
class TopWindow {
 public:
  TopWindow(const char* className, int x = 100, int y = 100, int width = 480, int height = 360)
      : handle(makeWindow(className, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height)) {
    SetForegroundWindow(handle);
    SetActiveWindow(handle);
    pump();
  }
  ~TopWindow() {
    if (IsWindow(handle)) DestroyWindow(handle);
  }
  TopWindow(const TopWindow&) = delete;
  TopWindow& operator=(const TopWindow&) = delete;
  HWND handle;
};

}  // namespace desk
