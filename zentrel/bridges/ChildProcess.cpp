#include "zentrel/bridges/ChildProcess.h"

#include <utility>
#include <vector>

namespace zentrel {
namespace {

using rulib::ScopedHandle;

// Room for what a tool writes while the parent is busy elsewhere.
constexpr DWORD kPipeSize = 65536;

// A pipe whose `keep` end (read or write) becomes a non-inheritable handle of this process and
// whose other end is inheritable, for the child.
// 0 or the Win32 error code of the failed call.
DWORD createPipe(SECURITY_ATTRIBUTES& security, bool keepRead, ScopedHandle& parentEnd, ScopedHandle& childEnd) noexcept {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &security, kPipeSize)) return GetLastError();
  ScopedHandle read(readEnd), write(writeEnd);
  const ScopedHandle& kept = keepRead ? read : write;
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), kept.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return GetLastError();
  }
  parentEnd.reset(duplicate);
  childEnd = std::move(keepRead ? write : read);
  return 0;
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
    if (const DWORD error = createPipe(security, true, output_, childOutputEnd)) {
      record(error);
      return false;
    }
    if (redirectOutput) childOut = childOutputEnd.get();
    if (redirectError) childErr = childOutputEnd.get();
  }
  if (redirectInput) {
    if (const DWORD error = createPipe(security, false, input_, childInputEnd)) {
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
  if (!ReadFile(output_.get(), buffer, want, &got, nullptr)) {
    record(GetLastError());
    available_ = 0;
    return 0;
  }
  available_ -= got < available_ ? got : available_;
  return got;
}

std::size_t ChildProcess::write(const char* data, std::size_t size) {
  if (isEnded() || !input_ || !data || size == 0) return 0;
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
  available_ = 0;
  processId_ = 0;
  threadId_ = 0;
}

}  // namespace zentrel
