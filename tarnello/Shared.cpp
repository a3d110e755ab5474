#include "tarnello/Shared.h"

namespace tarnello {

namespace {
// Marked shared: every process that maps this library sees the same bytes.
__attribute__((section(".kestrin"), shared)) SharedSection g_shared = {};
}  // namespace

SharedSection& shared() noexcept { return g_shared; }

const char kMutexName[] = "KESTRIN_TARNELLO_MUTEX";
const char kEventName[] = "KESTRIN_TARNELLO_EVENT_HIDEMARU";

namespace {
void answerSentMessages() noexcept {
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}
}  // namespace

SharedLock::SharedLock(DWORD milliseconds) noexcept : mutex_(CreateMutexA(nullptr, FALSE, kMutexName)) {
  acquire(milliseconds);
}

SharedLock::~SharedLock() { release(); }

bool SharedLock::acquire(DWORD milliseconds) noexcept {
  // The listener prints while it holds the mutex; a pane that prints through a window of this
  // thread needs this thread to answer meanwhile. An abandoned mutex (its holder died) is ours
  // all the same.
  const ULONGLONG end = GetTickCount64() + milliseconds;
  const HANDLE mutex = mutex_.get();
  while (!held_ && mutex) {
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      left = now >= end ? 0 : static_cast<DWORD>(end - now);
    }
    const DWORD r = MsgWaitForMultipleObjects(1, &mutex, FALSE, left, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0 + 1) {
      answerSentMessages();
      continue;
    }
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
    break;
  }
  return held_;
}

void SharedLock::release() noexcept {
  if (held_) ReleaseMutex(mutex_.get());
  held_ = false;
}

void pause() noexcept {
  if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE) == WAIT_OBJECT_0) answerSentMessages();
}

bool waitAnswering(HANDLE handle, DWORD milliseconds) noexcept {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
    const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;  // timed out or failed
    answerSentMessages();
  }
}

}  // namespace tarnello
