// quietrun: runs the rest of its command line without a console window, waits for it and
// exits with its exit code (1 when it cannot be started). A windowed program: it has no
// console of its own, and its standard handles pass through to the child.
#include <windows.h>

#include "quietrun/CommandLine.h"
#include "rulib/Scoped.h"

namespace {

// The child's exit code; 1 when it cannot be started or its code cannot be had.
DWORD runChild(char* commandLine) {
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info;
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info)) {
    return 1;
  }
  const rulib::ScopedHandle process(info.hProcess), thread(info.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process.get(), &code)) code = 1;
  return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char* child = quietrun::childCommandLine(GetCommandLineA());
  if (!*child) ExitProcess(1);
  quietrun::dashesToSlashes(child);
  ExitProcess(runChild(child));
}
