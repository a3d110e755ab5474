#include "zentrel/texproject/Collection.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <deque>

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

// The literal text that every match of a regular pattern starts with, or empty when it cannot be
// told for sure. Only plain characters and escaped punctuation count; any alternation or inline
// option gives none, and a quantifier after the text takes its last character away.
std::string literalPrefix(const std::string& pattern) {
  if (pattern.find('|') != std::string::npos || pattern.find("(?") != std::string::npos) return {};
  static const char kPlain[] = " _:,-%@!\"'=;&/~<>#";
  static const char kEscaped[] = "\\{}[]().*+?|^$/-:%@!,;=&#";
  std::string out;
  std::size_t i = 0;
  const std::size_t n = pattern.size();
  if (i < n && pattern[i] == '^') ++i;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    if (c == '\\') {
      if (i + 1 >= n || pattern[i + 1] == '\0' || !std::strchr(kEscaped, pattern[i + 1])) break;
      out += pattern[i + 1];
      i += 2;
    } else if (c != 0 && c < 0x80 && (std::isalnum(c) || std::strchr(kPlain, c))) {
      out += static_cast<char>(c);
      ++i;
    } else {
      break;
    }
    if (i < n && (pattern[i] == '*' || pattern[i] == '+' || pattern[i] == '?' || pattern[i] == '{')) {
      out.pop_back();
      break;
    }
  }
  return out.size() >= 2 ? out : std::string();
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
  const char* p = text.c_str();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const std::size_t next = mbcs::nextChar(p, n, i);
    if (next - i == 1 && p[i] == '\\') {
      out += "\\\\";
    } else if (next - i == 1 && p[i] == '\n') {
      out += "\\n";
    } else {
      out.append(p + i, next - i);
    }
    i = next;
  }
  return out;
}

// The output and comment files of one collect, closed at its end.
class StringCollection::Files {
 public:
  Files(const std::string& output, const std::string& comment) {
    if (!output.empty()) output_ = std::fopen(output.c_str(), "a+");
    if (!comment.empty()) comment_ = std::fopen(comment.c_str(), "a+");
  }
  ~Files() {
    if (output_) std::fclose(output_);
    if (comment_) std::fclose(comment_);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  std::FILE* output() const noexcept { return output_; }
  std::FILE* comment() const noexcept { return comment_; }

 private:
  std::FILE* output_ = nullptr;
  std::FILE* comment_ = nullptr;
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
    requiredPrefix_ = caseSense_ && useRegular_ && !aimai_ ? literalPrefix(reg) : std::string();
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
  if (!requiredPrefix_.empty() && text.find(requiredPrefix_) == std::string::npos) return 0;
  bool haveComment = false;
  std::string comment;
  for (std::size_t start = 0; start <= text.size() && regex_.search(text, start);) {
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

int StringCollection::collectLines(rulib::TextFile& text, Files& files, const std::string& getstr, int source) {
  std::deque<std::string> window;
  std::vector<const std::string*> comment;
  int count = 0;
  int number = 0;
  // Collects window[at] with the whole window as its comment lines.
  auto collectAt = [&](std::size_t at) {
    comment.clear();
    for (const std::string& l : window) comment.push_back(&l);
    count += collectText(window[at], comment, ++number, files, getstr, source);
  };
  std::string line;
  LineReader lines(text);
  while (window.size() < 2 && lines.next(line)) window.push_back(std::move(line));
  while (lines.next(line)) {
    if (window.size() == 5) window.pop_front();
    window.push_back(std::move(line));
    collectAt(window.size() - 3);
  }
  // The last one or two lines, with at most two lines before each.
  const std::size_t remaining = window.size() < 2 ? window.size() : 2;
  for (std::size_t k = remaining; k > 0; --k) {
    std::size_t at = window.size() - k;
    while (at > 2) {
      window.pop_front();
      --at;
    }
    collectAt(at);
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
