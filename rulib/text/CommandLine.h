// Command lines as Windows programs receive them: one text, its words separated by blanks.
#pragma once

namespace rulib::cmdline {

// Where the first word of line ends: at the first blank outside double quotes, or at the end.
// Neither '"' nor ' ' is ever the second byte of a double-byte character.
template <class Char>
Char* firstWordEnd(Char* line) noexcept {
  bool quoted = false;
  for (; *line; ++line) {
    if (*line == '"') {
      quoted = !quoted;
    } else if (*line == ' ' && !quoted) {
      break;
    }
  }
  return line;
}

}  // namespace rulib::cmdline
