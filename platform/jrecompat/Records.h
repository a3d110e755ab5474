// The caller's records: their size in the first 32-bit field, named fields at fixed offsets, the
// rest ours. Fields may be unaligned, so every access goes through memcpy.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace jrecompat {

namespace jre2 {
constexpr std::int32_t kSize = 54;
constexpr std::size_t kStart = 8;     // int32, the caller's
constexpr std::size_t kError = 16;    // int32
constexpr std::size_t kLength = 20;   // int32
constexpr std::size_t kPosition = 24; // int32
constexpr std::size_t kState = 32;    // pointer to our state
}  // namespace jre2

namespace fuzzy {
constexpr std::int32_t kSize = 84;
constexpr std::size_t kFlags = 4;    // uint32
constexpr std::size_t kPattern = 8;  // const char*
constexpr std::size_t kTarget = 16;  // const char*
constexpr std::size_t kState = 24;   // pointer to our state
}  // namespace fuzzy

template <class T>
T readField(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

template <class T>
void writeField(void* record, std::size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

// A record the caller may hand us: not null and at least as large as we need.
inline bool recordFits(const void* record, std::int32_t size) {
  return record != nullptr && readField<std::int32_t>(record, 0) >= size;
}

// The states this module has handed out, so that a stale or garbage pointer in a record is
// never followed.
class LiveStates {
 public:
  void add(const void* state) {
    AcquireSRWLockExclusive(&lock_);
    try {
      states_.insert(state);
    } catch (...) {
      ReleaseSRWLockExclusive(&lock_);
      throw;
    }
    ReleaseSRWLockExclusive(&lock_);
  }
  bool remove(const void* state) {
    AcquireSRWLockExclusive(&lock_);
    const bool removed = states_.erase(state) != 0;
    ReleaseSRWLockExclusive(&lock_);
    return removed;
  }
  bool contains(const void* state) {
    AcquireSRWLockShared(&lock_);
    const bool found = states_.count(state) != 0;
    ReleaseSRWLockShared(&lock_);
    return found;
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::unordered_set<const void*> states_;
};

}  // namespace jrecompat
