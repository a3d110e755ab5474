/*
 * Provides Win32 paths for tests. windowsPath maps a Unix path onto drive Z: and sourcePath roots
 * a relative path in ORIVEL_SOURCE_DIR_WIN, both by turning each '/' into '\'. TempDir creates a
 * new folder under the system temp path, hands out file paths in it, writes files there, and
 * removes the whole tree when destroyed.
 */
#include "support/TestPaths.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "examples/ProjectCopy.h"

namespace orivel::test {

// Each '/' becomes '\' and "Z:" is put in front, so "/tmp/a.tex" gives "Z:\tmp\a.tex".
std::string windowsPath(const std::string& unixPath) {
  std::string result = "Z:";
  for (char c : unixPath) result += (c == '/') ? '\\' : c;
  return result;
}

std::string sourcePath(const std::string& relative) {
  std::string result = ORIVEL_SOURCE_DIR_WIN;
  result += '\\';
  for (char c : relative) result += (c == '/') ? '\\' : c;
  return result;
}


// Names join the process id and a counter shared by every TempDir of the process. CreateDirectoryA
// fails on a name that already exists, so leftover folders are skipped, and after 1000 failed
// names the constructor throws.
TempDir::TempDir() {
  char base[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, base)) throw std::runtime_error("GetTempPathA failed");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%sorivel-%lu-%u", base, GetCurrentProcessId(), ++counter);
    if (CreateDirectoryA(name, nullptr)) {
      path_ = name;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() { examples::removeTree(path_); }

std::string TempDir::file(const std::string& name) const { return path_ + "\\" + name; }

// "wb" replaces any existing file and keeps the bytes unchanged. An open failure or a short write
// throws, and the full path is returned for use.
std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::string full = file(name);
  FILE* f = std::fopen(full.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + full);
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (written != bytes.size()) throw std::runtime_error("short write " + full);
  return full;
}

}  // namespace orivel::test
