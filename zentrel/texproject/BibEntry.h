// One bibliography entry as the BibTeX database keeps it.
#pragma once

#include <string>

namespace zentrel {

struct BibEntry {
  std::string author;
  std::string title;
  std::string note;
  std::string label;  // the citation key
  std::string type;   // lower-cased entry type
  std::string searchText;

  // author + " " + title + " " + note without braces, dollars and the accent commands.
  void computeSearchText();
  void clear();
};

// Removes every occurrence of the markup that the search text leaves out, in a fixed order:
// "{", "}", "$", then the accent commands \` \' \^ \" \~ \= \. \v \c (double-byte characters are
// stepped over whole, so a second byte is never taken for a brace or a backslash).
std::string stripSearchMarkup(const std::string& text);

}  // namespace zentrel
