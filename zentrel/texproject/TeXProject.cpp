/*
 * Reads TeX sources line by line to find a project's main file, its document class and options,
 * and the tree of files pulled in with \input and \include, and runs kpsewhich. splitPath and
 * inclusionPath turn an inclusion line into a path, and sameFileKey gives the key that paths are
 * compared by. LineReader hands out whole lines from a block buffer, which createFileList shares
 * across every file it reads. examine tests one file, and findParentFile climbs through
 * directories calling it until a main file pulls in the chain. createFileList fills files_, which
 * nextFile walks, and collect runs the StringCollection over files_, recording in collected_ which
 * file each item came from.
 */
#include "zentrel/texproject/TeXProject.h"

#include <windows.h>

#include <cstring>
#include <unordered_set>

#include "rulib/Scoped.h"
#include "rulib/text/Ascii.h"
#include "rulib/text/ByteSearch.h"
#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"
#include "zentrel/bridges/ChildProcess.h"
#include "zentrel/data/Path.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/frame/Trace.h"
#include "zentrel/regex/RegEx.h"

namespace zentrel {

namespace mbcs = rulib::mbcs;

namespace {

// The bracketed options may themselves hold braced groups, and group 4 is greedy, so the class
// runs to the last "}" on the line.
constexpr char kDocumentClassPattern[] = "\\\\document(class|style)(\\[([^\\]]+|\\{[^\\}]*\\})*\\])?\\{(.*)\\}";
// Groups of the pattern above as the component numbers them: the bracketed options, the class.
constexpr int kOptionGroup = 2;
constexpr int kClassGroup = 4;

std::size_t findIn(const std::string& text, const char* key, std::size_t from = 0) noexcept {
  // A start past the end returns npos before mbcs::find is called.
  if (from > text.size()) return std::string::npos;
  return mbcs::find(text.c_str(), text.size(), key, std::strlen(key), from);
}

// Where a comment or a \verb starts on the line (npos when neither does).
std::size_t commentOrVerb(const std::string& line) noexcept {
  // Both searches give npos when absent, so the smaller is the earliest: in "a\verb|%|" the \verb
  // at 1 wins over the "%" at 7 inside it.
  const std::size_t percent = findIn(line, "%");
  const std::size_t verb = findIn(line, "\\verb");
  return percent < verb ? percent : verb;
}

// Whether key occurs on the line with no "%" before it.
bool holdsUncommented(const std::string& line, const char* key) noexcept {
  // Only the first occurrence of key and the first "%" are compared, so "x % \end{verbatim}" gives
  // false.
  const std::size_t at = findIn(line, key);
  if (at == std::string::npos) return false;
  const std::size_t percent = findIn(line, "%");
  return percent == std::string::npos || percent > at;
}

// The key under which the same-file comparison sees a path (empty for an empty path).
std::string sameFileKey(const std::string& p) { return path::comparisonKey(p); }

}  // namespace

bool hasTexExtension(const std::string& name) noexcept {
  // "." is never a second byte, and none of the letters after it follows a lead byte.
  return rulib::ascii::endsWithNoCase(name.data(), name.size(), ".tex");
}

// Example: "C:/doc/./sub/../main.tex" gives the components C:, doc and sub, then ".." drops sub,
// so dir is "C:\doc", base "main" and ext ".tex".
SplitPath splitPath(const std::string& p) {
  const char* s = p.c_str();
  const std::size_t n = p.size();
  std::vector<std::string> parts;
  std::string current;
  auto finish = [&] {
    if (current.empty() || current == ".") {
      // nothing
    } else if (current == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(current);
    }
    current.clear();
  };
  for (std::size_t i = 0; i < n;) {
    const std::size_t next = mbcs::nextChar(s, n, i);
    // Only a one-byte character counts as a separator, so a "\" byte that is the second byte of a
    // double-byte character stays in the component.
    if (next - i == 1 && (s[i] == '\\' || s[i] == '/')) {
      finish();
    } else {
      current.append(s + i, next - i);
    }
    i = next;
  }
  finish();

  SplitPath out;
  // An empty path, or one made only of separators, "." and "..", gives empty dir, base and ext.
  if (parts.empty()) return out;
  const bool network = n >= 2 && (s[0] == '\\' || s[0] == '/') && (s[1] == '\\' || s[1] == '/');
  // The network prefix is kept only when there is a directory part: "\\a.tex" gives an empty dir
  // and base "a".
  if (network && parts.size() > 1) out.dir = "\\\\";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i) out.dir += '\\';
    out.dir += parts[i];
  }
  const std::string& name = parts.back();
  // The last "." of the name; "." is never the second byte of a character.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    out.base = name;
  } else {
    // A name that starts with ".", such as ".tex", gets an empty base and the whole name as ext.
    out.base = name.substr(0, dot);
    out.ext = name.substr(dot);
  }
  return out;
}

namespace {
// Bytes asked for per read; the buffer holds two more.
constexpr std::size_t kLineBlock = 65536;
}  // namespace

bool LineReader::fill() {
  // Once a read gives nothing, done_ keeps later calls from reading again. A new block starts at
  // pos_ 0, which may fall inside a line begun in the previous block.
  if (done_) return false;
  if (!block_) block_.reset(new char[kLineBlock + 2]);
  const int n = file_.readBlock(block_.get(), static_cast<int>(kLineBlock + 2));
  pos_ = 0;
  end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n <= 0) done_ = true;
  return n > 0;
}

bool LineReader::next(std::string& line) {
  line.clear();
  for (;;) {
    if (pos_ < end_) {
      const char* from = block_.get() + pos_;
      const std::size_t lf = rulib::bytes::findByte(from, end_ - pos_, '\n');
      if (lf != rulib::bytes::npos) {
        const std::size_t n = lf + 1;
        line.append(from, n);
        pos_ += n;
        return true;
      }
      // A line that crosses a block boundary is built from the tail of one block and the head of
      // the next. At the end of the file, a last line without LF still counts as read.
      line.append(from, end_ - pos_);
      pos_ = end_;
    }
    if (!fill()) return !line.empty();
  }
}

bool LineReader::nextHolding(std::string& line, const char* key, std::size_t m) {
  for (;;) {
    if (pos_ == end_ && !fill()) return false;
    const char* const b = block_.get();
    // On entry pos_ is always at a line start, so backing up from a hit never goes before pos_ and
    // the line is copied whole.
    const std::size_t at = rulib::bytes::find(b, end_, key, m, pos_);
    if (at != rulib::bytes::npos) {
      // The line that holds it, from its start.
      std::size_t start = at;
      while (start > pos_ && b[start - 1] != '\n') --start;
      pos_ = start;
      return next(line);
    }
    // No whole line of the block holds it; the last line may go on in the next block.
    std::size_t last = end_;
    while (last > pos_ && b[last - 1] != '\n') --last;
    // Key holds no LF, so the lines before the last line start cannot hold it. They are passed
    // over without being copied.
    pos_ = last;
    // The block ended with an LF, so no line runs on into the next block; go read it.
    if (pos_ == end_) continue;
    // The line that runs on is read whole across the blocks, because key may itself cross the
    // boundary. If the line lacks key, the search goes on after it.
    if (!next(line)) return false;
    if (rulib::bytes::find(line.data(), line.size(), key, m) != rulib::bytes::npos) return true;
  }
}

bool readWholeLine(LineReader& reader, std::string& line) {
  if (!reader.next(line)) return false;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return true;
}

bool inclusionPath(const std::string& line, const char* keyword, const std::string& dir, std::string& out) {
  // Most lines hold no keyword at all: a plain byte search rules them out first.
  if (rulib::bytes::find(line.data(), line.size(), keyword, std::strlen(keyword)) == rulib::bytes::npos) return false;
  const std::size_t at = findIn(line, keyword);
  if (at == std::string::npos) return false;
  // A keyword that comes after a "%" or a \verb on the line is no inclusion.
  if (commentOrVerb(line) < at) return false;
  const std::size_t after = at + std::strlen(keyword);
  // The keyword must be followed at once by "{" or "[". This rules out longer commands such as
  // \includeonly or \inputencoding.
  if (after >= line.size() || (line[after] != '{' && line[after] != '[')) return false;
  const std::size_t open = findIn(line, "{", after);
  if (open == std::string::npos) return false;
  // The name ends at the first "}" after the first "{" that follows the keyword; in
  // "\include[x]{ch}" the bracket part is passed over.
  const std::size_t close = findIn(line, "}", open + 1);
  if (close == std::string::npos) return false;
  // A file without a directory pulls in names relative to where it is read from.
  std::string p = dir.empty() ? std::string() : dir + "\\";
  p.append(line, open + 1, close - open - 1);
  // For example, dir "C:\doc" and "\input{chap/one}" give "C:\doc\chap\one.tex".
  for (std::size_t i = 0; i < p.size();) {
    const std::size_t next = mbcs::nextChar(p.c_str(), p.size(), i);
    if (next - i == 1 && p[i] == '/') p[i] = '\\';
    i = next;
  }
  // A name ending in ".tex", in any case, is kept as is. Any other name, even "a.sty", gets ".tex"
  // appended.
  if (!hasTexExtension(p)) p += ".tex";
  out = std::move(p);
  return true;
}

TeXProject::MainFileInfo TeXProject::examine(const std::string& file, const std::string& target) {
  MainFileInfo info;
  rulib::TextFile text;
  // A file that cannot be opened gives the default info: not main, and the target not seen.
  if (!text.open(file.c_str())) return info;
  const std::string dir = splitPath(file).dir;
  const std::string targetKey = sameFileKey(target);
  bool verbatim = false;
  std::string line, included;
  LineReader lines(text);
  while (readWholeLine(lines, line)) {
    // Lines from \begin{verbatim} through \end{verbatim}, both included, are passed over entirely.
    if (verbatim) {
      if (holdsUncommented(line, "\\end{verbatim}")) verbatim = false;
      continue;
    }
    if (holdsUncommented(line, "\\begin{verbatim}")) {
      verbatim = true;
      continue;
    }
    // Paths are compared by their sameFileKey keys, once per line until the target is seen.
    if (!targetKey.empty() && !info.targetSeen) {
      for (const char* keyword : {"\\input", "\\include"}) {
        if (inclusionPath(line, keyword, dir, included) && sameFileKey(included) == targetKey) info.targetSeen = true;
      }
    }
    if (!info.isMain) {
      std::size_t word = findIn(line, "\\documentclass");
      const std::size_t style = findIn(line, "\\documentstyle");
      // The earlier of the two commands counts, and it must come before any comment or \verb.
      if (style < word) word = style;
      if (word != std::string::npos && word < commentOrVerb(line)) {
        HmJre::RegEx regex;
        if (regex.compile(kDocumentClassPattern) && regex.search(line, 0)) {
          const std::string option = regex.matchText(kOptionGroup);
          // The option group includes its brackets: "[a4paper,12pt]" becomes "a4paper,12pt".
          info.documentOption = option.size() < 2 ? std::string() : option.substr(1, option.size() - 2);
          info.documentClass = regex.matchText(kClassGroup);
        }
        // isMain is set even when the pattern does not match; class and option are then left
        // empty.
        info.isMain = true;
      }
    }
    // With a target, reading goes on past the class line until the target's inclusion is seen or
    // the file ends.
    if (info.isMain && (targetKey.empty() || info.targetSeen)) break;
  }
  return info;
}

std::string TeXProject::findParentFile(const std::string& file) {
  MainFileInfo own = examine(file, std::string());
  if (own.isMain) {
    documentClass_ = own.documentClass;
    documentOption_ = own.documentOption;
    return file;
  }
  // The files being followed upwards: coming back to one of them means the files pull each
  // other in without a main file.
  std::unordered_set<std::string> following{sameFileKey(file)};
  // Each round looks for a file that pulls in current, first in current's directory and then in
  // each directory above it.
  std::string current = file;
  for (;;) {
    const std::string currentKey = sameFileKey(current);
    std::string next;
    // splitPath(dir).dir drops the last component: "C:\doc\sub", then "C:\doc", then "C:", then
    // empty, where the pattern is "*.tex" with no directory.
    for (std::string dir = splitPath(current).dir;; dir = splitPath(dir).dir) {
      const std::string prefix = dir.empty() ? std::string() : dir + "\\";
      WIN32_FIND_DATAA data;
      const rulib::ScopedFind find(FindFirstFileA((prefix + "*.tex").c_str(), &data));
      if (find) {
        do {
          if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
          const std::string candidate = prefix + data.cFileName;
          // The current file is never taken as its own includer.
          if (sameFileKey(candidate) == currentKey) continue;
          MainFileInfo info = examine(candidate, current);
          if (!info.targetSeen) continue;
          // The first includer found in a directory is taken. A main file ends the search with its
          // class and option; any other file becomes the next one to climb from.
          if (info.isMain) {
            documentClass_ = info.documentClass;
            documentOption_ = info.documentOption;
            return candidate;
          }
          next = candidate;
          break;
        } while (FindNextFileA(find.get(), &data));
      }
      if (!next.empty() || dir.empty()) break;
    }
    // When no directory holds an includer, or the includer was already followed, the result is
    // empty and class and option are left as they were.
    if (next.empty()) return std::string();
    if (!following.insert(sameFileKey(next)).second) return std::string();
    current = next;
  }
}

void TeXProject::createFileList(const std::string& file) {
  files_.clear();
  // The first entry is the given file, of kind kGiven. Its path is written only at the end, so the
  // file is not in listed, and an inclusion naming it adds a second entry.
  files_.push_back(FileEntry{std::string(), kGiven});
  std::unordered_set<std::string> listed;

  // The inclusions of one file, read whole before any of them is visited.
  struct Pending {
    std::vector<FileEntry> inclusions;
    std::size_t next = 0;
  };
  std::vector<Pending> stack;
  std::unique_ptr<char[]> block;  // the line reader's, for every file
  auto enter = [&](const std::string& path) {
    rulib::TextFile text;
    // A file that cannot be opened pushes nothing: it stays listed but adds no inclusions.
    if (!text.open(path.c_str())) return;
    Pending pending;
    const std::string dir = splitPath(path).dir;
    std::string line, included;
    LineReader lines(text, block);
    // Both keywords start with "\in".
    while (lines.nextHolding(line, "\\in", 3)) {
      if (!line.empty() && line.back() == '\n') line.pop_back();
      // A line holding both keywords yields both paths, but only the first occurrence of each
      // keyword counts.
      if (inclusionPath(line, "\\input", dir, included)) pending.inclusions.push_back({included, kInput});
      if (inclusionPath(line, "\\include", dir, included)) pending.inclusions.push_back({included, kInclude});
    }
    stack.push_back(std::move(pending));
  };

  // The given file is not listed while the list is built: an inclusion of it lists it again.
  enter(file);
  while (!stack.empty()) {
    // top refers into stack, so its counter is advanced and the entry copied before enter may grow
    // stack.
    Pending& top = stack.back();
    if (top.next == top.inclusions.size()) {
      stack.pop_back();
      continue;
    }
    FileEntry entry = top.inclusions[top.next++];
    const std::string key = sameFileKey(entry.path);
    // Each path is listed once, by its key, and its own inclusions follow it at once. If main
    // pulls in a and b, and a pulls in c, the list is main, a, c, b.
    if (key.empty() || !listed.insert(key).second) continue;
    files_.push_back(entry);
    enter(entry.path);
  }
  files_.front().path = file;
  readPosition_ = 0;
}

const std::string* TeXProject::nextFile() noexcept {
  // The returned pointer stays valid until createFileList rebuilds files_.
  if (readPosition_ >= files_.size()) return nullptr;
  return &files_[readPosition_++].path;
}

std::string TeXProject::execKpsewhich(const std::string& args, const std::string& dir) {
  std::string output;
  ChildProcess child;
  child.commandLine = "kpsewhich " + args;
  child.workingDirectory = dir;
  child.redirectOutput = child.redirectInput = child.redirectError = true;
  child.keepWindow = true;
  if (child.start()) {
    char buffer[4096];
    for (;;) {
      const std::size_t n = child.read(buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, n);
        continue;
      }
      // A read that gives nothing while the child runs is followed by a wait of up to 5 ms on its
      // process handle. After the end, reads go on until empty, so output written just before the
      // child exits is kept.
      if (child.isEnded()) {
        for (std::size_t more; (more = child.read(buffer, sizeof buffer)) > 0;) output.append(buffer, more);
        break;
      }
      WaitForSingleObject(child.processHandle(), 5);
    }
  } else {
    // No answers; the reason is left for GETLASTERROR.
    lastError().setWin32(child.lastError());
  }
  trace("zentrel::TeXProject::Exec_kpsewhich : 戻り値「%s」", output.c_str());
  return output;
}

int TeXProject::kpsewhich(const std::string& names, const std::string& dir, const char* progname) {
  std::string args;
  // A null or empty progname adds no option.
  if (progname && *progname) {
    args += "--progname=";
    args += progname;
    args += ' ';
  }
  // Commas separate several names.
  for (char c : names) args += c == ',' ? ' ' : c;
  // For example, names "a.sty,b.cls" with progname "platex" give "--progname=platex a.sty b.cls".
  const std::string output = execKpsewhich(args, dir);

  // Earlier answers are cleared even when kpsewhich cannot be started, which leaves none.
  kpsewhich_.clear();
  for (std::size_t start = 0;;) {
    // Each answer is a line ended by CRLF, kept in output order.
    const std::size_t end = output.find("\r\n", start);
    if (end == std::string::npos) break;
    kpsewhich_.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  return static_cast<int>(kpsewhich_.size());
}

int TeXProject::collect(const char* nowfile, const std::string& reg, const std::string& getstr) {
  const std::string skipKey = nowfile ? sameFileKey(nowfile) : std::string();
  int sum = 0;
  for (const FileEntry& entry : files_) {
    if (!skipKey.empty() && sameFileKey(entry.path) == skipKey) continue;
    // The source number is the index this file's record will take in collected_. collected_ grows
    // across calls until clearCollection, which lets collectedFile map an item back to its path.
    const int source = static_cast<int>(collected_.size());
    const int count = collection_.collect(entry.path, reg, getstr, source);
    // On failure, the files already collected keep their items and records.
    if (count < 0) return -1;
    sum += count;
    collected_.push_back(CollectedFile{entry.path, count});
  }
  return sum;
}

void TeXProject::clearCollection() noexcept {
  collection_.clear();
  collected_.clear();
}

const std::string* TeXProject::collectedFile(int i) const noexcept {
  const StringCollection::Item* item = collection_.item(i);
  // An item whose source is unset (-1) or past collected_ gives null.
  if (!item || item->source < 0 || static_cast<std::size_t>(item->source) >= collected_.size()) return nullptr;
  return &collected_[static_cast<std::size_t>(item->source)].path;
}

}  // namespace zentrel
