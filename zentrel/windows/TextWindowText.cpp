/*
 * Prepares and splits the text for TextWindow. unescapeCommands turns backslash escapes into
 * two-byte commands, each a newline followed by n for a new line, B to start bold or E to end
 * bold. cutTextRuns splits text written in that form at the commands into runs, each with its
 * offset, length, line and bold flag.
 */
#include "zentrel/windows/TextWindowText.h"

#include <cstring>

#include "rulib/text/Mbcs.h"

namespace zentrel {

std::string unescapeCommands(const char* text, bool lineFeeds) {
  std::string out;
  if (!text) return out;
  const std::size_t n = std::strlen(text);
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    // With lineFeeds set, "a\nb" becomes "a", newline, 'n', "b", which is the line command that
    // cutTextRuns counts.
    if (c == '\n' && lineFeeds) {
      out += "\nn";
      ++i;
    } else if (c != '\\') {
      // A double-byte character is copied whole: its second byte may be 0x5C.
      const std::size_t next = rulib::mbcs::nextChar(text, n, i);
      out.append(text + i, next - i);
      i = next;
    } else if (i + 1 >= n) {
      break;  // a backslash at the end is dropped
    } else if (const char x = text[i + 1]; x == 'n' || x == 'B' || x == 'E') {
      out += '\n';
      out += x;
      i += 2;
    } else {
      const std::size_t next = rulib::mbcs::nextChar(text, n, i + 1);
      out.append(text + i + 1, next - (i + 1));
      i = next;
    }
  }
  return out;
}

TextRuns cutTextRuns(const std::string& text) {
  TextRuns out;
  const std::size_t n = text.size();
  bool bold = false;
  int line = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t found = text.find('\n', start);
    const std::size_t end = found == std::string::npos ? n : found;
    if (end > start) out.runs.push_back(TextRun{start, end - start, bold, line});
    // Stops at the end of the text or at a newline that is its last byte.
    if (end + 1 >= n) break;
    const char command = text[end + 1];
    if (command == 'n') {
      ++line;
      start = end + 2;
    } else if (command == 'B' || command == 'E') {
      bold = command == 'B';
      start = end + 2;
    } else {
      // An unknown command letter is kept as the first byte of the next run; only the newline
      // before it is dropped.
      start = end + 1;
    }
  }
  out.newLines = line;
  return out;
}

}  // namespace zentrel
