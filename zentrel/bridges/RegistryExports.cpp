// REGISTORY_READINT, REGISTORY_READSTR.
#include <string>

#include "zentrel/bridges/Registry.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

ZENTREL_EXPORT int REGISTORY_READINT(const char* key, const char* subkey, const char* name) {
  trace("zentrel.dll:REGISTORY_READINT: key = `%s', subkey = `%s', name = `%s'", key, subkey, name);
  // An unknown root, a missing key or value and a value longer than four bytes all return 0, the
  // same as a stored 0.
  return runExport<NoContext>(0, {}, [&] { return readRegistryInt(key, subkey, name); });
}

ZENTREL_EXPORT const char* REGISTORY_READSTR(const char* key, const char* subkey, const char* name) {
  trace("zentrel.dll:REGISTORY_READSTR: key = `%s', subkey = `%s', name = `%s'", key, subkey, name);
  return runExport<NoContext>(kEmptyText, {}, [&]() -> const char* {
    std::string text;
    if (!readRegistryText(key, subkey, name, text)) return kEmptyText;
    // Any failure gives empty text. Otherwise the text moves into the shared result, which
    // outlives the local string.
    return sharedResult().set(std::move(text));
  });
}
