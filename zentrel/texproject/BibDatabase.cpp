#include "zentrel/texproject/BibDatabase.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"
#include "zentrel/data/Path.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/regex/RegEx.h"

namespace zentrel {

namespace {

const char kCannotOpen[] = "ファイルが開けませんでした．";
const char kNoRegex[] = "正規表現DLL（HmJre.dll）が使えないため，参考文献の指定を探せませんでした．";

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Lower-cases the ASCII letters, stepping over double-byte characters.
void lowerAscii(std::string& text) {
  char* p = &text[0];
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] - 'A' + 'a');
    i = rulib::mbcs::nextChar(p, n, i);
  }
}

void trimBlanks(std::string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  if (b != 0 || e != text.size()) text = text.substr(b, e - b);
}

// Every run of spaces and tabs becomes one space (neither byte is ever a second byte).
void collapseBlanks(std::string& text) {
  std::size_t o = 0;
  bool inRun = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isBlank(c)) {
      if (!inRun) text[o++] = ' ';
      inRun = true;
    } else {
      text[o++] = c;
      inRun = false;
    }
  }
  text.resize(o);
}

// Replaces every '/' by '\', stepping over double-byte characters.
void toBackslashes(std::string& text) {
  char* p = &text[0];
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; i = rulib::mbcs::nextChar(p, n, i)) {
    if (p[i] == '/') p[i] = '\\';
  }
}

// The value of a stored field: blanks trimmed, one outer brace or quote removed at each end,
// runs of blanks made one space.
std::string fieldValue(const std::string& text, std::size_t from) {
  std::string value = text.substr(from);
  trimBlanks(value);
  if (!value.empty() && (value[0] == '{' || value[0] == '"')) value.erase(0, 1);
  if (!value.empty() && (rulib::mbcs::endsWithByte(value.data(), value.size(), '}') ||
                         rulib::mbcs::endsWithByte(value.data(), value.size(), '"'))) {
    value.pop_back();
  }
  collapseBlanks(value);
  return value;
}

// Scans the lines of one .bib file.
class BibReader {
 public:
  explicit BibReader(rulib::TextFile& file) : file_(file), lead_(rulib::mbcs::leadBytes()) {}

  int readAll(std::vector<BibEntry>& out) {
    int count = 0;
    if (!nextLine()) return 0;
    while (findAt()) {
      if (!readEntry()) break;  // the end of the file inside an entry: it is dropped
      if (stored_) {
        entry_.computeSearchText();
        out.push_back(std::move(entry_));  // cleared by the next readEntry()
        ++count;
      }
    }
    return count;
  }

 private:
  int step(int i) const {
    return (lead_[static_cast<unsigned char>(line_[i])] && i + 1 < len_) ? 2 : 1;
  }
  bool nextLine() {
    len_ = file_.readLine(line_, sizeof line_);
    pos_ = 0;
    return len_ > 0;
  }
  // Length of the line without its final line feed.
  int bodyLength() const { return (len_ > 0 && line_[len_ - 1] == '\n') ? len_ - 1 : len_; }

  bool findAt() {
    for (;;) {
      while (pos_ < len_) {
        if (line_[pos_] == '@') {
          ++pos_;
          return true;
        }
        pos_ += step(pos_);
      }
      if (!nextLine()) return false;
    }
  }

  // Reads the entry after an '@'; false at the end of the file.
  bool readEntry() {
    stored_ = false;
    entry_.clear();
    if (!readType()) return false;
    if (entry_.type == "string" || entry_.type == "preamble" || entry_.type == "comment") {
      return skipBody(entry_.type != "comment");
    }
    bool closed = false;
    if (!readKey(closed)) return false;
    while (!closed) {
      if (!readField(closed)) return false;
    }
    stored_ = true;
    return true;
  }

  bool readType() {
    std::string& type = entry_.type;
    for (;;) {
      const int start = pos_;
      while (pos_ < len_) {
        const char c = line_[pos_];
        if (c == '{' || c == '(') {
          type.append(line_ + start, pos_ - start);
          paren_ = (c == '(');
          ++pos_;
          trimBlanks(type);  // "@ string {" is a string too
          lowerAscii(type);
          return true;
        }
        pos_ += step(pos_);
      }
      const int body = bodyLength();
      if (body > start) type.append(line_ + start, body - start);
      if (!nextLine()) return false;
    }
  }

  // Skips an entry that stores nothing. A brace entry ends at the brace that closes it; a
  // parenthesis entry at a ')' outside braces (and, for @string and @preamble, outside quotes).
  bool skipBody(bool quotesCount) {
    int depth = 0;
    bool inQuotes = false;
    for (;;) {
      while (pos_ < len_) {
        const char c = line_[pos_];
        if (!paren_) {
          if (c == '{') {
            ++depth;
          } else if (c == '}') {
            if (--depth < 0) {
              ++pos_;
              return true;
            }
          }
        } else if (c == '{') {
          ++depth;
        } else if (c == '}') {
          if (depth > 0) --depth;
        } else if (c == '"' && quotesCount && depth == 0) {
          inQuotes = !inQuotes;
        } else if (c == ')' && depth == 0 && !inQuotes) {
          ++pos_;
          return true;
        }
        pos_ += step(pos_);
      }
      if (!nextLine()) return false;
    }
  }

  // The key: blanks and line ends skipped, then everything up to the first comma, without the
  // blanks before it. An entry that closes before any comma has a key and no fields.
  bool readKey(bool& closed) {
    for (;;) {
      while (pos_ < len_ && (isBlank(line_[pos_]) || line_[pos_] == '\n')) ++pos_;
      if (pos_ < len_) break;
      if (!nextLine()) return false;
    }
    std::string& key = entry_.label;
    const char closer = paren_ ? ')' : '}';
    for (;;) {
      const int start = pos_;
      while (pos_ < len_) {
        const char c = line_[pos_];
        if (c == ',' || c == closer) {
          key.append(line_ + start, pos_ - start);
          // As in BibTeX, blanks before the comma (also from the lines after the key) are
          // no part of it: a key that kept them would match no citation.
          while (!key.empty() && isBlank(key.back())) key.pop_back();
          ++pos_;
          closed = (c == closer);
          return true;
        }
        pos_ += step(pos_);
      }
      const int body = bodyLength();
      if (body > start) key.append(line_ + start, body - start);
      if (!nextLine()) return false;
    }
  }

  // One field up to its comma or to the end of the entry, which sets closed. As in BibTeX,
  // braces count inside a quoted value too, and only a '"' outside braces opens or closes one:
  // the '"' of {\"o} ends nothing.
  bool readField(bool& closed) {
    field_.clear();
    int depth = 0;
    bool inQuotes = false;
    for (;;) {
      const int start = pos_;
      while (pos_ < len_) {
        const char c = line_[pos_];
        bool end = false;
        if (c == '{') {
          ++depth;
        } else if (c == '}') {
          if (--depth < 0) end = closed = true;
        } else if (c == '"') {
          if (depth == 0) inQuotes = !inQuotes;
        } else if (c == ',') {
          end = (depth == 0 && !inQuotes);
        } else if (c == ')') {
          end = closed = (paren_ && depth == 0 && !inQuotes);
        }
        if (end) {
          field_.append(line_ + start, pos_ - start);
          ++pos_;
          storeField();
          return true;
        }
        pos_ += step(pos_);
      }
      field_.append(line_ + start, len_ - start);
      if (len_ > start && line_[len_ - 1] == '\n') field_.back() = ' ';
      if (!nextLine()) return false;
    }
  }

  void storeField() {
    const char* p = field_.data();
    const std::size_t n = field_.size();
    std::size_t eq = n;
    for (std::size_t i = 0; i < n; i = rulib::mbcs::nextChar(p, n, i)) {
      const char c = p[i];
      if (c == '=') {
        eq = i;
        break;
      }
      if (c == '{' || c == '"') return;
    }
    if (eq == n) return;
    std::size_t b = 0;
    std::size_t e = eq;
    while (b < e && isBlank(p[b])) ++b;
    while (e > b && isBlank(p[e - 1])) --e;
    const std::size_t len = e - b;
    if (len != 4 && len != 5 && len != 6) return;  // only title, author and note are kept
    std::string name(p + b, len);
    lowerAscii(name);
    std::string* target = nullptr;
    if (name == "title") {
      target = &entry_.title;
    } else if (name == "author") {
      target = &entry_.author;
    } else if (name == "note") {
      target = &entry_.note;
    } else {
      return;
    }
    *target = fieldValue(field_, eq + 1);
  }

  rulib::TextFile& file_;
  const unsigned char* lead_;
  char line_[BibDatabase::kLineBytes + 1];
  int len_ = 0;
  int pos_ = 0;
  bool paren_ = false;
  bool stored_ = false;
  BibEntry entry_;
  std::string field_;
};

}  // namespace

int BibDatabase::readFile(const char* path, std::vector<BibEntry>& out) {
  rulib::TextFile file;
  if (!path || !file.open(path)) return 0;
  BibReader reader(file);
  return reader.readAll(out);
}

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
  if (!re.compile(R"re(\\bibliography\{|\\(addbibresource|addglobalbib|addsectionbib)(\[.*?\])?\{)re")) {
    std::string message;
    if (!re.errorMessage(message)) message = kNoRegex;
    lastError().set(message.c_str());
    return true;
  }
  char line[kLineBytes + 1];
  std::string text;
  for (;;) {
    const int n = file.readLine(line, sizeof line);
    if (n <= 0) break;
    text.assign(line, n);
    if (!re.search(text, 0)) continue;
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
    const std::size_t crlf = text.find("\r\n", from);
    if (crlf == std::string::npos) break;
    std::string path = text.substr(from, crlf - from);
    from = crlf + 2;
    if (path.empty()) continue;
    const bool hasBackslash =
        rulib::mbcs::find(path.data(), path.size(), "\\", 1, 0) != static_cast<std::size_t>(-1);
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
  std::FILE* keys = (labelPath && *labelPath) ? std::fopen(labelPath, "a") : nullptr;
  std::FILE* descs = (otherPath && *otherPath) ? std::fopen(otherPath, "a") : nullptr;
  for (const BibEntry& entry : entries_) {
    if (keys) {
      std::fwrite(entry.label.data(), 1, entry.label.size(), keys);
      std::fputc('\n', keys);
    }
    if (descs) {
      const std::string line = description(entry);
      std::fwrite(line.data(), 1, line.size(), descs);
      std::fputc('\n', descs);
    }
  }
  if (keys) std::fclose(keys);
  if (descs) std::fclose(descs);
  return 0;
}

}  // namespace zentrel
