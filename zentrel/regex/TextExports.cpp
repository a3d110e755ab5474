// STRISTR, STRRSTR, TOUPPER, TOLOWER, TRANSLIKESPRINTF.
#include <windows.h>

#include <cstdarg>
#include <vector>

#include "zentrel/frame/Frame.h"
#include "zentrel/regex/TextSearch.h"

using namespace zentrel;

namespace {

// Set as the last error when a value pointer given to TRANSLIKESPRINTF cannot be read.
const char kBadValueText[] = "妥当な文字列ポインタが指定されませんでした．";

// A text that can be read up to its terminator.
bool readableText(const char* text) noexcept { return !IsBadStringPtrA(text, static_cast<UINT_PTR>(-1)); }

}  // namespace

ZENTREL_EXPORT int STRISTR(const char* str, const char* target) {
  trace("zentrel.dll:STRISTR str = `%s', target = `%s'", str, target);
  // Byte offset of the first case-blind match, never starting at a second byte; -1 when it is
  // absent.
  return runExport<NoContext>(-1, {str, target}, [&] { return findIgnoringCase(str, target); });
}

ZENTREL_EXPORT int STRRSTR(const char* str, const char* target) {
  trace("zentrel.dll:STRRSTR str = `%s', target = `%s'", str, target);
  // Byte offset of the last occurrence, with the same start rule.
  return runExport<NoContext>(-1, {str, target}, [&] { return findLast(str, target); });
}

ZENTREL_EXPORT const char* TOUPPER(const char* str) {
  trace("zentrel.dll:TOUPPER: str = `%s'", str);
  return runExport<NoContext>(static_cast<const char*>(kEmptyText), {str}, [&] {
    std::string out(str);
    // Converts the copy in place with its length kept; the caller's text is not changed.
    if (!out.empty()) CharUpperBuffA(&out[0], static_cast<DWORD>(out.size()));
    return sharedResult().set(std::move(out));
  });
}

ZENTREL_EXPORT const char* TOLOWER(const char* str) {
  trace("zentrel.dll:TOLOWER str = `%s'", str);
  return runExport<NoContext>(static_cast<const char*>(kEmptyText), {str}, [&] {
    std::string out(str);
    if (!out.empty()) CharLowerBuffA(&out[0], static_cast<DWORD>(out.size()));
    return sharedResult().set(std::move(out));
  });
}

// After str come pairs of a letter passed as int and a const char* value, ended by an int whose
// low byte is zero. Example: ("%a-%b", 'a', "x", 'b', "y", 0) gives "x-y".
ZENTREL_EXPORT const char* TRANSLIKESPRINTF(const char* str, ...) {
  trace("zentrel.dll:TRANSLIKESPRINTF: str = `%s'", str);
  va_list args;
  va_start(args, str);
  const char* result = runExport<NoContext>(static_cast<const char*>(kEmptyText), {}, [&]() -> const char* {
    // An unreadable template gives the empty text without setting a last error, unlike an
    // unreadable value.
    if (!readableText(str)) return kEmptyText;
    std::vector<LetterValue> pairs;
    for (;;) {
      const int letter = va_arg(args, int);
      // Only the low byte counts, so 0x100 also ends the list.
      if ((letter & 0xFF) == 0) break;
      const char* value = va_arg(args, const char*);
      if (!readableText(value)) {
        lastError().set(kBadValueText);
        return kEmptyText;
      }
      pairs.push_back({static_cast<char>(letter & 0xFF), value});
    }
    return sharedResult().set(fillLetters(str, pairs.data(), pairs.size()));
  });
  // Called only after runExport returns, since the lambda reads args by reference.
  va_end(args);
  return result;
}
