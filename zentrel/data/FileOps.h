// The stateless file functions: delete, create directories, time stamps, search path, drives,
// long and short names, association. Failures put the system's message in the last error.
#pragma once

#include <string>

namespace zentrel::files {

// A file (DeleteFileA), or a directory with everything below it. A missing or empty name counts
// as deleted. Inside a directory, failures are passed over; the result is whether the directory
// itself is gone.
bool remove(const std::string& name);

// Creates dir (normalised) and every missing directory above it. `normalized` receives the
// normalised form.
bool createDirectories(const std::string& dir, std::string* normalized = nullptr);

// 1 when a was written later than b, 0 at the same millisecond, -1 when earlier; a file that
// cannot be opened has no time and is earlier than one that has a time.
int compareWriteTimes(const std::string& a, const std::string& b);

// The n-th (from 0) existing entry\cmd.exe along PATH; false when there are fewer.
bool which(const std::string& cmd, int n, std::string& found);

// The letters of the present drives, "ACD" for instance.
std::string driveLetters();

// GetLongPathNameA / GetShortPathNameA; false on failure.
bool longPathName(const std::string& path, std::string& out);
bool shortPathName(const std::string& path, std::string& out);

// The program that opens files with the extension ext (".tex"); false when there is none.
bool association(const std::string& ext, std::string& program);

}  // namespace zentrel::files
