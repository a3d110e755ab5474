// Reading .bib files: the scanner over the lines of one database.
#include "zentrel/texproject/BibDatabase.h"

#include <cstring>
#include <utility>

#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"

namespace zentrel {

namespace {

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

}  // namespace zentrel
