// Files of the window-free core opened as the C run-time of the system opens them.
#pragma once

#include <cstdio>

namespace rulib::platform {

// Opens a file for reading in text mode as the system's run-time does it: CR LF is read as LF
// and Ctrl-Z ends the text. Null when the file cannot be opened.
std::FILE* openTextStream(const char* path) noexcept;

}  // namespace rulib::platform
