// child.exe of the process tests (CHILD_EXE is its Linux path) and the mutex its hold mode owns.
#pragma once

#include <windows.h>

#include <string>

#include "support/TestPaths.h"

namespace orivel::test {

inline std::string childPath() { return windowsPath(CHILD_EXE); }

// The command line that runs child.exe in a mode: "\"Z:\...\child.exe\" mode args".
inline std::string childCommand(const std::string& args) { return "\"" + childPath() + "\" " + args; }

// The error code CreateProcessA itself gives for a command line that cannot start (0 if it did
// start, in which case the process is ended at once).
inline DWORD createProcessError(const std::string& commandLine) {
  std::string line = commandLine;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 0;
  }
  return GetLastError();
}

// A child in hold mode owns a named mutex until it is told to quit or dies. Whether it still
// runs shows in the mutex: owned (time-out), abandoned (killed) or released (quit).
class HeldMutex {
 public:
  HeldMutex() {
    static unsigned counter = 0;
    name_ = "orivel-hold-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  }
  ~HeldMutex() {
    if (mutex_) CloseHandle(mutex_);
    if (quit_) CloseHandle(quit_);
  }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

  const std::string& name() const { return name_; }
  std::string command() const { return childCommand("hold " + name_); }

  // Waits until the child has created the mutex (up to 20 s).
  bool waitHeld() {
    for (int i = 0; i < 2000 && !mutex_; ++i) {
      mutex_ = OpenMutexA(SYNCHRONIZE, FALSE, name_.c_str());
      if (!mutex_) Sleep(10);
    }
    quit_ = OpenEventA(EVENT_MODIFY_STATE, FALSE, (name_ + "-quit").c_str());
    return mutex_ != nullptr;
  }
  // WAIT_TIMEOUT while the child holds it, WAIT_ABANDONED once it died holding it.
  DWORD state(DWORD ms = 0) {
    const DWORD r = WaitForSingleObject(mutex_, ms);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(mutex_);
    return r;
  }
  // Lets the child end by itself.
  void quit() {
    if (quit_) SetEvent(quit_);
  }

 private:
  std::string name_;
  HANDLE mutex_ = nullptr;
  HANDLE quit_ = nullptr;
};

}  // namespace orivel::test
