/*
 * Reads registry values for macros. rootKey maps a case-insensitive root name to a predefined key,
 * and openKey opens the subkey with query rights only. The two readers then query the value
 * through the ANSI API, holding the key in a ScopedKey while they read. The integer reader takes
 * the value's raw bytes regardless of type, while the text reader accepts only string types.
 */
#include "zentrel/bridges/Registry.h"

#include <windows.h>

#include <vector>

#include "rulib/Scoped.h"
#include "rulib/text/Ascii.h"

namespace zentrel {
namespace {

HKEY rootKey(const char* name) noexcept {
  // A null or unlisted name yields null, which openKey treats as failure.
  if (!name) return nullptr;
  using rulib::ascii::equalNoCase;
  if (equalNoCase(name, "CLASSESROOT")) return HKEY_CLASSES_ROOT;
  if (equalNoCase(name, "CURRENTUSER")) return HKEY_CURRENT_USER;
  if (equalNoCase(name, "LOCALMACHINE")) return HKEY_LOCAL_MACHINE;
  if (equalNoCase(name, "USERS")) return HKEY_USERS;
  return nullptr;
}

// The key opened for reading values; empty when the root is unknown or the key cannot be opened.
rulib::ScopedKey openKey(const char* root, const char* subkey) noexcept {
  const HKEY base = rootKey(root);
  HKEY key = nullptr;
  if (!base || RegOpenKeyExA(base, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  return rulib::ScopedKey(key);
}

}  // namespace

int readRegistryInt(const char* root, const char* subkey, const char* name) noexcept {
  const rulib::ScopedKey key = openKey(root, subkey);
  if (!key) return 0;
  unsigned char bytes[4] = {0, 0, 0, 0};
  DWORD size = sizeof bytes;
  // size starts at four, so a longer value makes the query fail and 0 is returned. A shorter one
  // leaves the remaining bytes zero.
  if (RegQueryValueExA(key.get(), name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS) return 0;
  // Little-endian assembly: bytes 01 00 00 00 give 1.
  return static_cast<int>(static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8) |
                          (static_cast<unsigned>(bytes[2]) << 16) | (static_cast<unsigned>(bytes[3]) << 24));
}

bool readRegistryText(const char* root, const char* subkey, const char* name, std::string& text) {
  const rulib::ScopedKey key = openKey(root, subkey);
  if (!key) return false;
  DWORD type = 0, size = 0;
  // The first query passes no buffer and learns only the type and the size.
  if (RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // One extra zero byte ends the text even when the stored data has no terminator; assign stops at
  // the first zero.
  std::vector<char> data(static_cast<std::size_t>(size) + 1, '\0');
  DWORD got = size;
  if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS)
    return false;
  // Checked again because the value can change between the two queries.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  text.assign(data.data());
  return true;
}

}  // namespace zentrel
