// What FormatMessageA gives for a Win32 error code in this process: the text the library must
// report for that code (it differs between Windows versions and Wine, so it is never hard-coded).
#pragma once

#include <windows.h>

#include <string>

namespace orivel::test {

inline std::string systemMessage(DWORD code) {
  char buffer[4096];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 4095, nullptr);
  return std::string(buffer, n);
}

}  // namespace orivel::test
