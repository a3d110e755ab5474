// quietrun: runs the rest of its command line without a console window, waits for it and
// exits with its exit code (1 when it cannot be started). A windowed program: it has no
// console of its own, and its standard handles pass through to the child.
#include <windows.h>

namespace {

// The command line after the program name and the blanks that follow it.
char* childCommandLine(char* line) {
  bool quoted = false;
  for (; *line; ++line) {
    if (*line == '"') {
      quoted = !quoted;
    } else if (*line == ' ' && !quoted) {
      break;
    }
  }
  while (*line == ' ') ++line;
  return line;
}

// Options written with a dash take the Windows form: every '-' right after a blank becomes '/'.
void dashesToSlashes(char* line) {
  if (!*line) return;
  char previous = '\0';
  for (char* p = line + 1; *p; ++p) {
    if (*p == '-' && previous == ' ') *p = '/';
    previous = *p;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char* child = childCommandLine(GetCommandLineA());
  if (!*child) ExitProcess(1);
  dashesToSlashes(child);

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
