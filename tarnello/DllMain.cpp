// Nothing happens on attach; on detach the listener stops and the pane library goes. Thread
// attach keeps the record of the listener: the listening thread must always be found again.
#include <windows.h>

#include "tarnello/Listener.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) {
    // While the listening thread runs it holds a reference on this library, so an unload
    // (reserved null) comes after it has ended; at process exit it has been ended by the system.
    tarnello::stopListening(reserved != nullptr);
  }
  return TRUE;
}
