// Searching the BibTeX entries: the filter behind the search and result dialogs. Free of any
// window.
#pragma once

#include <string>
#include <vector>

#include "zentrel/texproject/BibEntry.h"

namespace zentrel {

struct BibSearchOptions {
  bool caseSense = false;
  bool word = false;
  bool regular = false;  // the text is a regular expression
  bool fuzzy = false;
};

enum class BibSearchStatus {
  Done,        // out holds the entries that match (all of base for an empty text)
  BadPattern,  // the text does not compile; out is left as it was
};

// The entries of base, in their order, whose search text matches text with the options; an
// empty text keeps every entry. out may be base itself.
BibSearchStatus searchEntries(const std::vector<BibEntry>& base, const std::string& text,
                              const BibSearchOptions& options, std::vector<BibEntry>& out);

}  // namespace zentrel
