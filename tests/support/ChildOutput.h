// Everything a child program writes until it ends, read through ChildProcess as the library
// polls its pipe (for test programs that link the library's internals).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "zentrel/bridges/ChildProcess.h"

namespace orivel::test {

inline std::string readUntilEnd(zentrel::ChildProcess& child, std::size_t chunk = 4096) {
  std::string all;
  std::vector<char> buffer(chunk);
  for (;;) {
    const std::size_t n = child.read(buffer.data(), buffer.size());
    if (n > 0) {
      all.append(buffer.data(), n);
      continue;
    }
    if (child.isEnded()) {
      for (std::size_t more; (more = child.read(buffer.data(), buffer.size())) > 0;) all.append(buffer.data(), more);
      return all;
    }
    Sleep(1);
  }
}

}  // namespace orivel::test
