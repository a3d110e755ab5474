// A pane library whose Output does not return: it announces that it was entered and waits for
// the test to let it go (at most a minute). For tests of a listener stuck in the pane.
#include <windows.h>

extern "C" {

int __cdecl Output(HWND, const char*) {
  if (HANDLE entered = OpenEventA(EVENT_MODIFY_STATE, FALSE, "OrivelHangingPaneEntered")) {
    SetEvent(entered);
    CloseHandle(entered);
  }
  if (HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, "OrivelHangingPaneRelease")) {
    WaitForSingleObject(release, 60000);
    CloseHandle(release);
  }
  return 1;
}

HWND __cdecl GetWindowHandle(HWND) { return nullptr; }
int __cdecl Push(HWND) { return 0; }
int __cdecl Pop(HWND) { return 0; }

}  // extern "C"
