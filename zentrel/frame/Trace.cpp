#include "zentrel/frame/Trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// The system run-time's formatter, not MinGW's own replacement: its output is the one users see.
extern "C" {
_CRTIMP int __cdecl _vscprintf(const char*, va_list);
_CRTIMP int __cdecl _vsnprintf(char*, size_t, const char*, va_list);
_CRTIMP int __cdecl _vscwprintf(const wchar_t*, va_list);
_CRTIMP int __cdecl _vsnwprintf(wchar_t*, size_t, const wchar_t*, va_list);
}

namespace zentrel {

namespace {

// The buffer of the longest line so far, kept up to kKeptLine bytes: a macro that passes the same
// large text call after call has it formatted once per call, into memory already in place.
constexpr size_t kKeptLine = 32u * 1024 * 1024;

struct LongLine {
  char* text = nullptr;
  size_t size = 0;
  ~LongLine() { std::free(text); }
} longLine;

void writeLine(const char* line) noexcept {
  OutputDebugStringA(line);
  OutputDebugStringA("\n");
}

}  // namespace

void trace(const char* format, ...) noexcept {
  if (!format) return;
  va_list args;
  va_start(args, format);
  // Most lines fit the buffer at hand (on the stack, or the kept one): formatted once.
  char shortLine[512];
  char* buffer = longLine.text ? longLine.text : shortLine;
  const size_t size = longLine.text ? longLine.size : sizeof shortLine;
  va_list first;
  va_copy(first, args);
  const int fitted = _vsnprintf(buffer, size, format, first);
  va_end(first);
  if (fitted >= 0 && static_cast<size_t>(fitted) < size) {
    buffer[fitted] = '\0';
    writeLine(buffer);
    va_end(args);
    return;
  }
  va_list measure;
  va_copy(measure, args);
  const int length = _vscprintf(format, measure);
  va_end(measure);
  if (length >= 0) {
    const size_t need = static_cast<size_t>(length) + 1;
    const bool keep = need <= kKeptLine;
    if (keep) {
      std::free(longLine.text);
      longLine.size = 0;
    }
    char* line = static_cast<char*>(std::malloc(need));
    if (line) {
      _vsnprintf(line, need, format, args);
      line[length] = '\0';
      writeLine(line);
      if (keep) {
        longLine.text = line;
        longLine.size = need;
      } else {
        std::free(line);
      }
    } else if (keep) {
      longLine.text = nullptr;
    }
  }
  va_end(args);
}

void traceW(const wchar_t* format, ...) noexcept {
  if (!format) return;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = _vscwprintf(format, measure);
  va_end(measure);
  if (length >= 0) {
    auto* line = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (line) {
      _vsnwprintf(line, static_cast<size_t>(length) + 1, format, args);
      line[length] = L'\0';
      OutputDebugStringW(line);
      OutputDebugStringW(L"\n");
      std::free(line);
    }
  }
  va_end(args);
}

}  // namespace zentrel
