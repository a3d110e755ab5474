#include "rulib/text/Ansi.h"

#include "rulib/platform/CodePage.h"

#include <climits>

namespace rulib::ansi {


std::wstring toWide(const char* text, std::size_t length) {
  if (!text || length == 0 || length > INT_MAX) return {};
  const int n = static_cast<int>(length);
  const int size = platform::toWide(platform::kAnsiCodePage, 0, text, n, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  const int got = platform::toWide(platform::kAnsiCodePage, 0, text, n, &out[0], size);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

std::string toAnsi(const wchar_t* text, std::size_t length) {
  if (!text || length == 0 || length > INT_MAX) return {};
  const int n = static_cast<int>(length);
  const int size = platform::fromWide(platform::kAnsiCodePage, text, n, nullptr, 0, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  const int got = platform::fromWide(platform::kAnsiCodePage, text, n, &out[0], size, nullptr);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

}  // namespace rulib::ansi
