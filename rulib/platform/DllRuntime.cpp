// The thread primitives the C and C++ run-times ask for inside a DLL, on the system's own
// slim locks instead of the run-time's pthread emulation.
//
// Linked statically into a DLL, the emulation gives every thread that touches it a thread
// record (a duplicated thread handle, an event) and takes a TLS slot, and gives none of them
// back when the DLL is unloaded: the unwinder touches it when the DLL registers its exception
// tables at load, thread-safe statics and exceptions touch it later. An editor that loads and
// frees the library for each macro run would lose two handles and a TLS slot per run and abort
// after about a thousand. Slim locks and condition variables hold no system object, so nothing
// outlives the module.
//
// These definitions take the place of the run-time's: the linker then never pulls the
// emulation in. If new code needs more of it (std::thread, thread_local), the link fails with
// duplicate symbols rather than leaking quietly. The exception state per thread comes from
// here too: the run-time keeps it in a thread_local, which needs the emulation's keys.
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK gGuardLock = SRWLOCK_INIT;
CONDITION_VARIABLE gGuardChanged = CONDITION_VARIABLE_INIT;

unsigned char* guardBytes(long long* guard) { return reinterpret_cast<unsigned char*>(guard); }

// The pthread emulation's static initialiser of a mutex.
constexpr std::intptr_t kStaticMutex = -1;

// A pthread_mutex_t word used as a slim lock: the static initialiser becomes an unlocked lock
// at first use (the exchange succeeds for exactly one thread; the others see a lock state).
PSRWLOCK slimLock(std::intptr_t* mutex) {
  InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(mutex), nullptr,
                                    reinterpret_cast<void*>(kStaticMutex));
  static_assert(sizeof(SRWLOCK) == sizeof(std::intptr_t), "a slim lock fits the mutex word");
  return reinterpret_cast<PSRWLOCK>(mutex);
}

enum OnceState : long { kOnceNotRun = 0, kOnceRunning = 1, kOnceDone = 2 };

// The exception state of one thread: the stack of caught exceptions and the count of uncaught
// ones (two words; room is left for more). Blocks live until the module unloads.
struct ExceptionBlock {
  ExceptionBlock* next;
  void* globals[4];
};

SRWLOCK gExceptionLock = SRWLOCK_INIT;
DWORD gExceptionSlot = TLS_OUT_OF_INDEXES;
ExceptionBlock* gExceptionBlocks = nullptr;
bool gUnloading = false;
// For a thread whose block cannot be made, and for anything thrown while the module unloads.
ExceptionBlock gSpareBlock;

ExceptionBlock* exceptionBlock() {
  const DWORD error = GetLastError();  // reading a slot clears it; a throw must keep it
  DWORD slot = __atomic_load_n(&gExceptionSlot, __ATOMIC_ACQUIRE);
  ExceptionBlock* block = nullptr;
  if (slot != TLS_OUT_OF_INDEXES) block = static_cast<ExceptionBlock*>(TlsGetValue(slot));
  if (!block) {
    AcquireSRWLockExclusive(&gExceptionLock);
    if (!gUnloading) {
      if (gExceptionSlot == TLS_OUT_OF_INDEXES) __atomic_store_n(&gExceptionSlot, TlsAlloc(), __ATOMIC_RELEASE);
      slot = gExceptionSlot;
      if (slot != TLS_OUT_OF_INDEXES) {
        block = static_cast<ExceptionBlock*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ExceptionBlock)));
        if (block && TlsSetValue(slot, block)) {
          block->next = gExceptionBlocks;
          gExceptionBlocks = block;
        } else if (block) {
          HeapFree(GetProcessHeap(), 0, block);
          block = nullptr;
        }
      }
    }
    ReleaseSRWLockExclusive(&gExceptionLock);
    if (!block) block = &gSpareBlock;
  }
  SetLastError(error);
  return block;
}

// Gives the slot and every thread's block back when the module unloads.
struct ExceptionBlocksRelease {
  ~ExceptionBlocksRelease() {
    AcquireSRWLockExclusive(&gExceptionLock);
    gUnloading = true;
    if (gExceptionSlot != TLS_OUT_OF_INDEXES) TlsFree(gExceptionSlot);
    __atomic_store_n(&gExceptionSlot, TLS_OUT_OF_INDEXES, __ATOMIC_RELEASE);
    while (ExceptionBlock* block = gExceptionBlocks) {
      gExceptionBlocks = block->next;
      HeapFree(GetProcessHeap(), 0, block);
    }
    ReleaseSRWLockExclusive(&gExceptionLock);
  }
} gExceptionBlocksRelease;

}  // namespace

extern "C" {

// Function-local statics (Itanium C++ ABI guard object): byte 0 is set once the object is
// initialised (the compiler's inline fast path reads it); byte 1 marks an initialisation in
// progress.
int __cxa_guard_acquire(long long* guard) {
  unsigned char* g = guardBytes(guard);
  if (__atomic_load_n(&g[0], __ATOMIC_ACQUIRE)) return 0;
  AcquireSRWLockExclusive(&gGuardLock);
  for (;;) {
    if (__atomic_load_n(&g[0], __ATOMIC_ACQUIRE)) {
      ReleaseSRWLockExclusive(&gGuardLock);
      return 0;
    }
    if (!g[1]) {
      g[1] = 1;
      ReleaseSRWLockExclusive(&gGuardLock);
      return 1;
    }
    // Another thread is initialising this object: wait until it finishes or gives up.
    SleepConditionVariableSRW(&gGuardChanged, &gGuardLock, INFINITE, 0);
  }
}

void __cxa_guard_release(long long* guard) {
  unsigned char* g = guardBytes(guard);
  AcquireSRWLockExclusive(&gGuardLock);
  g[1] = 0;
  __atomic_store_n(&g[0], 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&gGuardLock);
  WakeAllConditionVariable(&gGuardChanged);
}

void __cxa_guard_abort(long long* guard) {
  AcquireSRWLockExclusive(&gGuardLock);
  guardBytes(guard)[1] = 0;
  ReleaseSRWLockExclusive(&gGuardLock);
  WakeAllConditionVariable(&gGuardChanged);
}

// The mutexes of the unwinder's table registry and of the exception allocator's reserve.
// They are plain (not recursive) and never held across a wait, which a slim lock serves.
int pthread_mutex_init(std::intptr_t* mutex, const void* /*attributes*/) {
  *mutex = 0;
  return 0;
}

int pthread_mutex_destroy(std::intptr_t*) { return 0; }

int pthread_mutex_lock(std::intptr_t* mutex) {
  AcquireSRWLockExclusive(slimLock(mutex));
  return 0;
}

int pthread_mutex_unlock(std::intptr_t* mutex) {
  ReleaseSRWLockExclusive(slimLock(mutex));
  return 0;
}

int pthread_once(long* once, void (*run)()) {
  if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == kOnceDone) return 0;
  long expected = kOnceNotRun;
  if (__atomic_compare_exchange_n(once, &expected, kOnceRunning, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    run();
    __atomic_store_n(once, kOnceDone, __ATOMIC_RELEASE);
    return 0;
  }
  while (__atomic_load_n(once, __ATOMIC_ACQUIRE) != kOnceDone) SwitchToThread();
  return 0;
}

// The C++ run-time's exception state of the calling thread.
void* __cxa_get_globals() noexcept { return exceptionBlock()->globals; }
void* __cxa_get_globals_fast() noexcept { return exceptionBlock()->globals; }

}  // extern "C"
