// The lines child.exe writes in its flood mode: 64 bytes each, numbered, ending in CR LF.
#pragma once

#include <cstdio>
#include <string>

namespace orivel::test {

inline std::string floodLine(unsigned n) {
  char line[65];
  std::snprintf(line, sizeof line, "%010u abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWX\r\n", n);
  return std::string(line, 64);
}

}  // namespace orivel::test
