#include "zentrel/windows/WindowQuery.h"

#include <cstring>
#include <exception>

#include "rulib/text/Mbcs.h"

namespace zentrel {
namespace {

// What a fixed-buffer call left in buffer[0, size): no more than it claims, no more than the
// terminator allows, and no half character at the cut.
std::string keptText(const char* buffer, std::size_t size, int claimed) {
  if (claimed <= 0) return {};
  std::size_t n = static_cast<std::size_t>(claimed);
  const std::size_t terminated = strnlen(buffer, size);
  if (n > terminated) n = terminated;
  return std::string(buffer, rulib::mbcs::wholeLength(buffer, n));
}

struct SearchWalk {
  WindowContext* context;
  std::string name;
  std::exception_ptr failure;
};

BOOL CALLBACK collectMatching(HWND window, LPARAM param) noexcept {
  auto& walk = *reinterpret_cast<SearchWalk*>(param);
  try {
    if (className(window, walk.name) && walk.context->regex.search(walk.name, 0)) {
      walk.context->windows.push_back(window);
    }
    return TRUE;
  } catch (...) {
    // Nothing may unwind through the system's enumeration.
    walk.failure = std::current_exception();
    return FALSE;
  }
}

}  // namespace

std::string windowText(HWND window, int capacity) {
  if (capacity <= 0) return {};
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  return keptText(buffer.data(), buffer.size(), GetWindowTextA(window, buffer.data(), capacity));
}

bool className(HWND window, std::string& name, int capacity) {
  char buffer[4095];
  if (capacity <= 0 || capacity > static_cast<int>(sizeof buffer)) capacity = static_cast<int>(sizeof buffer);
  const int got = GetClassNameA(window, buffer, capacity);
  if (got <= 0) return false;
  name = keptText(buffer, static_cast<std::size_t>(capacity), got);
  return true;
}

bool classChain(HWND window, std::string& chain) {
  chain.clear();
  std::string name;
  for (HWND h = window; h; h = GetParent(h)) {
    if (!className(h, name, 1023)) return false;
    chain.insert(0, name + "\n");
  }
  if (!chain.empty()) chain.pop_back();
  return true;
}

int WindowContext::search(const char* pattern, HWND parent) {
  if (!regex.compile(pattern)) return -1;
  windows.clear();
  SearchWalk walk{this, {}, nullptr};
  const LPARAM param = reinterpret_cast<LPARAM>(&walk);
  const BOOL done = parent ? EnumChildWindows(parent, &collectMatching, param) : EnumWindows(&collectMatching, param);
  if (walk.failure) std::rethrow_exception(walk.failure);
  // EnumChildWindows may answer FALSE for a window that merely has no children; only a parent
  // that is not a window makes that a failure.
  if (!done && (!parent || !IsWindow(parent))) return -1;
  return static_cast<int>(windows.size());
}

HWND WindowContext::target(HWND window, const char* classPattern) {
  if (!classPattern) return window;
  if (search(classPattern, window) <= 0) return nullptr;
  return windows.front();
}

HWND WindowContext::found(int i) const noexcept {
  if (i < 0 || static_cast<std::size_t>(i) >= windows.size()) return nullptr;
  return windows[static_cast<std::size_t>(i)];
}

}  // namespace zentrel
