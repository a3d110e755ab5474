// The code-page services the window-free core needs: conversions between code pages and UTF-16,
// lead-byte tests and code-page facts. Win32.cpp forwards to the system; Host.cpp answers the
// same for a Linux build (code page 932 from tables taken from the system's own conversion,
// UTF-8, and the JIS X 0212 half of code page 20932).
#pragma once

namespace rulib::platform {

// Code page numbers as the system names them.
constexpr unsigned kAnsiCodePage = 0;  // the system's ANSI code page
constexpr unsigned kUtf8 = 65001;
// Conversion to UTF-16 fails on bytes that form no character, instead of substituting.
constexpr unsigned kInvalidCharsFail = 0x08;

// The ANSI code page of the system (932 on the systems served).
unsigned ansiCodePage() noexcept;
bool isValidCodePage(unsigned codePage) noexcept;
// Largest number of bytes one character takes in the code page; 0 when the code page is unknown.
int maxCharSize(unsigned codePage) noexcept;
// Whether c is a lead byte of the ANSI code page.
bool isLeadByte(unsigned char c) noexcept;

// n bytes of the code page to UTF-16 units (wchar_t holds one unit). Returns the number of units
// stored, or needed when out is null; 0 on failure (n <= 0, buffer too small, or with
// kInvalidCharsFail a byte sequence that forms no character).
int toWide(unsigned codePage, unsigned flags, const char* in, int n, wchar_t* out, int size) noexcept;

// n UTF-16 units to the code page, characters it lacks becoming its default character. Returns
// the number of bytes stored, or needed when out is null; 0 on failure. usedDefault (may be null)
// says whether a default character was used; tooSmall (may be null) whether the failure was for
// want of room in out.
int fromWide(unsigned codePage, const wchar_t* in, int n, char* out, int size, bool* usedDefault,
             bool* tooSmall = nullptr) noexcept;

}  // namespace rulib::platform
