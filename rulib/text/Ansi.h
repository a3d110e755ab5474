// Conversions between the ANSI code page (932 on the systems served) and UTF-16.
#pragma once

#include <cstddef>
#include <string>

namespace rulib::ansi {

// Empty for an empty text or when the system cannot convert it.
std::wstring toWide(const char* text, std::size_t length);
inline std::wstring toWide(const std::string& text) { return toWide(text.data(), text.size()); }
std::string toAnsi(const wchar_t* text, std::size_t length);
inline std::string toAnsi(const std::wstring& text) { return toAnsi(text.data(), text.size()); }

}  // namespace rulib::ansi
