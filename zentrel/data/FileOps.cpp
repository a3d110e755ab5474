/*
 * Wraps Win32 and shell calls in the stateless file helpers used by the FILE_ exports. Each
 * failure puts the thread's Win32 code in the last error, except inside removeTree, where failures
 * are passed over. Paths are joined onto path::withSeparator. createDirectories steps through
 * whole characters with rulib::mbcs::nextChar, so a second byte equal to '\\' is never taken for a
 * separator. sizedCall retries a buffer-filling call at the size the call asks for, and
 * association tries FindExecutableA on a probe file before the registry query.
 */
#include "zentrel/data/FileOps.h"

#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "rulib/Scoped.h"
#include "rulib/text/Mbcs.h"
#include "zentrel/bridges/Env.h"
#include "zentrel/data/Path.h"
#include "zentrel/data/Split.h"
#include "zentrel/frame/LastError.h"

namespace zentrel::files {

namespace {

constexpr DWORD kNoFile = INVALID_FILE_ATTRIBUTES;

bool isDots(const char* name) noexcept { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Empties dir and removes it; every failure inside is passed over. Whether dir is gone (the
// thread's last error tells why not).
bool removeTree(const std::string& dir) {
  // The trailing separator lets both the "*.*" pattern and each entry name be appended directly.
  const std::string base = path::withSeparator(dir);
  WIN32_FIND_DATAA data;
  const rulib::ScopedFind find(FindFirstFileA((base + "*.*").c_str(), &data));
  if (find) {
    do {
      // Skipping "." and ".." keeps the walk from recursing into the directory itself or its
      // parent.
      if (isDots(data.cFileName)) continue;
      const std::string entry = base + data.cFileName;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a directory elsewhere is removed, never followed.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
          RemoveDirectoryA(entry.c_str());
        } else {
          // The result is ignored; a subtree that stays makes the final RemoveDirectoryA fail
          // instead.
          removeTree(entry);
        }
      } else {
        DeleteFileA(entry.c_str());
      }
    } while (FindNextFileA(find.get(), &data));
  }
  return RemoveDirectoryA(dir.c_str()) != 0;
}

// The last write time in milliseconds since 1601, or false.
bool writeTime(const std::string& name, unsigned long long& ms) {
  const rulib::ScopedHandle file(CreateFileA(name.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  FILETIME written;
  if (!GetFileTime(file.get(), nullptr, nullptr, &written)) return false;
  const unsigned long long ticks = (static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  // Example: 25,000 ticks give 2 ms. Writes within the same millisecond therefore compare equal.
  ms = ticks / 10000;  // a system time holds milliseconds
  return true;
}

// A Win32 call that fills a buffer and returns the length, or the size it needs.
template <class Call>
bool sizedCall(Call call, std::string& out) {
  std::vector<char> buffer(MAX_PATH + 1);
  // When n is at least the buffer size, n is the size needed with the zero. For example, 300
  // returned for a 261-byte buffer grows it to 301, and the next call returning 299 succeeds.
  // After four tries the result is ERROR_INSUFFICIENT_BUFFER.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      lastError().setWin32(GetLastError());
      return false;
    }
    if (n < buffer.size()) {
      out.assign(buffer.data(), n);
      return true;
    }
    buffer.resize(static_cast<std::size_t>(n) + 1);
  }
  lastError().setWin32(ERROR_INSUFFICIENT_BUFFER);
  return false;
}

// PATH in the ANSI code page, empty when it is not set.
std::string searchPath() {
  std::string path;
  environmentValue("PATH", path);
  return path;
}

}  // namespace

bool remove(const std::string& name) {
  // An empty name succeeds without touching the last error.
  if (name.empty()) return true;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  // Any failure of GetFileAttributesA lands here, not only a missing file.
  if (attributes == kNoFile) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // Whatever fails inside (a read-only file, a file in use) is passed over; the directory
    // itself then stays, and that is reported.
    const bool removed = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? RemoveDirectoryA(name.c_str()) != 0
                                                                     : removeTree(name);
    // After removeTree, GetLastError holds the code of its final RemoveDirectoryA.
    if (!removed) lastError().setWin32(GetLastError());
    return removed;
  }
  if (!DeleteFileA(name.c_str())) {
    lastError().setWin32(GetLastError());
    return false;
  }
  return true;
}

bool createDirectories(const std::string& dir, std::string* normalized) {
  // The added separator makes the loop reach the last component, and the normalised form drops
  // that one byte. For example, "C:\x\y\" gives the parts "C:", "C:\x" and "C:\x\y", in that
  // order.
  const std::string full = path::withSeparator(path::normalize(dir));
  if (normalized) *normalized = full.substr(0, full.size() - 1);
  const char* p = full.c_str();
  const std::size_t n = full.size();
  for (std::size_t i = 0; i < n; i = rulib::mbcs::nextChar(p, n, i)) {
    if (p[i] != '\\') continue;
    const std::string part(p, i);
    if (GetFileAttributesA(part.c_str()) != kNoFile) continue;
    if (!CreateDirectoryA(part.c_str(), nullptr)) {
      lastError().setWin32(GetLastError());
      return false;
    }
  }
  return true;
}

int compareWriteTimes(const std::string& a, const std::string& b) {
  unsigned long long ta = 0, tb = 0;
  const bool hasA = writeTime(a, ta), hasB = writeTime(b, tb);
  // Two missing times compare equal.
  if (!hasA && !hasB) return 0;
  if (!hasA) return -1;
  if (!hasB) return 1;
  return ta > tb ? 1 : (ta < tb ? -1 : 0);
}

bool which(const std::string& cmd, int n, std::string& found) {
  int hits = 0;
  for (const std::string& entry : splitPlain(searchPath(), ";")) {
    if (entry.empty()) continue;
    // ".exe" is always appended: cmd "latex" with entry "C:\bin" gives "C:\bin\latex.exe".
    const std::string candidate = path::withSeparator(entry) + cmd + ".exe";
    if (GetFileAttributesA(candidate.c_str()) == kNoFile) continue;
    // hits counts only candidates that exist, so n = 1 returns the second. A negative n never
    // matches and yields false.
    if (hits++ == n) {
      found = candidate;
      return true;
    }
  }
  return false;
}

std::string driveLetters() {
  const DWORD mask = GetLogicalDrives();
  std::string letters;
  // Bit i stands for drive 'A' + i: a mask of 0b1101 gives "ACD".
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) letters += static_cast<char>('A' + i);
  return letters;
}

bool longPathName(const std::string& path, std::string& out) {
  return sizedCall([&](char* buffer, DWORD size) { return GetLongPathNameA(path.c_str(), buffer, size); }, out);
}

bool shortPathName(const std::string& path, std::string& out) {
  return sizedCall([&](char* buffer, DWORD size) { return GetShortPathNameA(path.c_str(), buffer, size); }, out);
}

bool association(const std::string& ext, std::string& program) {
  // An empty file with the extension lets the shell answer for a real file.
  char temp[MAX_PATH + 1] = {};
  const DWORD tempLength = GetTempPathA(MAX_PATH + 1, temp);
  // GetTempPathA returns the length without the zero, or a larger needed size when the path does
  // not fit.
  if (tempLength > 0 && tempLength <= MAX_PATH) {
    const std::string probe = path::withSeparator(temp) + "kestrin_pelbrin" + ext;
    // Any existing file with the probe's name is truncated; if fopen fails, the attribute check
    // below skips the probe.
    if (std::FILE* f = std::fopen(probe.c_str(), "w")) std::fclose(f);
    if (GetFileAttributesA(probe.c_str()) != kNoFile) {
      char exe[MAX_PATH + 1] = {};
      const auto answer = reinterpret_cast<INT_PTR>(FindExecutableA(probe.c_str(), nullptr, exe));
      // The probe is deleted before the answer is looked at, so it is gone on both outcomes.
      DeleteFileA(probe.c_str());
      // FindExecutableA reports success with a value above 32.
      if (answer > 32) {
        program = exe;
        return true;
      }
    }
  }
  char buffer[260] = {};
  DWORD size = sizeof buffer;
  // Clearing the last error makes a nonzero code afterwards belong to this query; otherwise the
  // code comes from the HRESULT.
  SetLastError(0);
  const HRESULT hr =
      AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, ext.c_str(), "open", buffer, &size);
  if (FAILED(hr)) {
    const DWORD code = GetLastError();
    lastError().setWin32(code != 0 ? code : static_cast<DWORD>(HRESULT_CODE(hr)));
    return false;
  }
  program = buffer;
  return true;
}

}  // namespace zentrel::files
