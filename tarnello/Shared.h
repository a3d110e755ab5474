// What every process that loads tarnello.dll shares: one data section, the named mutex that
// guards it and the named event that wakes the editor's listening thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "rulib/Scoped.h"

namespace tarnello {

constexpr std::size_t kTextCapacity = 1024;
constexpr std::size_t kPathCapacity = 260;

struct SharedSection {
  char text[kTextCapacity];      // the chunk waiting to be printed, zero-terminated
  char panePath[kPathCapacity];  // the pane library given to LoadDLL, zero-terminated
  std::uint32_t editorWindow;    // the editor window given to LoadDLL or SetHidemaru
  std::uint32_t pending;         // 1 while a chunk waits in text
};

// The section itself (".kestrin", shared between processes).
SharedSection& shared() noexcept;

extern const char kMutexName[];
extern const char kEventName[];

// Window handles travel as their 32 significant bits.
inline std::uint32_t windowBits(HWND window) noexcept {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}
inline HWND windowFromBits(std::uint32_t bits) noexcept {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(bits)));
}

// The named mutex, opened and taken for a scope (waits without limit). held() is false only
// when the mutex could not be created or waited for; nothing guarded may be touched then.
class SharedLock {
 public:
  // Waits at most `milliseconds` (held() false when that was not enough).
  explicit SharedLock(DWORD milliseconds = INFINITE) noexcept;
  ~SharedLock();
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
  bool held() const noexcept { return held_; }
  // Lets the mutex go for a while and takes it again.
  void release() noexcept;
  bool acquire(DWORD milliseconds = INFINITE) noexcept;

 private:
  rulib::ScopedHandle mutex_;
  bool held_ = false;
};

// Waits about one millisecond, answering messages that other threads send to this thread's
// windows meanwhile (a pane that prints through one of them must not wait for us).
void pause() noexcept;

// Waits for a handle at most `milliseconds`, answering sent messages meanwhile.
bool waitAnswering(HANDLE handle, DWORD milliseconds) noexcept;

}  // namespace tarnello
