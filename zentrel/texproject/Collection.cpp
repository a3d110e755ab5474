#include "zentrel/texproject/Collection.h"

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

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
// The largest line-mode buffer kept for the next file.
constexpr std::size_t kKeptLineBuffer = 1 << 20;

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

void appendEscapedComment(std::string& out, const char* p, std::size_t n) {
  namespace d = rulib::bytes::detail;
  const unsigned char* lead = mbcs::leadBytes();
  // Whether every lead byte lies above 0x7F, so that runs of bytes below 0x80 other than "\" and
  // LF can be passed over eight at a time.
  static const bool leadsHigh = [lead] {
    for (int c = 0; c < 0x80; ++c)
      if (lead[c]) return false;
    return true;
  }();
  out.reserve(out.size() + n + n / 8 + 8);
  std::size_t plain = 0;  // p[plain, i) is copied as it stands
  for (std::size_t i = 0; i < n;) {
    if (leadsHigh && i + 8 <= n) {
      const std::uint64_t w = d::load(p + i);
      const std::uint64_t stop = (w & 0x8080808080808080ull) | d::equalBytes(w, '\\') | d::equalBytes(w, '\n');
      if (!stop) {
        i += 8;
        continue;
      }
      i += d::firstByte(stop);
    }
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
}

std::string escapeComment(const std::string& text) {
  std::string out;
  appendEscapedComment(out, text.data(), text.size());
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
  if (!opened) return collectText(file.data(), file.size(), file.data(), file.size(), 0, files, getstr, source);
  if (reg.find('\n') != std::string::npos) return collectBlocks(text, files, getstr, source);
  return collectLines(text, files, getstr, source);
}

int StringCollection::collectText(const char* text, std::size_t n, const char* comment, std::size_t commentLen,
                                  int line, Files& files, const std::string& getstr, int source) {
  int count = 0;
  // The comment, escaped on the first match: written to the comment file, or kept by the first
  // item and copied from it by the others.
  std::string escaped;
  std::size_t firstItem = 0;
  bool haveComment = false;
  for (std::size_t start = 0; start <= n && mayMatch(text, n, start) && regex_.search(text, n, start);) {
    ++count;
    Item item;
    item.text = regex_.render(getstr);
    item.line = line;
    item.source = source;
    if (!haveComment) {
      std::size_t m = commentLen;
      if (m > 0 && comment[m - 1] == '\n') --m;
      appendEscapedComment(escaped, comment, m);
      haveComment = true;
      if (files.comment()) {
        std::fputs(escaped.c_str(), files.comment());
        std::fputc('\n', files.comment());
      } else if (!files.output()) {
        item.comment = std::move(escaped);
        firstItem = items_.size();
      }
    } else if (files.comment()) {
      std::fputs(escaped.c_str(), files.comment());
      std::fputc('\n', files.comment());
    } else if (!files.output()) {
      item.comment = items_[firstItem].comment;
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
      if (pos >= n) break;
      next = mbcs::nextChar(text, n, pos);
    }
    start = next;
  }
  return count;
}

bool StringCollection::mayMatch(const char* text, std::size_t n, std::size_t from) const noexcept {
  return requiredLiteral_.empty() ||
         rulib::bytes::find(text, n, requiredLiteral_.data(), requiredLiteral_.size(), from) != rulib::bytes::npos;
}

namespace {

// The lines of a text file read in blocks into one buffer that always starts at a line, so that a
// line and the lines around it are one piece of it and lines that cannot match are only counted.
class LineWindow {
 public:
  // data and capacity: the buffer (and its size) that the window uses and grows, left to the caller.
  LineWindow(rulib::TextFile& file, std::unique_ptr<char[]>& data, std::size_t& capacity)
      : file_(file), data_(data), capacity_(capacity) {}

  const char* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  bool ended() const noexcept { return ended_; }

  // Drops the bytes before keep (a line start), so that offsets move down by keep, and appends at
  // least a block, and at least as much as was kept: a line longer than a block is scanned again
  // only as often as its size doubles. False when nothing was added: the end of the file.
  bool more(std::size_t keep) {
    if (keep > 0) {
      std::memmove(data_.get(), data_.get() + keep, size_ - keep);
      size_ -= keep;
    }
    const std::size_t want = size_ + (size_ > kBlock ? size_ : kBlock);
    bool added = false;
    while (!ended_ && size_ < want) {
      if (capacity_ - size_ < kBlock + 2) {
        const std::size_t grown = size_ + kBlock + 2 > 2 * capacity_ ? size_ + kBlock + 2 : 2 * capacity_;
        std::unique_ptr<char[]> bigger(new char[grown]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = grown;
      }
      const int n = file_.readBlock(data_.get() + size_, static_cast<int>(kBlock + 2));
      if (n <= 0) {
        ended_ = true;
        break;
      }
      size_ += static_cast<std::size_t>(n);
      added = true;
    }
    return added;
  }

  // Start of the line `lines` lines before the one that starts at at; the buffer holds them.
  std::size_t back(std::size_t at, std::size_t lines) const noexcept {
    const char* b = data_.get();
    for (; lines > 0 && at > 0; --lines) {
      --at;  // the LF that ends the line before
      while (at > 0 && b[at - 1] != '\n') --at;
    }
    return at;
  }

 private:
  static constexpr std::size_t kBlock = 65536;
  rulib::TextFile& file_;
  std::unique_ptr<char[]>& data_;
  std::size_t& capacity_;
  std::size_t size_ = 0;
  bool ended_ = false;
};

}  // namespace

int StringCollection::collectLines(rulib::TextFile& text, Files& files, const std::string& getstr, int source) {
  // Line j (from 0) is collected with lines j - 2 to j + 2 (those that exist) as its comment and
  // j + 1 as its number. Only lines that hold the required literal are searched; the lines before
  // one are counted, and the window keeps the two lines before the first one not yet looked at.
  LineWindow window(text, lineBuffer_, lineBufferSize_);
  const char* const literal = requiredLiteral_.data();
  const std::size_t m = requiredLiteral_.size();
  std::size_t pos = 0;   // start of line `line`, the first not yet looked at
  std::size_t line = 0;
  int count = 0;
  window.more(0);
  for (;;) {
    const char* b = window.data();
    const std::size_t size = window.size();
    const std::size_t at = rulib::bytes::find(b, size, literal, m, pos);
    const bool held = at != rulib::bytes::npos && at < size;
    if (!held) {
      // No line from pos on holds it; the last line may go on in the next block.
      std::size_t last = size;
      while (last > pos && b[last - 1] != '\n') --last;
      line += rulib::bytes::countByte(b + pos, last - pos, '\n');
      pos = last;
    } else {
      std::size_t start = at;
      while (start > pos && b[start - 1] != '\n') --start;
      line += rulib::bytes::countByte(b + pos, start - pos, '\n');
      pos = start;
      // The end of the line and of the two after it.
      std::size_t ends[3];
      std::size_t found = 0;
      for (std::size_t from = start; found < 3; ++found) {
        const std::size_t lf = rulib::bytes::findByte(b, size, '\n', from);
        if (lf == rulib::bytes::npos) break;
        ends[found] = from = lf + 1;
      }
      if (found == 3 || window.ended()) {
        const std::size_t lineEnd = found > 0 ? ends[0] : size;
        // At the end of the file the comment runs to its end, taking a last line without LF.
        const std::size_t commentEnd = found == 3 ? ends[2] : size;
        const std::size_t commentStart = window.back(start, line < 2 ? line : 2);
        count += collectText(b + start, lineEnd - start, b + commentStart, commentEnd - commentStart,
                             static_cast<int>(line + 1), files, getstr, source);
        pos = lineEnd;
        ++line;
        if (pos >= size && window.ended()) break;
        continue;
      }
    }
    // The line at pos (or the two after it) goes on in the next block.
    const std::size_t keep = window.back(pos, line < 2 ? line : 2);
    const bool added = window.more(keep);
    pos -= keep;
    if (!added && !held) break;
  }
  // A buffer grown for long lines is not kept.
  if (lineBufferSize_ > kKeptLineBuffer) {
    lineBuffer_.reset();
    lineBufferSize_ = 0;
  }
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
