#include "zentrel/bridges/ChildProcess.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace zentrel {
namespace {

using rulib::ScopedHandle;

// Room for what a tool writes while the parent is busy elsewhere.
constexpr DWORD kPipeSize = 65536;

// The input pipe: its write end becomes a non-inheritable handle of this process, its read end
// (inheritable) is the child's. 0 or the Win32 error code of the failed call.
DWORD createInputPipe(SECURITY_ATTRIBUTES& security, ScopedHandle& parentEnd, ScopedHandle& childEnd) noexcept {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &security, kPipeSize)) return GetLastError();
  ScopedHandle read(readEnd), write(writeEnd);
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), write.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return GetLastError();
  }
  parentEnd.reset(duplicate);
  childEnd = std::move(read);
  return 0;
}

// The output pipe: a named pipe of one instance whose end for the parent (not inheritable) reads
// overlapped, so that a read can wait with a time limit; the child's end (inheritable) writes
// as an anonymous pipe's does. 0 or the Win32 error code of the failed call.
DWORD createOutputPipe(SECURITY_ATTRIBUTES& security, ScopedHandle& parentEnd, ScopedHandle& childEnd) noexcept {
  static volatile LONG serial = 0;
  char name[80];
  DWORD error = 0;
  // A name that is taken (FILE_FLAG_FIRST_PIPE_INSTANCE refuses it) is given up for the next.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\orivel.child.%lu.%ld", GetCurrentProcessId(),
                  InterlockedIncrement(&serial));
    ScopedHandle read(CreateNamedPipeA(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                       1, kPipeSize, kPipeSize, 0, nullptr));
    if (!read) {
      error = GetLastError();
      if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) continue;
      return error;
    }
    ScopedHandle write(CreateFileA(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &security, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!write) return GetLastError();
    parentEnd = std::move(read);
    childEnd = std::move(write);
    return 0;
  }
  return error;
}

}  // namespace

ChildProcess::~ChildProcess() { closeHandles(); }

bool ChildProcess::start() {
  if (!isEnded()) {
    record(0);
    return false;
  }
  terminate();

  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  security.bInheritHandle = TRUE;

  HANDLE childIn = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE childOut = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE childErr = GetStdHandle(STD_ERROR_HANDLE);
  // The child's ends are closed here once the child has them (or has failed to start).
  ScopedHandle childOutputEnd, childInputEnd;

  if (redirectOutput || redirectError) {
    if (const DWORD error = createOutputPipe(security, output_, childOutputEnd)) {
      record(error);
      return false;
    }
    if (redirectOutput) childOut = childOutputEnd.get();
    if (redirectError) childErr = childOutputEnd.get();
  }
  if (redirectInput) {
    if (const DWORD error = createInputPipe(security, input_, childInputEnd)) {
      record(error);
      closeHandles();
      return false;
    }
    childIn = childInputEnd.get();
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!keepWindow) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
  }
  if (redirectOutput || redirectError || redirectInput) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
  }

  std::string directory = workingDirectory;
  if (directory.empty()) {
    const DWORD n = GetCurrentDirectoryA(0, nullptr);
    if (n > 0) {
      std::vector<char> buffer(n + 1);
      const DWORD m = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
      if (m > 0 && m < buffer.size()) directory.assign(buffer.data(), m);
    }
  }

  PROCESS_INFORMATION info{};
  BOOL started = FALSE;
  // Wine now and then answers a start with an internal error when the new process dies while it
  // is set up; a second start goes through. Any other failure is the caller's answer at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // CreateProcessA may write into the command line.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    started = CreateProcessA(applicationName.empty() ? nullptr : applicationName.c_str(), line.data(), nullptr,
                             nullptr, TRUE, CREATE_NO_WINDOW, nullptr, directory.empty() ? nullptr : directory.c_str(),
                             &startup, &info);
    if (started || GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  record(started ? 0 : GetLastError());
  childOutputEnd.reset();
  childInputEnd.reset();
  if (!started) {
    closeHandles();
    return false;
  }
  process_.reset(info.hProcess);
  thread_.reset(info.hThread);
  processId_ = info.dwProcessId;
  threadId_ = info.dwThreadId;
  return true;
}

bool ChildProcess::isEnded() {
  if (!process_) return true;
  switch (WaitForSingleObject(process_.get(), 0)) {
    case WAIT_OBJECT_0:
      return true;
    case WAIT_TIMEOUT:
    case WAIT_ABANDONED:
      return false;
    default:
      record(GetLastError());
      return true;
  }
}

std::size_t ChildProcess::read(char* buffer, std::size_t max) {
  if (!output_ || !buffer || max == 0) return 0;
  // Bytes the last look at the pipe saw and no read has taken yet need no new look: only this
  // object reads the pipe.
  if (available_ == 0) {
    DWORD available = 0;
    if (!PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) {
      record(GetLastError());
      return 0;
    }
    available_ = available;
  }
  if (available_ == 0) return 0;
  const DWORD want = max < available_ ? static_cast<DWORD>(max) : available_;
  DWORD got = 0;
  // The bytes are there: the read completes without waiting for the child.
  if (!readPipe(buffer, want, INFINITE, got)) {
    available_ = 0;
    return 0;
  }
  available_ -= got < available_ ? got : available_;
  return got;
}

std::size_t ChildProcess::readWithin(char* buffer, std::size_t max, DWORD milliseconds) {
  if (!output_ || !buffer || max == 0) return 0;
  if (available_ > 0) return read(buffer, max);
  // A read of the empty pipe returns with the first bytes that come: no look at it first.
  const DWORD size = max < 0x40000000u ? static_cast<DWORD>(max) : 0x40000000u;
  DWORD got = 0;
  return readPipe(buffer, size, milliseconds, got) ? got : 0;
}

bool ChildProcess::readPipe(char* buffer, DWORD size, DWORD milliseconds, DWORD& got) {
  got = 0;
  if (!readDone_) {
    readDone_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!readDone_) {
      record(GetLastError());
      return false;
    }
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = readDone_.get();
  if (!ReadFile(output_.get(), buffer, size, nullptr, &overlapped)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      record(error);
      return false;
    }
    // Nothing in time: the read is called off. Bytes that came meanwhile are kept (the read
    // completes with them), the buffer is not touched once the read has ended either way.
    if (WaitForSingleObject(readDone_.get(), milliseconds) != WAIT_OBJECT_0) CancelIoEx(output_.get(), &overlapped);
  }
  if (!GetOverlappedResult(output_.get(), &overlapped, &got, TRUE)) {
    const DWORD error = GetLastError();
    if (error != ERROR_OPERATION_ABORTED) record(error);
    got = 0;
    return false;
  }
  return got > 0;
}

std::size_t ChildProcess::write(const char* data, std::size_t size) {
  // Nothing once the child has ended, even where a process it started still holds the pipe.
  if (!input_ || !data || size == 0 || isEnded()) return 0;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t rest = size - done;
    const DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
    DWORD written = 0;
    if (!WriteFile(input_.get(), data + done, chunk, &written, nullptr)) {
      record(GetLastError());
      break;
    }
    done += written;
  }
  return done;
}

void ChildProcess::terminate() {
  if (process_ && !isEnded()) {
    if (!TerminateProcess(process_.get(), static_cast<UINT>(-1))) record(GetLastError());
  }
  closeHandles();
}

void ChildProcess::detach() { closeHandles(); }

bool ChildProcess::waitForEnd() {
  if (!process_) return true;
  if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED) {
    record(GetLastError());
    return false;
  }
  return true;
}

bool ChildProcess::exitCode(DWORD& code) const {
  if (!process_) return false;
  DWORD value = 0;
  if (!GetExitCodeProcess(process_.get(), &value)) {
    record(GetLastError());
    return false;
  }
  if (value == STILL_ACTIVE && WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return false;
  code = value;
  return true;
}

void ChildProcess::closeHandles() noexcept {
  process_.reset();
  thread_.reset();
  input_.reset();
  output_.reset();
  readDone_.reset();
  available_ = 0;
  processId_ = 0;
  threadId_ = 0;
}

}  // namespace zentrel
