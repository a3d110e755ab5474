#include "tarnello/Listener.h"

#include <cstring>

#include "tarnello/Shared.h"

namespace tarnello {

namespace {
using PaneOutput = int(__cdecl*)(HWND, const char*);
using PaneGetWindow = HWND(__cdecl*)(HWND);

// The listening thread ends through FreeLibraryAndExitThread, so it holds a reference on this
// library while it runs: the library cannot be unloaded under it. stopListening and the thread
// race for the right to end it: the thread announces that it leaves, stopListening that it kills.
enum : LONG { kRunning, kLeaving, kKilled };

struct ProcessState {
  HMODULE pane = nullptr;
  PaneOutput output = nullptr;
  PaneGetWindow getWindow = nullptr;
  HANDLE thread = nullptr;
  DWORD threadId = 0;
  HANDLE event = nullptr;
  volatile LONG threadState = kRunning;
  volatile bool quit = false;  // set under the named mutex when it can be had in time
};

ProcessState g_state;
// Serialises starting and stopping within this process.
SRWLOCK g_lifecycle = SRWLOCK_INIT;

class LifecycleLock {
 public:
  LifecycleLock() noexcept { AcquireSRWLockExclusive(&g_lifecycle); }
  ~LifecycleLock() { ReleaseSRWLockExclusive(&g_lifecycle); }
  LifecycleLock(const LifecycleLock&) = delete;
  LifecycleLock& operator=(const LifecycleLock&) = delete;
};

HMODULE thisModule() noexcept {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&thisModule), &module);
  return module;
}

DWORD WINAPI listen(void* reference) {
  // The event handle of the process state: closed by stopLocked once this thread is gone, also
  // when it had to be terminated.
  HANDLE event = g_state.event;
  for (;;) {
    if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) break;
    SharedLock lock;
    if (!lock.held()) break;
    SharedSection& s = shared();
    if (s.pending == 1) {
      s.text[kTextCapacity - 1] = '\0';
      g_state.output(windowFromBits(s.editorWindow), s.text);
      s.text[0] = '\0';
    }
    s.pending = 0;
    if (g_state.quit) break;
    ResetEvent(event);
  }
  if (InterlockedCompareExchange(&g_state.threadState, kLeaving, kRunning) != kRunning) {
    for (;;) Sleep(INFINITE);  // being terminated
  }
  FreeLibraryAndExitThread(static_cast<HMODULE>(reference), 0);
  return 0;
}

void stopLocked(bool processExit) noexcept {
  if (g_state.thread) {
    {
      // A listener stuck in the pane's Output holds the mutex: it is ended below all the same.
      SharedLock lock(2000);
      g_state.quit = true;
    }
    if (g_state.event) SetEvent(g_state.event);
    if (!processExit && !waitAnswering(g_state.thread, 2000)) {
      if (InterlockedCompareExchange(&g_state.threadState, kKilled, kRunning) == kRunning) {
        TerminateThread(g_state.thread, 1);
        WaitForSingleObject(g_state.thread, 2000);
        FreeLibrary(thisModule());  // the reference the thread held; our caller holds another
      } else {
        WaitForSingleObject(g_state.thread, 2000);  // already on its way out
      }
    }
    CloseHandle(g_state.thread);
    g_state.thread = nullptr;
    g_state.threadId = 0;
  }
  if (g_state.event) {
    CloseHandle(g_state.event);
    g_state.event = nullptr;
  }
  if (g_state.pane) {
    if (!processExit) FreeLibrary(g_state.pane);
    g_state.pane = nullptr;
  }
  g_state.output = nullptr;
  g_state.getWindow = nullptr;
}
}  // namespace

void stopListening(bool processExit) noexcept {
  if (processExit) {
    // A thread that the exit ended may have held the lock: then there is nothing to stop.
    if (!TryAcquireSRWLockExclusive(&g_lifecycle)) return;
    stopLocked(true);
    ReleaseSRWLockExclusive(&g_lifecycle);
    return;
  }
  LifecycleLock lifecycle;
  stopLocked(false);
}

bool startListening(const char* panePath, HWND editorWindow) noexcept {
  LifecycleLock lifecycle;
  stopLocked(false);
  if (!panePath) return false;
  const std::size_t length = strnlen(panePath, kPathCapacity);
  if (length >= kPathCapacity) return false;  // would not fit whole: another file's name
  {
    SharedLock lock;
    if (!lock.held()) return false;
    std::memcpy(shared().panePath, panePath, length + 1);
  }
  rulib::ScopedModule pane(LoadLibraryA(panePath));
  if (!pane) return false;
  const auto output = reinterpret_cast<PaneOutput>(reinterpret_cast<void*>(GetProcAddress(pane.get(), "Output")));
  const auto getWindow =
      reinterpret_cast<PaneGetWindow>(reinterpret_cast<void*>(GetProcAddress(pane.get(), "GetWindowHandle")));
  if (!output || !getWindow || !GetProcAddress(pane.get(), "Push") || !GetProcAddress(pane.get(), "Pop")) return false;
  rulib::ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, kEventName));
  if (!event) return false;
  rulib::ScopedModule reference;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&listen), reference.put()))
    return false;
  SharedLock lock;
  if (!lock.held()) return false;
  g_state.pane = pane.get();
  g_state.output = output;
  g_state.getWindow = getWindow;
  g_state.event = event.get();
  g_state.quit = false;
  g_state.threadState = kRunning;
  SharedSection& s = shared();
  s.pending = 0;
  s.text[0] = '\0';
  s.editorWindow = windowBits(editorWindow);
  ResetEvent(event.get());
  g_state.thread = CreateThread(nullptr, 0, listen, reference.get(), 0, &g_state.threadId);
  if (!g_state.thread) {
    g_state.pane = nullptr;
    g_state.output = nullptr;
    g_state.getWindow = nullptr;
    g_state.event = nullptr;
    return false;
  }
  // The process state holds the pane and the event now, the thread the reference.
  pane.release();
  event.release();
  reference.release();
  return true;
}

HWND findPaneWindow() noexcept {
  SharedLock lock;
  if (!lock.held()) return nullptr;
  char path[kPathCapacity];
  std::memcpy(path, shared().panePath, kPathCapacity);
  path[kPathCapacity - 1] = '\0';
  if (!path[0]) return nullptr;
  HWND window = nullptr;
  if (const rulib::ScopedModule pane{LoadLibraryA(path)}) {
    if (const auto getWindow =
            reinterpret_cast<PaneGetWindow>(reinterpret_cast<void*>(GetProcAddress(pane.get(), "GetWindowHandle")))) {
      window = getWindow(windowFromBits(shared().editorWindow));
    }
  }
  return window;
}

}  // namespace tarnello
