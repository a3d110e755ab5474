/*
 * Reads, expands and sets process environment variables, and gives EnvContext a record of each
 * variable's state before its first change. set() saves the old value, or that the name was
 * absent, once per name. It then expands references in the new value and stores the result.
 * restore() writes every saved value back, or deletes names that did not exist before. set()
 * reports its failures through lastError() as Win32 codes.
 */
#include "zentrel/bridges/Env.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "rulib/text/Ansi.h"
#include "rulib/text/Ascii.h"

#include "zentrel/frame/LastError.h"

namespace zentrel {

// Read as UTF-16 and converted: Wine's ANSI call counts the value in UTF-16 units and cuts a
// value with double-byte characters short.
bool environmentValue(const char* name, std::string& value) {
  value.clear();
  const std::wstring wideName = rulib::ansi::toWide(name, std::strlen(name));
  std::vector<wchar_t> buffer(256);
  for (;;) {
    // Cleared first because a return of 0 means either an empty value or a failure: an existing
    // empty variable leaves ERROR_SUCCESS and counts as found.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    // A value that fits comes back as its length without the terminator; otherwise n is the size
    // needed, and the loop grows the buffer and tries again.
    if (n < buffer.size()) {
      value = rulib::ansi::toAnsi(buffer.data(), n);
      return true;
    }
    buffer.resize(static_cast<std::size_t>(n) + 1);
  }
}

bool expandEnvironment(const char* text, std::string& expanded) {
  std::vector<char> buffer(256);
  for (;;) {
    const DWORD n = ExpandEnvironmentStringsA(text, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return false;
    // Here n counts the terminator, so an n equal to the buffer size still fits.
    if (n <= buffer.size()) {
      expanded.assign(buffer.data());
      return true;
    }
    buffer.resize(n);
  }
}

bool EnvContext::NameLess::operator()(const std::string& a, const std::string& b) const noexcept {
  // Trail bytes of double-byte characters are compared as they are.
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  bool trail = false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    // Only bytes outside a double-byte character are upper-cased, so names compare without regard
    // to ASCII case.
    const unsigned char fa = trail ? ca : rulib::ascii::toUpper(ca), fb = trail ? cb : rulib::ascii::toUpper(cb);
    if (fa != fb) return fa < fb;
    // A lead byte marks the next byte as a trail byte; a trail byte never starts a character, even
    // where it could be a lead byte.
    trail = !trail && IsDBCSLeadByte(ca);
  }
  // When the names are equal up to the shorter length, the shorter one sorts first, so PATH comes
  // before PATHEXT.
  return a.size() < b.size();
}

bool EnvContext::set(const char* name, const char* value) {
  // Only the first set() of a name records its state, so restore() returns to the value before any
  // change, not the one before the last.
  if (remembered_.find(name) == remembered_.end()) {
    Remembered before;
    before.existed = environmentValue(name, before.value);
    remembered_.emplace(name, std::move(before));
  }

  std::string expanded;
  if (!expandEnvironment(value, expanded)) {
    lastError().setWin32(GetLastError());
    return false;
  }
  if (!SetEnvironmentVariableA(name, expanded.c_str())) {
    lastError().setWin32(GetLastError());
    return false;
  }
  return true;
}

void EnvContext::restore() noexcept {
  for (const auto& [name, before] : remembered_) {
    // A null value deletes a variable that did not exist before.
    SetEnvironmentVariableA(name.c_str(), before.existed ? before.value.c_str() : nullptr);
  }
}

}  // namespace zentrel
