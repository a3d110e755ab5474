// The Win32 pointer test some exports apply to their texts instead of a null test.
#pragma once

#include <windows.h>

namespace zentrel {

// A text that can be read up to its terminator.
inline bool readableText(const char* text) noexcept {
  return text && !IsBadStringPtrA(text, static_cast<UINT_PTR>(-1));
}

// The text for a trace line written before the test: an unreadable pointer is printed as null.
inline const char* traceableText(const char* text) noexcept { return readableText(text) ? text : nullptr; }

}  // namespace zentrel
