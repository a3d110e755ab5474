/*
 * Converts text between code pages and UTF-16 through the platform wrappers. toWide and toAnsi
 * make two calls: one to learn the size, then one to fill a string of that size. decode and encode
 * make a single call into a buffer sized by an upper bound, then shrink it to what was written.
 * Each function yields an empty result for null, empty or overlong input and when a conversion
 * fails.
 */
#include "rulib/text/Ansi.h"

#include "rulib/platform/CodePage.h"

#include <climits>

namespace rulib::ansi {

std::wstring toWide(const char* text, std::size_t length) {
  // The system calls take int lengths, so longer texts give an empty result rather than a
  // truncated one.
  if (!text || length == 0 || length > INT_MAX) return {};
  const int n = static_cast<int>(length);
  const int size = platform::toWide(platform::kAnsiCodePage, 0, text, n, nullptr, 0);
  // Zero or less means the system could not convert the text.
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  const int got = platform::toWide(platform::kAnsiCodePage, 0, text, n, &out[0], size);
  // If the second call fails, the string shrinks to empty rather than keeping its NUL padding.
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

std::string toAnsi(const wchar_t* text, std::size_t length) {
  if (!text || length == 0 || length > INT_MAX) return {};
  const int n = static_cast<int>(length);
  // A null usedDefault skips the default-character question.
  const int size = platform::fromWide(platform::kAnsiCodePage, text, n, nullptr, 0, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  const int got = platform::fromWide(platform::kAnsiCodePage, text, n, &out[0], size, nullptr);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

void decode(unsigned codePage, const char* text, std::size_t length, std::wstring& out) {
  out.clear();
  if (!text || length == 0 || length > INT_MAX / 2) return;
  const int n = static_cast<int>(length);
  // A code page's characters never take more UTF-16 units than bytes.
  out.resize(length);
  // The size passed is n, the same as out's length, which the bound above allows.
  const int got = platform::toWide(codePage, 0, text, n, &out[0], n);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
}

void encode(unsigned codePage, const wchar_t* text, std::size_t length, std::string& out) {
  out.clear();
  // This limit keeps n * 4 within int; for example, length INT_MAX / 4 gives at most INT_MAX.
  if (!text || length == 0 || length > INT_MAX / 4) return;
  const int n = static_cast<int>(length);
  // At most 4 bytes per unit (UTF-8 of a lone surrogate takes 3, double-byte code pages 2).
  out.resize(length * 4);
  const int got = platform::fromWide(codePage, text, n, &out[0], n * 4, nullptr);
  // On failure got is zero and out ends empty.
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
}

}  // namespace rulib::ansi
