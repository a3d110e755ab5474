// Window handles as macros pass them: 32-bit signed integers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zentrel {

inline HWND windowOf(int handle) noexcept { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }
inline int intOf(HWND handle) noexcept { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

}  // namespace zentrel
