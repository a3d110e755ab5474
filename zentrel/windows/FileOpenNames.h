// File-name completion of the file prompt. Window-free.
#pragma once

#include <string>
#include <vector>

namespace zentrel {

// Every entry FindFirstFileA/FindNextFileA yield for pattern but "." and "..", folders with a
// trailing backslash.
std::vector<std::string> listFileNames(const std::string& pattern);

// The longest common prefix of the names by whole characters, single-byte letters compared
// without regard to case; its characters are those of `first`.
std::string commonNamePrefix(const std::string& first, const std::vector<std::string>& names);

// The edit text cut after its last backslash (emptied when it has none), prefix appended.
std::string completedFileName(const std::string& text, const std::string& prefix);

}  // namespace zentrel
