// The LaTeX run analysis: after each tool run, which tool must run next (LaTeX while the files
// that LaTeX reads back keep changing, then makeindex and BibTeX) until the document is complete.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class Analyze : public FamilyContext {
 public:
  static constexpr Family family = Family::Analyze;

  // Most runs of makeindex and of BibTeX asked for in one sequence. A second run is asked for
  // only when the previous one left work behind (a grown citation set, a changed index file);
  // the bound keeps a citation that no database holds from asking for ever.
  static constexpr int kToolRunLimit = 3;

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
  int makeindexRuns_ = 0;
  int bibtexRuns_ = 0;
  std::string indexAtMakeindex_;             // the .idx content when makeindex was last asked for
  std::set<std::string> citationsAtBibtex_;  // the citation set when BibTeX was last asked for
};

}  // namespace zentrel
