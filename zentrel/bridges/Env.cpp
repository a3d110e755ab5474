#include "zentrel/bridges/Env.h"

#include <windows.h>

#include <vector>

#include "zentrel/frame/LastError.h"

namespace zentrel {
namespace {

// The current value; false when the variable does not exist.
bool currentValue(const char* name, std::string& value) {
  std::vector<char> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      value.clear();
      return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n < buffer.size()) {
      value.assign(buffer.data(), n);
      return true;
    }
    buffer.resize(n + 1);
  }
}

unsigned char foldAscii(unsigned char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

bool EnvContext::NameLess::operator()(const std::string& a, const std::string& b) const noexcept {
  // Trail bytes of double-byte characters are compared as they are.
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  bool trail = false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    const unsigned char fa = trail ? ca : foldAscii(ca), fb = trail ? cb : foldAscii(cb);
    if (fa != fb) return fa < fb;
    trail = !trail && IsDBCSLeadByte(ca);
  }
  return a.size() < b.size();
}

bool EnvContext::set(const char* name, const char* value) {
  if (remembered_.find(name) == remembered_.end()) {
    Remembered before;
    before.existed = currentValue(name, before.value);
    remembered_.emplace(name, std::move(before));
  }

  std::vector<char> expanded(256);
  for (;;) {
    const DWORD n = ExpandEnvironmentStringsA(value, expanded.data(), static_cast<DWORD>(expanded.size()));
    if (n == 0) {
      lastError().setWin32(GetLastError());
      return false;
    }
    if (n <= expanded.size()) break;
    expanded.resize(n);
  }
  if (!SetEnvironmentVariableA(name, expanded.data())) {
    lastError().setWin32(GetLastError());
    return false;
  }
  return true;
}

void EnvContext::restore() noexcept {
  for (const auto& [name, before] : remembered_) {
    SetEnvironmentVariableA(name.c_str(), before.existed ? before.value.c_str() : nullptr);
  }
}

}  // namespace zentrel
