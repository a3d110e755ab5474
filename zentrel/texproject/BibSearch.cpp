/*
 * Filters BibTeX entries by compiling the search text once into an HmJre::RegEx with the dialog's
 * options, then keeping each entry of base, in order, whose searchText matches.
 */
#include "zentrel/texproject/BibSearch.h"

#include "zentrel/regex/RegEx.h"

namespace zentrel {

BibSearchStatus searchEntries(const std::vector<BibEntry>& base, const std::string& text,
                              const BibSearchOptions& options, std::vector<BibEntry>& out) {
  if (text.empty()) {
    if (&out != &base) out = base;
    return BibSearchStatus::Done;
  }
  HmJre::RegEx re;
  re.setOption("CaseSense", options.caseSense);
  re.setOption("word", options.word);
  re.setOption("aimai", options.fuzzy);
  re.setOption("use_regular", options.regular);
  if (!re.compile(text)) return BibSearchStatus::BadPattern;
  std::vector<BibEntry> found;
  for (const BibEntry& entry : base) {
    if (re.search(entry.searchText, 0)) found.push_back(entry);
  }
  // Matches collect in a local vector and are swapped in only at the end, so the loop still reads
  // whole entries when out is base.
  out.swap(found);
  return BibSearchStatus::Done;
}

}  // namespace zentrel
