// What the .aux files of a document say about its bibliography.
#pragma once

#include <set>
#include <string>

namespace zentrel {

struct AuxCitations {
  bool bibdata = false;             // a \bibdata line names the databases
  std::set<std::string> cites;      // keys the bibliography answers (\bibcite)
  std::set<std::string> citations;  // keys the text cites (\citation)
};

// Adds what the .aux file at path says to into; false when it cannot be opened.
bool readAuxCitations(const std::string& path, AuxCitations& into);

}  // namespace zentrel
