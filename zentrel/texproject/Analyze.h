// The LaTeX run analysis: after each tool run, which tool must run next (LaTeX while the files
// that LaTeX reads back keep changing, then makeindex and BibTeX once each) until the document
// is complete.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class Analyze : public FamilyContext {
 public:
  static constexpr Family family = Family::Analyze;

  // A file whose .aux, .toc, .lot and .lof are watched, with their last contents.
  struct Watched {
    std::string name;
    std::map<std::string, std::string> snapshots;  // extension -> bytes
  };

  // Resets the state, watches mainfile and the files it \include's, takes the first snapshots.
  // Returns "latex\n" + mainfile.
  std::string start(const std::string& mainfile);
  // "latex\n", "makeindex\n" or "bibtex\n" + the main file, or the empty text when complete.
  std::string next();

  const std::vector<Watched>& watched() const noexcept { return watched_; }

  // name without a final ".tex" (the dot kept): the stem extensions are appended to.
  static std::string base(const std::string& name);

 private:
  bool filesChanged();
  bool indexPending();
  bool bibliographyPending();

  std::vector<Watched> watched_;
  bool rerunLatex_ = false;
  bool makeindexDone_ = false;
  bool bibtexDone_ = false;
};

}  // namespace zentrel
