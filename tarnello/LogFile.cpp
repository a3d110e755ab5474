// The log files of a report: which log belongs to a document, and reading it.
#include "tarnello/LogReport.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>

#include "rulib/Scoped.h"
#include "rulib/text/Mbcs.h"

namespace tarnello {

std::string logPathFor(const char* documentPath) {
  std::string path;
  for (const char* p = documentPath ? documentPath : ""; *p; ++p) {
    if (*p != '"') path += *p;
  }
  const std::size_t first = path.find_first_not_of(" \t");
  if (first == std::string::npos) return ".log";
  path.erase(0, first);
  // Trailing blanks go, but not the trail byte of a double-byte character.
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t') &&
         rulib::mbcs::endsWithByte(path.data(), path.size(), path.back())) {
    path.pop_back();
  }
  const char* extension = PathFindExtensionA(path.c_str());
  // A dot before a slash (latexmk writes «out.d/main») belongs to a folder's name.
  if (std::strchr(extension, '/')) extension = path.c_str() + path.size();
  path.resize(static_cast<std::size_t>(extension - path.c_str()));
  return path + ".log";
}

std::string reportFromLogFile(const std::string& logPath) {
  const rulib::ScopedHandle file(CreateFileA(logPath.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return std::string();
  LogLines lines([handle = file.get()](char* buffer, std::size_t size) -> std::size_t {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
  });
  return reportFromLog(lines);
}

}  // namespace tarnello
