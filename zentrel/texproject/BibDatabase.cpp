/*
 * Finds the bibliography databases that a LaTeX project names and lists their entries. createList
 * scans each source line for \bibliography or a biblatex resource command, adds ".bib" where a
 * name lacks it, passes the joined names to a kpsewhich runner and keeps each answered path once.
 * analyze reads every listed file into entries_, and toFile appends one label line and one escaped
 * author and title line per entry. createList has to run before analyze, and analyze before
 * toFile.
 */
#include "zentrel/texproject/BibDatabase.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "rulib/Scoped.h"
#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"
#include "zentrel/data/Path.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/regex/RegEx.h"

namespace zentrel {

namespace {

const char kCannotOpen[] = "ファイルが開けませんでした．";
const char kNoRegex[] = "正規表現DLL（HmJre.dll）が使えないため，参考文献の指定を探せませんでした．";

// Replaces every '/' by '\', stepping over double-byte characters.
void toBackslashes(std::string& text) {
  char* p = &text[0];
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; i = rulib::mbcs::nextChar(p, n, i)) {
    if (p[i] == '/') p[i] = '\\';
  }
}

}  // namespace

// Clearing first keeps a repeated analyze from listing entries twice; the total is the sum of the
// per-file counts from readFile.
int BibDatabase::analyze() {
  entries_.clear();
  int total = 0;
  for (const std::string& path : bibFiles_) total += readFile(path.c_str(), entries_);
  return total;
}

bool BibDatabase::bibliographyNames(const char* sourcePath, HmJre::RegEx& re, std::string& names) {
  names.clear();
  rulib::TextFile file;
  if (!sourcePath || !file.open(sourcePath)) {
    lastError().set(kCannotOpen);
    return false;
  }
  // Matches "\bibliography{" or addbibresource, addglobalbib or addsectionbib with optional
  // "[...]" options, so the match ends where the argument begins; the lazy ".*?" keeps the options
  // from reaching a later "]".
  if (!re.compile(R"re(\\bibliography\{|\\(addbibresource|addglobalbib|addsectionbib)(\[.*?\])?\{)re")) {
    std::string message;
    if (!re.errorMessage(message)) message = kNoRegex;
    lastError().set(message.c_str());
    // When the component gives no message, the fixed one is used; names stays empty and no
    // database is taken from this source.
    return true;
  }
  char line[kLineBytes + 1];
  std::string text;
  for (;;) {
    const int n = file.readLine(line, sizeof line);
    if (n <= 0) break;
    text.assign(line, n);
    if (!re.search(text, 0)) continue;
    // Byte just after the opening brace; a result outside the line is skipped.
    const int at = re.matchPos(0) + re.matchLen(0);
    if (at < 0 || at > n) continue;
    // The argument runs to the first '}' or to the end of the line, its line end left out.
    const char* p = text.data();
    const std::size_t len = text.size();
    std::size_t end = static_cast<std::size_t>(at);
    while (end < len && p[end] != '}' && p[end] != '\n' && p[end] != '\r') {
      end = rulib::mbcs::nextChar(p, len, end);
    }
    if (!names.empty()) names += ' ';
    std::size_t pieceStart = static_cast<std::size_t>(at);
    // Splits the argument at commas, so "refs,more.bib}" adds "refs.bib more.bib "; pieces are
    // copied as they stand, spaces included.
    for (std::size_t i = pieceStart;; ) {
      if (i >= end || p[i] == ',') {
        const std::string piece(p + pieceStart, (i < end ? i : end) - pieceStart);
        names += piece;
        const std::size_t m = piece.size();
        // The '.' is never a second byte, so the three letters after it are single bytes.
        const bool hasBib = m >= 4 && piece[m - 4] == '.' && (piece[m - 3] | 0x20) == 'b' &&
                      (piece[m - 2] | 0x20) == 'i' && (piece[m - 1] | 0x20) == 'b';
        if (!hasBib) names += ".bib";
        names += ' ';
        if (i >= end) break;
        pieceStart = i + 1;
        i = pieceStart;
        continue;
      }
      // Bounded by end, so the step never goes past the argument.
      i = rulib::mbcs::nextChar(p, end, i);
    }
  }
  return true;
}

void BibDatabase::addKpsewhichAnswer(const std::string& output, const std::string& mainDir) {
  std::string text = output;
  if (!text.empty()) toBackslashes(text);
  std::size_t from = 0;
  for (;;) {
    // Each path has to end with CR LF; text after the last CR LF is not read.
    const std::size_t crlf = text.find("\r\n", from);
    if (crlf == std::string::npos) break;
    std::string path = text.substr(from, crlf - from);
    from = crlf + 2;
    if (path.empty()) continue;
    const bool hasBackslash =
        rulib::mbcs::find(path.data(), path.size(), "\\", 1, 0) != static_cast<std::size_t>(-1);
    // A bare name or one starting with '.' is taken relative to mainDir, so "refs.bib" becomes
    // mainDir + "\refs.bib".
    if (!hasBackslash || path[0] == '.') path = mainDir + "\\" + path;
    // A database named twice (by two sources, or by a source that the file list holds twice)
    // is read once.
    const std::string key = path::comparisonKey(path);
    bool listed = false;
    for (const std::string& known : bibFiles_) listed = listed || path::comparisonKey(known) == key;
    if (!listed) bibFiles_.push_back(std::move(path));
  }
}

int BibDatabase::createList(const std::vector<std::string>& projectFiles, const std::string& mainDir,
                            const KpsewhichRunner& kpsewhich) {
  // A second call must not make the files appear twice.
  bibFiles_.clear();
  std::string all;
  HmJre::RegEx re;
  for (const std::string& source : projectFiles) {
    std::string names;
    bibliographyNames(source.c_str(), re, names);
    all += names;
    all += ' ';
  }
  // When no source named a database or no runner is set, kpsewhich is not run, bibFiles_ stays
  // empty and 0 is returned.
  if (all.find_first_not_of(' ') == std::string::npos || !kpsewhich) return 0;
  addKpsewhichAnswer(kpsewhich(all, mainDir), mainDir);
  return static_cast<int>(bibFiles_.size());
}

std::string BibDatabase::description(const BibEntry& entry) {
  const std::string raw = "author : " + entry.author + "\ntitle : " + entry.title;
  std::string out;
  out.reserve(raw.size() + 8);
  const char* p = raw.data();
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    const std::size_t next = rulib::mbcs::nextChar(p, n, i);
    // Only single-byte characters are escaped, so a trail byte equal to '\' inside a double-byte
    // character is kept. Example: author "A\B" gives "author : A\\B\ntitle : ...", with the line
    // break written as the two characters "\n".
    if (next == i + 1 && p[i] == '\\') {
      out += "\\\\";
    } else if (next == i + 1 && p[i] == '\n') {
      out += "\\n";
    } else {
      out.append(p + i, next - i);
    }
    i = next;
  }
  return out;
}

int BibDatabase::toFile(const char* labelPath, const char* otherPath) const {
  // Both files are opened for appending; a null or empty path skips that file alone, and the
  // result is 0 in every case.
  const rulib::ScopedFile keys((labelPath && *labelPath) ? std::fopen(labelPath, "a") : nullptr);
  const rulib::ScopedFile descs((otherPath && *otherPath) ? std::fopen(otherPath, "a") : nullptr);
  for (const BibEntry& entry : entries_) {
    if (keys) {
      std::fwrite(entry.label.data(), 1, entry.label.size(), keys.get());
      std::fputc('\n', keys.get());
    }
    if (descs) {
      const std::string line = description(entry);
      std::fwrite(line.data(), 1, line.size(), descs.get());
      std::fputc('\n', descs.get());
    }
  }
  return 0;
}

}  // namespace zentrel
