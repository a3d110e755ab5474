// Splitting a text at a plain key or at the matches of a pattern.
#pragma once

#include <string>
#include <vector>

namespace zentrel {

// The pieces of text between the occurrences of key; n occurrences give n + 1 pieces (empty ones
// included). Occurrences start and end on character boundaries, so the second byte 0x5C of ソ is
// never taken for a "\". An empty key occurs nowhere: the whole text is the one piece.
// Writes the split's trace lines unless traced is false.
std::vector<std::string> splitPlain(const std::string& text, const std::string& key, bool traced = true);

// The pieces of text between the matches of pattern (the library's regular-expression object
// with its default options). False, with error set to the component's message, when the pattern
// does not compile.
bool splitRegular(const std::string& text, const std::string& pattern, std::vector<std::string>& pieces,
                  std::string& error);

}  // namespace zentrel
