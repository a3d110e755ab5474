// Path normalisation and the same-file comparison, shared by the file functions, the project
// analysis and the string collection. Paths are ANSI (code page 932); "\" is found by whole
// characters only.
#pragma once

#include <string>

namespace zentrel::path {

// Splits at "\" (with the split's trace lines and one "sa[i] = ..." line per piece), drops empty
// and "." pieces, lets ".." remove the piece before it, and joins the rest with "\".
// «C:\a\.\b\..\c\» gives «C:\a\c», «..\x» gives «x»; a leading "\\" and a trailing "\" go,
// "/" is not a separator.
std::string normalize(const std::string& path);

// Both non-empty, and equal byte for byte once normalised and lower-cased with CharLowerBuffA.
// Touches no file. `normalizedSecond`, when given, receives the normalised second path.
bool sameFile(const std::string& a, const std::string& b, std::string* normalizedSecond = nullptr);

// What sameFile compares for one path: normalised as above and lower-cased; empty for an empty
// path. Writes no trace lines, for callers that compare many paths.
std::string comparisonKey(const std::string& path);

// The lower-cased copy (CharLowerBuffA, which keeps double-byte characters whole).
std::string lower(const std::string& text);

// Whether the last character is a "\" (not the second byte of 表 or ソ).
bool endsWithSeparator(const std::string& path) noexcept;

// dir with a "\" added unless it ends with one.
std::string withSeparator(const std::string& dir);

}  // namespace zentrel::path
