// The candidates of the edit prompt: loading, narrowing, completion and the selection that
// follows the typed text. Window-free.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace zentrel {

// Sorted, unique, in byte order.
using CandidateSet = std::set<std::string>;

// Reads the candidates from a text file (any encoding, lines of any length, empty lines
// skipped); when it cannot be opened the text itself is a comma-separated list: leading commas
// are skipped, each field before a comma is a candidate, the rest after the last comma one when
// not empty.
CandidateSet loadCandidates(const char* listfile);

// Texts in the order of a sorted list box (lstrcmpiA; texts it finds equal in byte order).
// Items added in this order with LB_INSERTSTRING stand where LB_ADDSTRING would put them,
// without the list box searching for each place.
void sortForList(std::vector<const std::string*>& texts);

// The candidates in the order of a sorted list box.
std::vector<const std::string*> candidatesInListOrder(const CandidateSet& candidates);

// Those of `ordered` that begin with prefix (byte comparison), keeping their order.
std::vector<const std::string*> startingWith(const std::vector<const std::string*>& ordered, const std::string& prefix);

// The longest common prefix of the candidates that begin with prefix, compared byte by byte but
// grown by whole characters only; empty when none begins with it.
std::string commonCandidatePrefix(const CandidateSet& candidates, const std::string& prefix);

// The list item to select for a text (lstrcmpiA order, the order of a sorted list box): from the
// current selection (negative for none) walk toward the text; the result may be count (none).
template <class ItemText>
int selectionFromText(int count, int current, const char* text, ItemText itemText) {
  auto compare = [&](int i) { return lstrcmpiA(itemText(i).c_str(), text); };
  if (current < 0 || current >= count) {
    int i = 0;
    while (i < count && compare(i) < 0) ++i;
    return i;
  }
  const int r = compare(current);
  if (r == 0) return current;
  int i = current;
  if (r < 0) {
    while (i < count && compare(i) < 0) ++i;
    return i;
  }
  while (i >= 0 && compare(i) > 0) --i;
  if (i < 0 || compare(i) != 0) ++i;
  return i;
}

}  // namespace zentrel
