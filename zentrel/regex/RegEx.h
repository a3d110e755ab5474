// The library's regular-expression object: options, plain search with a skip table, regular and
// fuzzy search through the component, groups 0 to 9 and template rendering.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "zentrel/regex/Component.h"

namespace HmJre {

// The object's own fuzzy settings. With useComponentSettings the component's settings are used as
// the user left them; otherwise these are put in place around each opening of the fuzzy record.
struct FuzzySettings {
  bool useComponentSettings = true;
  DWORD fuzzyFlag = 0;
  std::string customIgnore;
  std::array<std::string, 4> custom;  // Custom1 .. Custom4
};

class RegEx {
 public:
  static constexpr int kGroups = 10;

  RegEx() = default;
  RegEx(const RegEx&) = delete;
  RegEx& operator=(const RegEx&) = delete;
  virtual ~RegEx();

  // "CaseSense", "word", "zero_match", "use_regular", "aimai", compared without regard to case.
  bool setOption(const char* name, bool on) noexcept;
  void setFuzzySettings(const FuzzySettings& settings) { fuzzy_ = settings; }

  bool compile(const std::string& pattern);
  bool compiled() const noexcept { return compiled_; }

  // Searches text from byte offset start; the text is kept for the group queries.
  bool search(const std::string& text, std::size_t start) { return search(text.data(), text.size(), start); }
  // The same for text[0, n), which is copied once.
  bool search(const char* text, std::size_t n, std::size_t start);

  // Group i (0 to 9) of the last successful search: text, byte offset (-1 when the group did not
  // take part) and byte length (0 then).
  std::string matchText(int i) const;
  int matchPos(int i) const noexcept;
  int matchLen(int i) const noexcept;

  // The template with "\1".."\9", "\\", "\n" and "\t" filled in (unchanged without use_regular).
  std::string render(const std::string& templ) const;

  // Every match in text replaced by the rendered template; each search runs on the rest of the
  // text after the previous match.
  std::string replaceAll(const std::string& text, const std::string& templ);

  // The component's message for the last compile error; false when there is none.
  bool errorMessage(std::string& out) const;

  // The component (loaded by the first regular or fuzzy compile).
  Component& component() noexcept { return component_; }
  const std::string& pattern() const noexcept { return pattern_; }

 private:
  struct Area {
    int pos = -1;
    int len = 0;
  };

  bool compilePlain();
  bool compileWithComponent();
  bool openFuzzy();
  // Searches subject[0, n) (zero-terminated) from start; folded is its lower-cased copy or null.
  bool find(const char* subject, std::size_t n, const char* folded, std::size_t start);
  bool findPlain(const char* subject, std::size_t n, const char* folded, std::size_t start);
  bool findRegular(const char* subject, std::size_t n, const char* folded, std::size_t start);
  bool rejectedAsWord(const char* subject, std::size_t n, std::size_t pos, std::size_t len) const noexcept;
  Area group(int i) const noexcept;
  void closeRecords() noexcept;

  Component component_;
  bool compiled_ = false;
  bool jreOpen_ = false;
  bool fuzzyOpen_ = false;
  bool caseSense_ = true;
  bool word_ = false;
  bool zeroMatch_ = true;
  bool useRegular_ = true;
  bool aimai_ = false;
  bool compiledFuzzy_ = false;  // the compiled pattern is a fuzzy conversion
  FuzzySettings fuzzy_;

  std::string pattern_;      // as given
  std::string searchPattern_;  // plain search: the pattern, lower-cased when case is ignored
  std::array<std::size_t, 256> skip_{};
  std::size_t shiftAfterCheck_ = 1;
  bool patternWhole_ = true;  // the search pattern does not end inside a character

  Jre2Record jre_;
  FuzzyRecord fuzzyRecord_;

  // The last searched text (owned by search(), or the caller's text during replaceAll) and the
  // last match in it.
  std::string lastText_;
  std::string folded_;
  const char* subject_ = nullptr;
  std::size_t subjectLen_ = 0;
  bool matched_ = false;
  Area match_;
};

// Lower-cases a copy of text with CharLowerBuffA (the length stays).
std::string lowerCopy(const std::string& text);
// The same, leaving the character after each backslash as it is, so that escapes keep their meaning.
std::string lowerPattern(const std::string& pattern);

}  // namespace HmJre
