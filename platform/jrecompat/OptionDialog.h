// The fuzzy search option dialog: a check box per flag bit, the custom texts; OK saves them.
#pragma once

#include <windows.h>

namespace jrecompat {

// The module that holds the dialog template (set by DllMain).
extern HINSTANCE g_module;

// Runs the dialog modally; true when it was closed with OK and the settings were saved.
bool runOptionDialog(HWND parent);

}  // namespace jrecompat
