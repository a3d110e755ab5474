// The text of the text window: the escapes of TEXTWINDOW_CREATE and the runs its formatting
// commands cut it into. Window-free.
//
// Formatting commands are a line feed byte followed by a letter: "n" new line, "B" start bold,
// "E" end bold. A line feed before any other letter is no command; the letter is shown.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentrel {

// Turns the escapes of a macro's text into commands: backslash n, B, E become the commands, two
// backslashes one, a backslash before any other character (a double-byte one whole) is dropped,
// one at the end too. With lineFeeds a line feed byte becomes the new-line command.
std::string unescapeCommands(const char* text, bool lineFeeds);

// The stored form of a text given to TEXTWINDOW_CREATE (a line feed byte starts a new line).
inline std::string escapeTextWindowText(const char* text) { return unescapeCommands(text, true); }

// A piece of the text drawn in one font on one line.
struct TextRun {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool bold = false;
  int line = 0;
};

struct TextRuns {
  std::vector<TextRun> runs;  // in order; empty pieces are left out
  int newLines = 0;           // the new-line commands
};

TextRuns cutTextRuns(const std::string& text);

}  // namespace zentrel
