/*
 * Holds one process-wide copy of the fuzzy search settings behind an SRW lock and loads it from
 * the user's registry key the first time it is asked for. Readers copy it under the shared lock.
 * reloadSettings reads the registry outside the lock and swaps the result in under the exclusive
 * lock, so no registry call runs while the lock is held. saveSettings only writes the registry;
 * callers reload afterwards to make the new values take effect.
 */
#include "platform/jrecompat/Settings.h"

#include <windows.h>

#include <vector>

namespace jrecompat {
namespace {

const wchar_t kKey[] = L"Software\\Hidemaruo\\HmJre";
const wchar_t kFlagValue[] = L"FuzzyFlag";
const wchar_t kIgnoreValue[] = L"CustomIgnore";
const wchar_t* const kCustomValues[kCustomCount] = {L"Custom1", L"Custom2", L"Custom3", L"Custom4"};
// Longer texts are not ours: they are read as empty.
constexpr DWORD kMaxTextBytes = 1u << 20;

SRWLOCK g_lock = SRWLOCK_INIT;
bool g_loaded = false;
Settings g_settings;

// Queries the size first, then reads into a buffer one unit longer, so the text is terminated even
// when the stored value is not. A wrong type, an empty value or one over kMaxTextBytes reads as
// empty. Trailing nulls are trimmed: 10 bytes holding L"abcd\0" give L"abcd".
std::wstring readText(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::wstring();
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > kMaxTextBytes) return std::wstring();
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) != ERROR_SUCCESS)
    return std::wstring();
  std::size_t n = got / sizeof(wchar_t);
  if (n > buffer.size() - 1) n = buffer.size() - 1;
  while (n > 0 && buffer[n - 1] == L'\0') --n;
  return std::wstring(buffer.data(), n);
}

// A missing key yields the defaults. A flag value that is not a 4-byte REG_DWORD leaves kDefault
// in place, and bits outside kAll are masked off.
Settings readRegistry() {
  Settings s;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return s;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, kFlagValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value) {
    s.flags = value & flag::kAll;
  }
  for (int i = 0; i < kCustomCount; ++i) s.custom[i] = readText(key, kCustomValues[i]);
  s.ignore = readText(key, kIgnoreValue);
  RegCloseKey(key);
  return s;
}

struct SharedLock {
  SharedLock() { AcquireSRWLockShared(&g_lock); }
  ~SharedLock() { ReleaseSRWLockShared(&g_lock); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
};

bool writeText(HKEY key, const wchar_t* name, const std::wstring& text) {
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
}

}  // namespace

// The loaded check and the copy take the lock separately. Two first callers may therefore both
// reload, and each simply stores a fresh read.
Settings currentSettings() {
  bool loaded;
  {
    SharedLock lock;
    loaded = g_loaded;
  }
  if (!loaded) reloadSettings();
  SharedLock lock;
  return g_settings;
}

void reloadSettings() {
  Settings fresh = readRegistry();
  AcquireSRWLockExclusive(&g_lock);
  g_settings = std::move(fresh);
  g_loaded = true;
  ReleaseSRWLockExclusive(&g_lock);
}

bool saveSettings(const Settings& settings) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // Every value is written even after an earlier one fails; ok collects the results, so any single
  // failure returns false. Each text is written with its terminating null counted in its size.
  const DWORD flags = settings.flags & flag::kAll;
  bool ok = RegSetValueExW(key, kFlagValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags) ==
            ERROR_SUCCESS;
  for (int i = 0; i < kCustomCount; ++i) ok = writeText(key, kCustomValues[i], settings.custom[i]) && ok;
  ok = writeText(key, kIgnoreValue, settings.ignore) && ok;
  RegCloseKey(key);
  return ok;
}

}  // namespace jrecompat
