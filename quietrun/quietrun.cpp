// quietrun: runs the rest of its command line without a console window, waits for it and
// exits with its exit code (1 when it cannot be started). A windowed program: it has no
// console of its own, and its standard handles pass through to the child.
#include <windows.h>

#include "quietrun/CommandLine.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char* child = quietrun::childCommandLine(GetCommandLineA());
  if (!*child) ExitProcess(1);
  quietrun::dashesToSlashes(child);

  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info;
  if (!CreateProcessA(nullptr, child, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    ExitProcess(1);
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(info.hProcess, &code)) code = 1;
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  ExitProcess(code);
}
