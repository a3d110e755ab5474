// Dispatches what the test thread's windows have been sent, for a few rounds with a pause between
// them, so that posted and follow-up messages arrive too.
#pragma once

#include <windows.h>

namespace orivel::test {

inline void pumpMessages(DWORD pauseMs = 10, int rounds = 3) {
  MSG msg;
  for (int round = 0; round < rounds; ++round) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(pauseMs);
  }
}

}  // namespace orivel::test
