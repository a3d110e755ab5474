// A settings file as the tests look at it: its bytes, and a key as the macros read it.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orivel::test {

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// GetPrivateProfileStringA with a buffer large enough for every value of the tests.
inline std::string profile(const std::string& path, const std::string& section, const std::string& key) {
  std::vector<char> buffer(1 << 16);
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), path.c_str());
  return std::string(buffer.data(), n);
}

}  // namespace orivel::test
