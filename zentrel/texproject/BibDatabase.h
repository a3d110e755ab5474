// The project's BibTeX databases: the list of .bib files, the entries read from them, and the key
// and description lists written for the macros. Free of any window so that the result dialog can
// be built on top of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zentrel/texproject/BibEntry.h"

namespace HmJre {
class RegEx;
}

namespace zentrel {

class BibDatabase {
 public:
  // Runs "kpsewhich <args>" in a working directory and gives its standard output (empty when it
  // cannot be run).
  using KpsewhichRunner = std::function<std::string(const std::string& args, const std::string& dir)>;

  // Longest line piece the reader takes at once, without its terminating zero.
  static constexpr int kLineBytes = 4095;

  BibDatabase() = default;
  virtual ~BibDatabase() = default;
  BibDatabase(const BibDatabase&) = delete;
  BibDatabase& operator=(const BibDatabase&) = delete;

  const std::vector<std::string>& bibFiles() const noexcept { return bibFiles_; }
  std::vector<std::string>& bibFiles() noexcept { return bibFiles_; }
  const std::vector<BibEntry>& entries() const noexcept { return entries_; }

  // Fills the bib file list afresh from the bibliography commands of the project's sources
  // (main file first): kpsewhich is asked once for all names, in the main file's directory.
  // Returns the size of the list, 0 (list emptied, nothing run) when no source names a
  // bibliography. Sources that cannot be opened set the last error and name nothing.
  int createList(const std::vector<std::string>& projectFiles, const std::string& mainDir,
                 const KpsewhichRunner& kpsewhich);

  // Empties the entry list and reads every file of the bib file list in order; returns the
  // number of entries read.
  int analyze();

  // Appends one line per entry to the key file and to the description file; an empty name or a
  // file that cannot be opened is skipped. Returns 0.
  int toFile(const char* labelPath, const char* otherPath) const;

  // Reads the entries of one .bib file (any encoding the text file reader knows) and appends
  // them; returns how many. A file that cannot be opened gives 0.
  static int readFile(const char* path, std::vector<BibEntry>& out);

  // The bibliography names of one source file: each name once with ".bib" where it lacks it,
  // each followed by one space, one group per command line. False when the file cannot be opened
  // (last error set, names empty). re is compiled here.
  static bool bibliographyNames(const char* sourcePath, HmJre::RegEx& re, std::string& names);

  // Appends the paths of kpsewhich's answer (one per CR LF ended line, '/' turned into '\') and
  // makes relative ones absolute with mainDir; a path naming a listed file is not added again.
  void addKpsewhichAnswer(const std::string& output, const std::string& mainDir);

  // The description line of an entry, without its line end: "author : A\ntitle : T" with every
  // backslash doubled and the line feed written as backslash and 'n'.
  static std::string description(const BibEntry& entry);

 private:
  std::vector<std::string> bibFiles_;
  std::vector<BibEntry> entries_;
};

}  // namespace zentrel
