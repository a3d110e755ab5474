// One external program with optional pipes: standard output and error share one pipe that the
// parent reads without blocking (or waiting a given time), standard input is a pipe the parent
// writes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "rulib/Scoped.h"

namespace zentrel {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes the handles; a program that still runs is left running (terminate() ends it).
  virtual ~ChildProcess();

  // Launch parameters. An empty application name lets the command line's first token name
  // the program; an empty working directory means the current directory at start.
  std::string applicationName;
  std::string commandLine;
  std::string workingDirectory;
  bool redirectOutput = false;
  bool redirectInput = false;
  bool redirectError = false;
  // false: the child is asked to show its window with `show`.
  bool keepWindow = false;
  int show = SW_SHOW;

  // Starts the program. Fails (lastError() 0) while a program started earlier still runs.
  virtual bool start();
  // True when there is no child (never started, terminated), when it has ended, or when the
  // wait fails. Never waits.
  virtual bool isEnded();
  // Bytes available on the output pipe, at most `max`; 0 when none are (never blocks).
  virtual std::size_t read(char* buffer, std::size_t max);
  // Bytes from the output pipe, at most `max`: those available, or else the first that come
  // within `milliseconds`. 0 when none came in that time, and at once when the pipe fails (the
  // child and whatever it started have closed their end) or there is none.
  virtual std::size_t readWithin(char* buffer, std::size_t max, DWORD milliseconds);
  // Writes to the input pipe; 0 when the child has ended (its end of the pipe is closed) or on
  // an error.
  virtual std::size_t write(const char* data, std::size_t size);
  // Ends a program that still runs (exit code -1), closes every handle.
  virtual void terminate();
  // Closes every handle and leaves the program running.
  virtual void detach();

  // Waits for the program without limit; true at once when there is no child.
  bool waitForEnd();
  // The exit code of an ended program; false while it runs or when there is no child.
  bool exitCode(DWORD& code) const;

  bool hasProcess() const noexcept { return static_cast<bool>(process_); }
  // INVALID_HANDLE_VALUE when there is no child: never wait on it.
  HANDLE processHandle() const noexcept { return process_ ? process_.get() : INVALID_HANDLE_VALUE; }
  DWORD processId() const noexcept { return processId_; }
  DWORD threadId() const noexcept { return threadId_; }

  // The Win32 error code of this object's most recent failed call; start() sets it every time
  // (0 when it worked).
  DWORD lastError() const noexcept { return error_; }

 private:
  void closeHandles() noexcept;
  // One ReadFile of at most `size` bytes from the output pipe that waits at most `milliseconds`
  // for them; false (got 0) when nothing came in that time or on an error (recorded).
  bool readPipe(char* buffer, DWORD size, DWORD milliseconds, DWORD& got);
  void record(DWORD code) const noexcept { error_ = code; }

  rulib::ScopedHandle process_;
  rulib::ScopedHandle thread_;
  rulib::ScopedHandle input_;   // parent's end of the input pipe
  rulib::ScopedHandle output_;  // parent's end of the output pipe, opened for overlapped reads
  rulib::ScopedHandle readDone_;  // signals a finished read of output_; made at the first read
  DWORD available_ = 0;                   // bytes known to wait in the output pipe
  DWORD processId_ = 0;
  DWORD threadId_ = 0;
  mutable DWORD error_ = 0;
};

}  // namespace zentrel
