#include "zentrel/texproject/Collection.h"

#include <windows.h>

#include <cctype>
#include <array>
#include <cstring>

#include "rulib/Scoped.h"
#include "rulib/text/ByteSearch.h"
#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/texproject/TeXProject.h"

namespace zentrel {

namespace mbcs = rulib::mbcs;

namespace {

const char kCompileFailed[] = "正規表現のコンパイルに失敗．";
// The form of a path: an optional drive or a leading "\\", components each followed by "\" or "/".
const char kPathForm[] = "^([a-zA-Z]:\\\\|\\\\\\\\)?([^\\\\/:*?\"<>|]+[\\\\/])*[^\\\\/:*?\"<>|]+$";

constexpr std::size_t kBlockBuffer = 8192;
constexpr std::size_t kBlockStep = 2048;

// Appends from the file until text holds want bytes; false when the file has no more.
bool fill(rulib::TextFile& file, std::string& text, std::size_t want) {
  char buffer[kBlockBuffer + 2];
  while (text.size() < want) {
    std::size_t ask = want - text.size();
    if (ask > kBlockBuffer) ask = kBlockBuffer;
    const int n = file.readBlock(buffer, static_cast<int>(ask + 2 < rulib::TextFile::kMinBufferSize
                                                              ? rulib::TextFile::kMinBufferSize
                                                              : ask + 2));
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Offset of the first character boundary at or after at.
std::size_t boundaryFrom(const std::string& text, std::size_t at) {
  std::size_t i = 0;
  while (i < at && i < text.size()) i = mbcs::nextChar(text.c_str(), text.size(), i);
  return i;
}

// How the pattern scanner below sees one piece of a pattern.
enum class Piece { Literal, Atom, Quantifier, Open, Close, Unknown };

// The piece of pattern at i: its kind, where it ends and, for a literal, its character. Only what
// is known for sure is told apart; anything else is Unknown, which ends the scan.
Piece pieceAt(const std::string& pattern, std::size_t i, std::size_t& end, char& literal) {
  // Punctuation that stands for itself unescaped, and that an escape makes literal ("?" is left
  // out: a character the conversion cannot map may read as "?").
  static const char kPlain[] = " _:,-%@!\"'=;&/~<>#";
  static const char kEscaped[] = "\\{}[]().*+|^$/-:%@!,;=&#";
  static const char kClassEscapes[] = "dDwWsSbBntrfvaAzZG<>";
  const char* p = pattern.c_str();
  const std::size_t n = pattern.size();
  const auto c = static_cast<unsigned char>(p[i]);
  end = i + 1;
  if (c == '\\') {
    if (i + 1 >= n) return Piece::Unknown;
    const auto e = static_cast<unsigned char>(p[i + 1]);
    end = i + 2;
    if (e != 0 && std::strchr(kEscaped, e)) {
      literal = static_cast<char>(e);
      return Piece::Literal;
    }
    if (e != 0 && std::strchr(kClassEscapes, e)) return Piece::Atom;
    return Piece::Unknown;  // \x{..}, \Q..\E, back references, properties, ...
  }
  if (c < 0x80 && (std::isalnum(c) || (c != 0 && std::strchr(kPlain, c)))) {
    literal = static_cast<char>(c);
    return Piece::Literal;
  }
  if (c == '.' || c == '^' || c == '$') return Piece::Atom;
  if (c == '*' || c == '+' || c == '?') return Piece::Quantifier;
  if (c == '{') {
    // {n}, {n,} or {n,m}
    std::size_t j = i + 1;
    while (j < n && (std::isdigit(static_cast<unsigned char>(p[j])) || p[j] == ',')) ++j;
    if (j == i + 1 || j >= n || p[j] != '}') return Piece::Unknown;
    end = j + 1;
    return Piece::Quantifier;
  }
  if (c == '(') return Piece::Open;
  if (c == ')') return Piece::Close;
  if (c == '[') {
    // A class without nested brackets; "]" first or "[" inside is left to the component.
    std::size_t j = i + 1;
    if (j < n && p[j] == '^') ++j;
    if (j >= n || p[j] == ']') return Piece::Unknown;
    while (j < n && p[j] != ']') {
      if (p[j] == '[') return Piece::Unknown;
      if (p[j] == '\\') {
        if (j + 1 >= n) return Piece::Unknown;
        j = mbcs::nextChar(p, n, j + 1);
      } else {
        j = mbcs::nextChar(p, n, j);
      }
    }
    if (j >= n) return Piece::Unknown;
    end = j + 1;
    return Piece::Atom;
  }
  if (c >= 0x80) {
    end = mbcs::nextChar(p, n, i);
    return Piece::Atom;
  }
  return Piece::Unknown;
}

// The longest run of literal characters that every match of a regular pattern holds, or empty
// when none can be told for sure. Runs count only outside every group, and a quantifier takes the
// character before it away; any alternation or "(?", "(*" construct anywhere gives none. The scan
// stops at the first piece it does not know, keeping the runs before it.
std::string requiredLiteral(const std::string& pattern) {
  if (pattern.find('|') != std::string::npos || pattern.find("(?") != std::string::npos ||
      pattern.find("(*") != std::string::npos)
    return {};
  std::string best, run;
  auto endRun = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  int depth = 0;
  for (std::size_t i = 0, end = 0; i < pattern.size(); i = end) {
    char literal = 0;
    const Piece piece = pieceAt(pattern, i, end, literal);
    if (piece == Piece::Unknown) break;
    if (piece == Piece::Quantifier) {
      if (!run.empty()) run.pop_back();
      endRun();
      continue;
    }
    if (piece == Piece::Literal && depth == 0) {
      run += literal;
      continue;
    }
    endRun();
    if (piece == Piece::Open) ++depth;
    if (piece == Piece::Close && --depth < 0) return {};
  }
  endRun();
  return best.size() >= 2 ? best : std::string();
}

}  // namespace

bool StringCollection::setOption(const char* name, bool on) noexcept {
  if (!regex_.setOption(name, on)) return false;
  stale_ = true;
  if (lstrcmpiA(name, "CaseSense") == 0) caseSense_ = on;
  if (lstrcmpiA(name, "use_regular") == 0) useRegular_ = on;
  if (lstrcmpiA(name, "aimai") == 0) aimai_ = on;
  return true;
}

std::string escapeComment(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  const unsigned char* lead = mbcs::leadBytes();
  const char* p = text.c_str();
  const std::size_t n = text.size();
  std::size_t plain = 0;  // text[plain, i) is copied as it stands
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (lead[c]) {
      i = i + 1 < n ? i + 2 : i + 1;
      continue;
    }
    if (c == '\\' || c == '\n') {
      out.append(p + plain, i - plain);
      out += c == '\\' ? "\\\\" : "\\n";
      plain = i + 1;
    }
    ++i;
  }
  out.append(p + plain, n - plain);
  return out;
}

// The output and comment files of one collect, closed at its end.
class StringCollection::Files {
 public:
  Files(const std::string& output, const std::string& comment) {
    if (!output.empty()) output_.reset(std::fopen(output.c_str(), "a+"));
    if (!comment.empty()) comment_.reset(std::fopen(comment.c_str(), "a+"));
  }
  std::FILE* output() const noexcept { return output_.get(); }
  std::FILE* comment() const noexcept { return comment_.get(); }

 private:
  rulib::ScopedFile output_;
  rulib::ScopedFile comment_;
};

StringCollection::StringCollection() { regex_.setOption("zero_match", false); }

bool StringCollection::set(const char* name, const char* value) {
  if (!name || !value) return false;
  if (lstrcmpiA(name, "output") == 0) {
    outputPath_ = value;
    return true;
  }
  if (lstrcmpiA(name, "comment") == 0) {
    commentPath_ = value;
    return true;
  }
  return false;
}

int StringCollection::collect(const std::string& file, const std::string& reg, const std::string& getstr, int source) {
  Files files(outputPath_, commentPath_);
  // The same pattern with the same options need not be compiled again (a project collection
  // runs one pattern over every file).
  if (stale_ || !regex_.compiled() || regex_.pattern() != reg) {
    stale_ = true;
    if (!regex_.compile(reg)) {
      lastError().set(kCompileFailed);
      return -1;
    }
    stale_ = false;
    requiredLiteral_ = caseSense_ && useRegular_ && !aimai_ ? requiredLiteral(reg) : std::string();
  }
  if (!pathFormReady_) pathFormReady_ = pathForm_.compile(kPathForm);
  rulib::TextFile text;
  // Without the component the form cannot be tested; the opening decides alone.
  const bool looksLikePath = !pathFormReady_ || pathForm_.search(file, 0);
  const bool opened = looksLikePath && text.open(file.c_str());
  if (!opened) return collectText(file, {}, 0, files, getstr, source);
  if (reg.find('\n') != std::string::npos) return collectBlocks(text, files, getstr, source);
  return collectLines(text, files, getstr, source);
}

int StringCollection::collectText(const std::string& text, const std::vector<const std::string*>& commentLines,
                                  int line, Files& files, const std::string& getstr, int source) {
  int count = 0;
  bool haveComment = false;
  std::string comment;
  for (std::size_t start = 0; start <= text.size() && mayMatch(text, start) && regex_.search(text, start);) {
    ++count;
    Item item;
    item.text = regex_.render(getstr);
    item.line = line;
    item.source = source;
    if (!haveComment) {
      std::string joined;
      if (commentLines.empty()) {
        joined = text;
      } else {
        for (const std::string* l : commentLines) joined += *l;
      }
      if (!joined.empty() && joined.back() == '\n') joined.pop_back();
      comment = escapeComment(joined);
      haveComment = true;
    }
    if (files.comment()) {
      std::fputs(comment.c_str(), files.comment());
      std::fputc('\n', files.comment());
    } else {
      item.comment = comment;
    }
    if (files.output()) {
      std::fwrite(item.text.data(), 1, item.text.size(), files.output());
    } else {
      items_.push_back(std::move(item));
    }
    // The next search starts after the match; an empty match moves on by one character.
    const std::size_t pos = static_cast<std::size_t>(regex_.matchPos(0));
    const std::size_t len = static_cast<std::size_t>(regex_.matchLen(0));
    std::size_t next = pos + len;
    if (len == 0) {
      if (pos >= text.size()) break;
      next = mbcs::nextChar(text.c_str(), text.size(), pos);
    }
    start = next;
  }
  return count;
}

bool StringCollection::mayMatch(const std::string& text, std::size_t from) const noexcept {
  return requiredLiteral_.empty() ||
         rulib::bytes::find(text.data(), text.size(), requiredLiteral_.data(), requiredLiteral_.size(), from) !=
             rulib::bytes::npos;
}

int StringCollection::collectLines(rulib::TextFile& text, Files& files, const std::string& getstr, int source) {
  // Line k of the file sits in ring[k % 5]; line j is collected with lines j - 2 to j + 2 (those
  // that exist) as its comment, once line j + 2 is read or the file has ended. The slots keep their
  // memory from line to line.
  constexpr std::size_t kRing = 5;
  std::array<std::string, kRing> ring;
  std::vector<const std::string*> comment;
  std::size_t read = 0;
  int count = 0;
  int number = 0;
  auto collectAt = [&](std::size_t j) {
    ++number;
    const std::string& line = ring[j % kRing];
    if (!mayMatch(line)) return;
    comment.clear();
    const std::size_t last = j + 2 < read ? j + 2 : read - 1;
    for (std::size_t k = j < 2 ? 0 : j - 2; k <= last; ++k) comment.push_back(&ring[k % kRing]);
    count += collectText(line, comment, number, files, getstr, source);
  };
  LineReader lines(text);
  while (lines.next(ring[read % kRing])) {
    ++read;
    if (read >= 3) collectAt(read - 3);
  }
  // The last one or two lines.
  for (std::size_t j = read < 2 ? 0 : read - 2; j < read; ++j) collectAt(j);
  return count;
}

int StringCollection::collectBlocks(rulib::TextFile& text, Files& files, const std::string& getstr, int source) {
  std::string buffer;
  bool more = fill(text, buffer, kBlockBuffer);
  int count = 0;
  for (;;) {
    if (regex_.search(buffer, 0)) {
      ++count;
      Item item;
      item.text = regex_.render(getstr);
      item.source = source;
      if (files.output()) {
        std::fwrite(item.text.data(), 1, item.text.size(), files.output());
      } else {
        items_.push_back(std::move(item));
      }
      const std::size_t pos = static_cast<std::size_t>(regex_.matchPos(0));
      std::size_t end = pos + static_cast<std::size_t>(regex_.matchLen(0));
      if (end == pos) {
        if (pos >= buffer.size()) break;
        end = mbcs::nextChar(buffer.c_str(), buffer.size(), pos);
      }
      buffer.erase(0, end);
      if (more) more = fill(text, buffer, kBlockBuffer);
      if (buffer.empty() && !more) break;
    } else {
      if (!more) break;
      buffer.erase(0, boundaryFrom(buffer, kBlockStep));
      more = fill(text, buffer, kBlockBuffer);
    }
  }
  return count;
}

}  // namespace zentrel
