/*
 * Keeps the numbered C run-time streams and one directory search for the FILE_ family. open puts
 * each new stream in the first empty slot of files_, growing the vector when none is free, and
 * hands out slot + 1; stream turns a number back into its stream, and close goes through it first.
 * findFirst keeps the first entry in data_ with pending_ set, so nextEntry returns it before
 * asking FindNextFileA for more, skipping "." and "..". release, also run by the destructor, drops
 * every stream and the search.
 */
#include "zentrel/data/FileContext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zentrel/frame/LastError.h"

namespace zentrel {

const char kEmptyFileName[] = "ファイル名が空です．";
const char kBadFileNumber[] = "無効なハンドルです．";

namespace {

// The modes the run time knows: r, w or a, then any of "+", "b", "t" and its flag letters.
bool knownMode(const char* mode) noexcept {
  // The empty check matters: strchr also finds the string's own terminating zero, so an empty mode
  // would otherwise pass.
  if (!mode || mode[0] == '\0' || !std::strchr("rwa", mode[0])) return false;
  for (const char* p = mode + 1; *p; ++p)
    if (!std::strchr("+btcnNSRTDx", *p)) return false;
  return true;
}

// Used only when _doserrno is 0; any errno not listed, 0 included, becomes
// ERROR_INVALID_PARAMETER.
DWORD errnoToWin32(int e) noexcept {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

void setLastErrorFromRuntime() {
  // Callers zero _doserrno and errno before the run-time call, so a nonzero value here belongs to
  // that call and not to an earlier one.
  const unsigned long code = _doserrno;
  lastError().setWin32(code != 0 ? code : errnoToWin32(errno));
}

int FileContext::open(const char* name, const char* mode) {
  if (!*name) {
    lastError().set(kEmptyFileName);
    return 0;
  }
  // A bad mode fails before a slot is taken or reserved.
  if (!knownMode(mode)) {
    lastError().setWin32(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Example: slots 0 and 2 hold streams and slot 1 was closed, so the stream goes to slot 1 and
  // the number returned is 2.
  std::size_t slot = 0;
  while (slot < files_.size() && files_[slot]) ++slot;
  if (slot == files_.size()) files_.emplace_back();  // reserved before the open: no stream is lost
  _doserrno = 0;
  errno = 0;
  std::FILE* f = std::fopen(name, mode);
  if (!f) {
    setLastErrorFromRuntime();
    return 0;
  }
  // A failed fopen leaves the reserved slot empty, and the next open reuses it.
  files_[slot].reset(f);
  return static_cast<int>(slot + 1);
}

std::FILE* FileContext::stream(int number) {
  // Valid numbers run from 1 to files_.size(), and a closed slot counts as bad as well.
  if (number < 1 || static_cast<std::size_t>(number) > files_.size() || !files_[number - 1]) {
    lastError().set(kBadFileNumber);
    return nullptr;
  }
  return files_[number - 1].get();
}

bool FileContext::close(int number) {
  if (!stream(number)) return false;
  _doserrno = 0;
  errno = 0;
  if (!files_[number - 1].close()) {
    setLastErrorFromRuntime();
    return false;
  }
  return true;
}

bool FileContext::findFirst(const char* pattern, std::string& name) {
  findClose();
  find_.reset(FindFirstFileA(pattern, &data_));
  if (!find_) {
    lastError().setWin32(GetLastError());
    return false;
  }
  // FindFirstFileA has already filled data_ with the first entry; pending_ makes nextEntry return
  // it instead of skipping it.
  pending_ = true;
  return nextEntry(name);
}

bool FileContext::findNext(std::string& name) {
  if (!find_) return false;
  return nextEntry(name);
}

bool FileContext::nextEntry(std::string& name) {
  for (;;) {
    if (!pending_) {
      // When no entry is left, the result is false with the last error untouched, and the search
      // stays open until findClose.
      if (!FindNextFileA(find_.get(), &data_)) return false;
    }
    pending_ = false;
    if (std::strcmp(data_.cFileName, ".") == 0 || std::strcmp(data_.cFileName, "..") == 0) continue;
    name = data_.cFileName;
    return true;
  }
}

void FileContext::findClose() noexcept {
  find_.reset();
  pending_ = false;
}

void FileContext::release() noexcept {
  for (rulib::ScopedFile& f : files_) f.reset();
  findClose();
}

}  // namespace zentrel
