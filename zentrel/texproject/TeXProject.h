// The TeX project: main-file search, document class and options, the list of files pulled in
// with \input and \include, and kpsewhich answers. One object is the context shared by the
// TEXPROJECT_ and BIBTEX_ exports; the run analysis builds file lists with an object of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"
#include "zentrel/texproject/BibDatabase.h"
#include "zentrel/texproject/Collection.h"

namespace rulib {
class TextFile;
}

namespace zentrel {

// A path cut into directory (components joined with "\", no trailing "\"), base name and
// extension (from the last "." of the file name, dot included). "/" and "\" both separate;
// empty and "." components go, ".." removes the one before it. A leading "\\" (a network path)
// stays in front of the directory.
struct SplitPath {
  std::string dir;
  std::string base;
  std::string ext;
};
SplitPath splitPath(const std::string& path);

// Whether a file name ends with ".tex", in any case.
bool hasTexExtension(const std::string& name) noexcept;

// Whole lines of an open text file, read through the reader's block operation (line ends are
// one LF there too) and cut at LF, so that a line of any length comes whole.
class LineReader {
 public:
  explicit LineReader(rulib::TextFile& file) : file_(file), block_(own_) {}
  // Reads into block, allocated on first use and kept by the caller for the next file: a fresh
  // block for every file of a project costs more than reading it.
  LineReader(rulib::TextFile& file, std::unique_ptr<char[]>& block) : file_(file), block_(block) {}
  // The next line with its LF (the last line may have none); false at the end of the file.
  bool next(std::string& line);
  // The next line that holds key (m bytes, no LF among them), passing over the others without
  // copying them; false when no more line holds it.
  bool nextHolding(std::string& line, const char* key, std::size_t m);

 private:
  // Reads the next block; false at the end of the file.
  bool fill();

  rulib::TextFile& file_;
  std::unique_ptr<char[]> own_;
  std::unique_ptr<char[]>& block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
};

// Reads one whole line without its LF. False at the end of the file.
bool readWholeLine(LineReader& reader, std::string& line);

// The file that a line pulls in with keyword ("\\input" or "\\include"), relative to directory
// dir; false when the line pulls in nothing.
bool inclusionPath(const std::string& line, const char* keyword, const std::string& dir, std::string& path);

class TeXProject : public FamilyContext {
 public:
  static constexpr Family family = Family::TeXProject;

  enum Kind : int { kInput = 0, kInclude = 1, kGiven = 2 };
  struct FileEntry {
    std::string path;
    int kind = kGiven;
  };

  // What the main-file test found.
  struct MainFileInfo {
    bool isMain = false;      // a \documentclass or \documentstyle line was found
    bool targetSeen = false;  // the target is pulled in by the file
    std::string documentClass;
    std::string documentOption;
  };

  // The main file of the project holding file: file itself, the parent found, or empty.
  // Document class and option are set when a main file is found.
  std::string findParentFile(const std::string& file);
  const std::string& documentClass() const noexcept { return documentClass_; }
  const std::string& documentOption() const noexcept { return documentOption_; }

  // Rebuilds the file list from file (depth-first, file first) and rewinds the read position.
  void createFileList(const std::string& file);
  const std::vector<FileEntry>& files() const noexcept { return files_; }
  // The next path of the file list; null after the last.
  const std::string* nextFile() noexcept;

  // Runs kpsewhich for the names (commas separate several) in dir; progname may be null.
  // Returns the number of answers.
  int kpsewhich(const std::string& names, const std::string& dir, const char* progname);
  const std::vector<std::string>& kpsewhichAnswers() const noexcept { return kpsewhich_; }
  // Runs "kpsewhich " + args in dir (no console window), waits for its end and returns its
  // whole output (standard error included), writing the trace line with it. Empty, with the
  // system's message in the last error, when it cannot be started.
  static std::string execKpsewhich(const std::string& args, const std::string& dir);

  // The project collection: collects over every listed file except the one that is the same as
  // nowfile (null skips none). The sum of the matches, -1 when a file's collection failed.
  int collect(const char* nowfile, const std::string& reg, const std::string& getstr);
  // Removes the items and the per-file counts.
  void clearCollection() noexcept;
  StringCollection& collection() noexcept { return collection_; }
  // The file that gave item i; null when out of range.
  const std::string* collectedFile(int i) const noexcept;
  // The collected files with the number of items each gave, in the order collected.
  struct CollectedFile {
    std::string path;
    int count = 0;
  };
  const std::vector<CollectedFile>& collectedFiles() const noexcept { return collected_; }

  // The main-file test of path; target (may be empty) is the file whose inclusion is looked for.
  static MainFileInfo examine(const std::string& path, const std::string& target);

  // The project's BibTeX databases (the BIBTEX_ exports).
  BibDatabase& bibtex() noexcept { return bibtex_; }
  // The hits of the last BibTeX search (copies of entries), shown by the result dialog.
  std::vector<BibEntry>& bibResults() noexcept { return bibResults_; }

 private:
  std::string documentOption_;
  std::string documentClass_;
  std::vector<FileEntry> files_;
  std::vector<std::string> kpsewhich_;
  std::size_t readPosition_ = 0;
  StringCollection collection_;
  std::vector<CollectedFile> collected_;
  BibDatabase bibtex_;
  std::vector<BibEntry> bibResults_;
};

}  // namespace zentrel
