#include "tarnello/Writer.h"

#include <windows.h>

#include <cstring>

#include "rulib/Scoped.h"
#include "rulib/text/Mbcs.h"
#include "tarnello/Shared.h"

namespace tarnello {

namespace {
// How long a writer waits for a listener that takes no chunk before it goes on without it.
constexpr ULONGLONG kListenerPatience = 3000;

bool isTrailByte(unsigned char c) noexcept { return c >= 0x40 && c != 0x7F; }
}  // namespace

std::size_t ChunkCursor::next(char* out) noexcept {
  std::size_t w = 0;
  while (at_ < size_ && w <= kChunkClose) {
    const char c = text_[at_];
    if (c == '\r' || c == '\n') {
      out[w++] = '\r';
      out[w++] = '\n';
      at_ += (c == '\r' && at_ + 1 < size_ && text_[at_ + 1] == '\n') ? 2 : 1;
    } else if (rulib::mbcs::isLead(static_cast<unsigned char>(c)) && at_ + 1 < size_ &&
               isTrailByte(static_cast<unsigned char>(text_[at_ + 1]))) {
      out[w++] = c;
      out[w++] = text_[at_ + 1];
      at_ += 2;
    } else {
      out[w++] = c;
      ++at_;
    }
  }
  out[w] = '\0';
  return w;
}

std::vector<std::string> chunksOf(const std::string& text) {
  std::vector<std::string> chunks;
  ChunkCursor cursor(text.data(), text.size());
  char buffer[kTextCapacity];
  do {
    const std::size_t n = cursor.next(buffer);
    chunks.emplace_back(buffer, n);
  } while (!cursor.done());
  return chunks;
}

namespace {
// Waits (the mutex let go meanwhile) until no chunk is pending or patience runs out; false when
// the mutex is lost.
bool waitUntilTaken(SharedLock& lock, bool& patient) noexcept {
  const ULONGLONG end = GetTickCount64() + kListenerPatience;
  while (patient && shared().pending != 0) {
    if (GetTickCount64() >= end) {
      patient = false;  // the listener does not answer: no more waiting in this call
      break;
    }
    lock.release();
    pause();
    if (!lock.acquire()) return false;
  }
  return true;
}
}  // namespace

void sendText(const char* text) noexcept {
  if (!text) text = "";
  const rulib::ScopedHandle event(OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kEventName));
  bool patient = static_cast<bool>(event);  // without a listener there is nobody to wait for
  ChunkCursor cursor(text, std::strlen(text));
  char chunk[kTextCapacity];
  SharedLock lock;
  do {
    const std::size_t n = cursor.next(chunk);
    if (!lock.held() || !waitUntilTaken(lock, patient)) break;
    std::memcpy(shared().text, chunk, n + 1);
    shared().pending = 1;
    if (event) SetEvent(event.get());
    if (!waitUntilTaken(lock, patient)) break;
  } while (!cursor.done());
  lock.release();
}

}  // namespace tarnello
