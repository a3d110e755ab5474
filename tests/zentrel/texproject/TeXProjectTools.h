// Shared by the project and run-analysis tests: the loaded library, files and real tools.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestPaths.h"
#include "support/Zentrel.h"
#include "examples/ProjectCopy.h"
#include "zentrel/bridges/ChildProcess.h"

namespace texproject_test {

using namespace orivel::test;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies the files of a source folder (and its subfolders) into dir.
using examples::copyTree;

inline std::string relayTool(const std::string& name) { return windowsPath(UNIXTOOLS_BIN) + "\\" + name + ".exe"; }

// Runs a command line in dir to its end; its output (standard error included) and exit code.
inline std::string runTool(const std::string& commandLine, const std::string& dir, DWORD* code = nullptr) {
  zentrel::ChildProcess child;
  child.commandLine = commandLine;
  child.workingDirectory = dir;
  child.redirectOutput = child.redirectError = true;
  std::string output;
  if (!child.start()) return "<cannot start " + commandLine + ">";
  char buffer[4096];
  for (;;) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, n);
      continue;
    }
    if (child.isEnded()) {
      for (std::size_t more; (more = child.read(buffer, sizeof buffer)) > 0;) output.append(buffer, more);
      break;
    }
    Sleep(1);
  }
  DWORD exit = 0xDEADBEEF;
  child.exitCode(exit);
  if (code) *code = exit;
  return output;
}

// Puts the relay folder in front of PATH for the library's children and restores PATH.
class ToolsOnPath {
 public:
  explicit ToolsOnPath(bool on = true) {
    std::vector<char> buffer(32768);
    const DWORD n = GetEnvironmentVariableA("PATH", buffer.data(), static_cast<DWORD>(buffer.size()));
    old_.assign(buffer.data(), n < buffer.size() ? n : 0);
    const std::string value = on ? windowsPath(UNIXTOOLS_BIN) + ";" + old_ : "C:\\orivel-no-tools";
    SetEnvironmentVariableA("PATH", value.c_str());
  }
  ~ToolsOnPath() { SetEnvironmentVariableA("PATH", old_.c_str()); }

 private:
  std::string old_;
};

}  // namespace texproject_test
