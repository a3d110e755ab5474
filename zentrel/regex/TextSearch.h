// Plain text searches of the text exports. Offsets are bytes; an occurrence never starts at the
// second byte of a double-byte character.
#pragma once

#include <string>

namespace zentrel {

// First occurrence of target in text after both were lower-cased with CharLowerBuffA; -1 when
// absent or target is empty.
int findIgnoringCase(const std::string& text, const std::string& target);

// Last occurrence of target in text (a rolling hash from the end, confirmed byte for byte);
// -1 when absent, target is empty or longer than text.
int findLast(const std::string& text, const std::string& target);

// The template with "%%" → "%" and "%" + letter → that letter's value (the first pair with the
// letter); double-byte characters are copied whole.
struct LetterValue {
  char letter;
  const char* value;
};
std::string fillLetters(const char* templ, const LetterValue* pairs, std::size_t count);

}  // namespace zentrel
