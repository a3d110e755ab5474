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

// Conversions with any code page into caller-owned buffers (reused, so that a stream of
// chunks does not allocate each time); the buffers are replaced. Characters that the target
// cannot express become its default character.
void decode(unsigned codePage, const char* text, std::size_t length, std::wstring& out);
void encode(unsigned codePage, const wchar_t* text, std::size_t length, std::string& out);

}  // namespace rulib::ansi
