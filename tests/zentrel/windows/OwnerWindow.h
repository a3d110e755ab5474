// What the window tests share: an editor-like owner window of the test, the message pump that
// lets the windows under test work, and handles as the int the exports take.
#pragma once

#include <windows.h>

#include <cstdint>

#include "support/MessagePump.h"

namespace orivel::test {

inline int asInt(HWND h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

// Dispatches what is queued, three rounds 10 ms apart.
inline void pump() { pumpMessages(); }

// A shown, active top-level window of 640 x 480 at the screen's corner.
class OwnerWindow {
 public:
  OwnerWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrivelTestOwner";
    RegisterClassA(&wc);
    handle = CreateWindowExA(0, wc.lpszClassName, "editor", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ShowWindow(handle, SW_SHOW);
    SetActiveWindow(handle);
    pump();
  }
  ~OwnerWindow() { DestroyWindow(handle); }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND handle = nullptr;
};

}  // namespace orivel::test
