/*
 * Wraps the Win32 code-page and memory calls behind the plain functions of CodePage.h, turning
 * BOOL results into bool. The conversion wrappers pass a zero size whenever the output pointer is
 * null, so the same call either reports the length needed or fills the buffer. fromWide also
 * reports whether a default character was substituted and whether the buffer was too small.
 * stackBase asks VirtualQuery about a local variable.
 */
#include <windows.h>

#include "rulib/platform/CodePage.h"
#include "rulib/platform/Stack.h"

namespace rulib::platform {

// Callers pass these constants straight through to the system calls, so they must equal the
// Windows values.
static_assert(kAnsiCodePage == CP_ACP && kUtf8 == CP_UTF8 && kInvalidCharsFail == MB_ERR_INVALID_CHARS,
              "code-page constants");

unsigned ansiCodePage() noexcept { return GetACP(); }

bool isValidCodePage(unsigned codePage) noexcept { return IsValidCodePage(codePage) != 0; }

int maxCharSize(unsigned codePage) noexcept {
  CPINFO info;
  return GetCPInfo(codePage, &info) ? static_cast<int>(info.MaxCharSize) : 0;
}

bool isLeadByte(unsigned char c) noexcept { return IsDBCSLeadByte(c) != 0; }

int toWide(unsigned codePage, unsigned flags, const char* in, int n, wchar_t* out, int size) noexcept {
  return MultiByteToWideChar(codePage, flags, in, n, out, out ? size : 0);
}

int fromWide(unsigned codePage, const wchar_t* in, int n, char* out, int size, bool* usedDefault,
             bool* tooSmall) noexcept {
  BOOL used = FALSE;
  // UTF-8 takes no default-character question.
  BOOL* ask = (usedDefault && codePage != CP_UTF8) ? &used : nullptr;
  const int r = WideCharToMultiByte(codePage, 0, in, n, out, out ? size : 0, nullptr, ask);
  // When the question was not asked, used stays FALSE and the caller reads false.
  if (usedDefault) *usedDefault = used != FALSE;
  // GetLastError is read only after a failed conversion.
  if (tooSmall) *tooSmall = r <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
  return r;
}

const char* stackBase() noexcept {
  char here = 0;
  MEMORY_BASIC_INFORMATION info{};
  // AllocationBase is the base of the region that holds this local, which is the current thread's
  // stack; nullptr when the query fails.
  if (VirtualQuery(&here, &info, sizeof info) == 0) return nullptr;
  return static_cast<const char*>(info.AllocationBase);
}

}  // namespace rulib::platform
