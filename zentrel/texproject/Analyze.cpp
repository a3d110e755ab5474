#include "zentrel/texproject/Analyze.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "rulib/Scoped.h"
#include "zentrel/texproject/AuxCitations.h"
#include "zentrel/texproject/TeXProject.h"

namespace zentrel {

namespace {

constexpr const char* kWatchedExtensions[] = {"aux", "toc", "lot", "lof"};
// What LaTeX writes into a fresh main .aux of a document without cross references.
constexpr char kEmptyAux[] = "\\relax \n";

// Reads the whole file in text mode (CR LF read as LF); false when it cannot be opened.
bool readText(const std::string& path, std::string& out) {
  const rulib::ScopedFile file(std::fopen(path.c_str(), "rt"));
  if (!file) return false;
  out.clear();
  char block[4096];
  for (;;) {
    const std::size_t n = std::fread(block, 1, sizeof block, file.get());
    if (n == 0) break;
    out.append(block, n);
  }
  return true;
}

}  // namespace

std::string Analyze::base(const std::string& name) {
  return hasTexExtension(name) ? name.substr(0, name.size() - 3) : name;
}

std::string Analyze::start(const std::string& mainfile) {
  rerunLatex_ = false;
  makeindexRuns_ = bibtexRuns_ = 0;
  indexAtMakeindex_.clear();
  citationsAtBibtex_.clear();
  watched_.clear();
  watched_.push_back(Watched{mainfile, {}});
  {
    TeXProject project;
    project.createFileList(mainfile);
    for (const TeXProject::FileEntry& entry : project.files()) {
      if (entry.kind == TeXProject::kInclude) watched_.push_back(Watched{entry.path, {}});
    }
  }
  filesChanged();
  auto& mainSnapshots = watched_.front().snapshots;
  if (mainSnapshots.find("aux") == mainSnapshots.end()) mainSnapshots["aux"] = kEmptyAux;
  return "latex\n" + mainfile;
}

std::string Analyze::next() {
  const std::string mainfile = watched_.empty() ? std::string() : watched_.front().name;
  if (filesChanged()) return "latex\n" + mainfile;
  if (indexPending()) return "makeindex\n" + mainfile;
  if (bibliographyPending()) return "bibtex\n" + mainfile;
  return std::string();
}

bool Analyze::filesChanged() {
  if (rerunLatex_) {
    rerunLatex_ = false;
    return true;
  }
  bool changed = false;
  std::string content;
  for (Watched& file : watched_) {
    const std::string stem = base(file.name);
    for (const char* ext : kWatchedExtensions) {
      auto known = file.snapshots.find(ext);
      if (!readText(stem + ext, content)) {
        if (known != file.snapshots.end()) {
          file.snapshots.erase(known);
          changed = true;
        }
        continue;
      }
      if (known == file.snapshots.end()) {
        changed = true;
        known = file.snapshots.emplace(ext, std::string()).first;
      }
      if (known->second != content) {
        changed = true;
        known->second.swap(content);
      }
    }
  }
  return changed;
}

bool Analyze::indexPending() {
  if (makeindexRuns_ >= kToolRunLimit || watched_.empty()) return false;
  const std::string idx = base(watched_.front().name) + "idx";
  if (GetFileAttributesA(idx.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  // After the first run, only an index file that LaTeX has written anew needs makeindex again.
  std::string content;
  if (!readText(idx, content)) content.clear();
  if (makeindexRuns_ > 0 && content == indexAtMakeindex_) return false;
  indexAtMakeindex_.swap(content);
  ++makeindexRuns_;
  rerunLatex_ = true;
  return true;
}

bool Analyze::bibliographyPending() {
  if (bibtexRuns_ >= kToolRunLimit) return false;
  AuxCitations aux;
  for (const Watched& file : watched_) readAuxCitations(base(file.name) + "aux", aux);
  const std::set<std::string>& cites = aux.cites;
  std::set<std::string>& citations = aux.citations;
  if (!aux.bibdata || cites == citations) return false;
  if (bibtexRuns_ > 0) {
    // Again only for citations that came up since the last run (a bibliography entry that
    // cites another one) and that no \bibcite answers yet.
    bool fresh = false;
    for (const std::string& c : citations) {
      if (!citationsAtBibtex_.count(c) && !cites.count(c)) {
        fresh = true;
        break;
      }
    }
    if (!fresh) return false;
  }
  citationsAtBibtex_.swap(citations);
  ++bibtexRuns_;
  rerunLatex_ = true;
  return true;
}

}  // namespace zentrel
