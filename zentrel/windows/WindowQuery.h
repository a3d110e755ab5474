// Queries of windows the library does not own: texts and class names read into fixed buffers,
// the search for windows by a class-name pattern, the class chain up to the outermost window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"
#include "zentrel/regex/RegEx.h"

namespace zentrel {

// The window text as GetWindowTextA gives it into a buffer of `capacity` bytes (terminator
// included); a double-byte character cut in two at the end of the buffer is left out.
std::string windowText(HWND window, int capacity = 4095);
// The class name read the same way (at most 4095 bytes); false when GetClassNameA fails.
bool className(HWND window, std::string& name, int capacity = 4095);

// The class names from the outermost window (by GetParent) down to `window`, one per line.
// False, with `chain` holding the part read so far, when a class name cannot be read.
bool classChain(HWND window, std::string& chain);

// The WINDOW_ family: the windows found by the last class search and the pattern object.
struct WindowContext : FamilyContext {
  static constexpr Family family = Family::Window;

  // Collects the windows whose class name holds a match of `pattern`: the descendants of
  // `parent`, or the top-level windows when it is null. -1 when the pattern does not compile
  // (the list stays as it was) or the enumeration fails; otherwise the number found.
  int search(const char* pattern, HWND parent);
  // The window a caret, font or client-to-screen query works on: `window` itself without a
  // class pattern, else the first window of a search under it; null when there is none.
  HWND target(HWND window, const char* classPattern);
  // Handle i of the last search; null when i is out of range.
  HWND found(int i) const noexcept;

  std::vector<HWND> windows;
  HmJre::RegEx regex;
};

}  // namespace zentrel
