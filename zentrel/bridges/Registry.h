// Registry reads for macros: a root named by text, a subkey and a value name.
#pragma once

#include <string>

namespace zentrel {

// The value's first four bytes as an integer, whatever its type; shorter values are zero-filled.
// 0 when the root name is unknown or the key or value is missing or longer than four bytes.
int readRegistryInt(const char* root, const char* subkey, const char* name) noexcept;

// A REG_SZ or REG_EXPAND_SZ value (not expanded); false for any other type or a failure.
bool readRegistryText(const char* root, const char* subkey, const char* name, std::string& text);

}  // namespace zentrel
