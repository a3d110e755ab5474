// The shell's folder dialog and the common open dialog.
#pragma once

#include <windows.h>

#include <string>

namespace zentrel::files {

// SHBrowseForFolderA owned by owner, file system folders only, with defdir (when not null)
// selected once the dialog is up. False when cancelled or the choice is no file system path.
bool browseForFolder(HWND owner, const char* title, const char* defdir, std::string& chosen);

// GetOpenFileNameA owned by owner with the title, the initial folder defdir and the filter
// below; the chosen file must exist. False when cancelled.
bool openFileDialog(HWND owner, const char* title, const char* filter, const char* defdir, std::string& chosen);

// The filter with every "|" (not a second byte) turned into a zero byte and one more zero at the
// end: «TeX (*.tex)|*.tex|» is a complete filter list.
std::string dialogFilter(const char* filter);

}  // namespace zentrel::files
