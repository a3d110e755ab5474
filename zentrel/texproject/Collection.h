// String collection: a regular expression run over one file (or a text), a template rendered
// for every match, each result kept with the lines around it and its line number, or appended
// to output and comment files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"
#include "zentrel/regex/RegEx.h"

namespace rulib {
class TextFile;
}

namespace zentrel {

class StringCollection {
 public:
  struct Item {
    std::string text;
    std::string comment;
    int line = 0;
    int source = -1;  // the caller's number for the file that gave the item
  };

  StringCollection();
  StringCollection(const StringCollection&) = delete;
  StringCollection& operator=(const StringCollection&) = delete;
  virtual ~StringCollection() = default;

  // "output" or "comment" (any case): the file that results or comments are appended to; an
  // empty path turns the writing off. False for any other name.
  bool set(const char* name, const char* value);
  // A regular-expression option (RegEx::setOption).
  bool setOption(const char* name, bool on) noexcept;

  // Collects the matches of reg in file (or in the text file when it names no readable file);
  // the number of matches, -1 (with the last error set) when reg does not compile.
  int collect(const std::string& file, const std::string& reg, const std::string& getstr, int source = -1);

  void clear() noexcept { items_.clear(); }
  const std::vector<Item>& items() const noexcept { return items_; }
  const Item* item(int i) const noexcept {
    return i < 0 || static_cast<std::size_t>(i) >= items_.size() ? nullptr : &items_[static_cast<std::size_t>(i)];
  }

 private:
  class Files;
  int collectLines(rulib::TextFile& text, Files& files, const std::string& getstr, int source);
  int collectBlocks(rulib::TextFile& text, Files& files, const std::string& getstr, int source);
  // The matches in text[0, n), each kept with comment[0, commentLen) (the comment lines joined,
  // or the text itself) as its comment.
  int collectText(const char* text, std::size_t n, const char* comment, std::size_t commentLen, int line,
                  Files& files, const std::string& getstr, int source);

  HmJre::RegEx regex_;
  bool stale_ = true;     // regex_ must be compiled again before the next search
  // Whether text[from, n) can hold a match: false when it lacks the required literal.
  bool mayMatch(const char* text, std::size_t n, std::size_t from) const noexcept;

  // Text that every match of the compiled pattern holds, when the pattern and options show one
  // for sure: a line without it needs no search.
  std::string requiredLiteral_;
  bool caseSense_ = true;
  bool useRegular_ = true;
  bool aimai_ = false;
  HmJre::RegEx pathForm_;  // the form of a path, compiled on first use
  bool pathFormReady_ = false;
  // The line mode's read buffer and its size, kept from file to file: a fresh one for every file
  // of a project costs more than reading the file.
  std::unique_ptr<char[]> lineBuffer_;
  std::size_t lineBufferSize_ = 0;
  std::vector<Item> items_;
  std::string outputPath_;
  std::string commentPath_;
};

struct CollectStrContext : FamilyContext {
  static constexpr Family family = Family::CollectStr;
  StringCollection collection;
};

// "\" doubled and LF written as "\n", double-byte characters left whole.
std::string escapeComment(const std::string& text);
// The same for text[0, n), appended to out.
void appendEscapedComment(std::string& out, const char* text, std::size_t n);

}  // namespace zentrel
