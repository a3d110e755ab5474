/*
 * Finds a pattern in multibyte text either by a built-in Horspool-style substring search, when
 * neither use_regular nor aimai is set, or through the component's regular-expression record, with
 * aimai first converting pattern and text through its fuzzy record. compile must come before any
 * search; find stores the subject pointer and the match area that group, matchText, render and
 * replaceAll read later. Case-insensitive search outside aimai lowers both pattern and text,
 * keeping byte lengths so offsets carry over.
 */
#include "zentrel/regex/RegEx.h"

#include <windows.h>

#include <cstring>

#include "rulib/Scoped.h"
#include "rulib/text/Mbcs.h"

namespace HmJre {

namespace {

namespace mbcs = rulib::mbcs;

constexpr char kSettingsKey[] = "Software\\Hidemaruo\\HmJre";
constexpr const char* kCustomNames[4] = {"Custom1", "Custom2", "Custom3", "Custom4"};

// Digits do not count as word bytes here.
bool isWordByte(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A word character ends at offset pos: the character before pos is a single byte of a-z, A-Z, "_".
bool wordBefore(const char* text, std::size_t pos) noexcept {
  if (pos == 0) return false;
  if (mbcs::previousChar(text, pos) != pos - 1) return false;  // a double-byte character
  return isWordByte(static_cast<unsigned char>(text[pos - 1]));
}

// The component's settings as stored under the key.
struct StoredSettings {
  DWORD fuzzyFlag = 0;
  std::string customIgnore;
  std::array<std::string, 4> custom;
};

// A missing value reads as 0 and succeeds; any other failure, such as a value too large for a
// DWORD, returns false.
bool readDword(HKEY key, const char* name, DWORD& out) {
  DWORD type = 0, value = 0, size = sizeof value;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (rc == ERROR_FILE_NOT_FOUND) {
    out = 0;
    return true;
  }
  if (rc != ERROR_SUCCESS) return false;
  out = value;
  return true;
}

// Reads twice, size then value; the zero-filled buffer is one byte longer so the text ends even if
// stored without a terminator, and trimming at the first NUL drops the stored one.
bool readString(HKEY key, const char* name, std::string& out) {
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) {
    out.clear();
    return true;
  }
  if (rc != ERROR_SUCCESS) return false;
  std::string value(size + 1, '\0');
  DWORD got = size;
  rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &got);
  if (rc != ERROR_SUCCESS) return false;
  value.resize(std::strlen(value.c_str()));
  out = value;
  return true;
}

bool writeDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

bool writeString(HKEY key, const char* name, const std::string& value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool readSettings(HKEY key, StoredSettings& s) {
  if (!readDword(key, "FuzzyFlag", s.fuzzyFlag) || !readString(key, "CustomIgnore", s.customIgnore)) return false;
  for (int i = 0; i < 4; ++i)
    if (!readString(key, kCustomNames[i], s.custom[i])) return false;
  return true;
}

// Writes each value of `to` that differs from `from`.
bool writeChanged(HKEY key, const StoredSettings& from, const StoredSettings& to) {
  // Only differences are written, so calling it again with the two sets swapped undoes exactly
  // these writes, as openFuzzy does.
  if (to.fuzzyFlag != from.fuzzyFlag && !writeDword(key, "FuzzyFlag", to.fuzzyFlag)) return false;
  if (to.customIgnore != from.customIgnore && !writeString(key, "CustomIgnore", to.customIgnore)) return false;
  for (int i = 0; i < 4; ++i)
    if (to.custom[i] != from.custom[i] && !writeString(key, kCustomNames[i], to.custom[i])) return false;
  return true;
}

// The settings key, created when missing.
rulib::ScopedKey openSettingsKey() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return {};
  return rulib::ScopedKey(key);
}

}  // namespace

// CharLowerBuffA lowers in place, so the copy keeps the byte length and offsets in a folded text
// serve as offsets in the original.
std::string lowerCopy(const std::string& text) {
  std::string out(text);
  if (!out.empty()) CharLowerBuffA(&out[0], static_cast<DWORD>(out.size()));
  return out;
}

// Lowers the pattern but copies back the character after each backslash, so A\Bc gives a\Bc;
// stepping by whole characters keeps a trail byte from passing for a backslash.
std::string lowerPattern(const std::string& pattern) {
  std::string out = lowerCopy(pattern);
  if (out.size() != pattern.size()) return out;
  const char* p = pattern.c_str();
  std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t next = mbcs::nextChar(p, n, i);
    if (p[i] == '\\' && next < n) {
      std::size_t end = mbcs::nextChar(p, n, next);
      out.replace(next, end - next, pattern, next, end - next);
      next = end;
    }
    i = next;
  }
  return out;
}

// Closes the records before the component_ member is destroyed and unloads the module they call
// into.
RegEx::~RegEx() { closeRecords(); }

void RegEx::closeRecords() noexcept {
  if (!component_.loaded()) return;
  if (jreOpen_) component_.fn().close(jre_.data());
  if (fuzzyOpen_) component_.fn().fuzzyClose(fuzzyRecord_.data());
  jreOpen_ = fuzzyOpen_ = false;
}

// CaseSense, use_regular and aimai shape the compiled pattern, so they act from the next compile;
// word and zero_match are read at each find. A null or unknown name changes nothing.
bool RegEx::setOption(const char* name, bool on) noexcept {
  struct Named {
    const char* name;
    bool RegEx::*flag;
  };
  static const Named options[] = {{"CaseSense", &RegEx::caseSense_},
                                  {"word", &RegEx::word_},
                                  {"zero_match", &RegEx::zeroMatch_},
                                  {"use_regular", &RegEx::useRegular_},
                                  {"aimai", &RegEx::aimai_}};
  if (!name) return false;
  for (const Named& o : options) {
    if (lstrcmpiA(name, o.name) == 0) {
      this->*o.flag = on;
      return true;
    }
  }
  return false;
}

bool RegEx::compile(const std::string& pattern) {
  pattern_ = pattern;
  matched_ = false;
  if (!useRegular_ && !aimai_) return compilePlain();
  return compileWithComponent();
}

bool RegEx::compilePlain() {
  compiledFuzzy_ = false;
  searchPattern_ = caseSense_ ? pattern_ : lowerCopy(pattern_);
  const std::size_t m = searchPattern_.size();
  // An empty pattern stays uncompiled, so every find fails; a one-byte pattern needs no table
  // since findPlain uses memchr.
  compiled_ = m > 0;
  // Horspool table: skip_[c] is how far the window moves when its last byte is c. For abcab: a 1,
  // b 0, c 2, every other byte 5, and shiftAfterCheck_ is 3, from the earlier b.
  if (m > 1) {
    skip_.fill(m);
    for (std::size_t i = 0; i < m; ++i) skip_[static_cast<unsigned char>(searchPattern_[i])] = m - 1 - i;
    // After a failed comparison the window moves by the distance of its last byte's previous
    // occurrence in the pattern (or the whole length).
    shiftAfterCheck_ = m;
    for (std::size_t i = 0; i + 1 < m; ++i)
      if (searchPattern_[i] == searchPattern_[m - 1]) shiftAfterCheck_ = m - 1 - i;
  }
  // False when the pattern ends in a lone lead byte, a cut double-byte character; findPlain then
  // finds nothing.
  patternWhole_ = true;
  for (std::size_t i = 0; i < m;) {
    std::size_t next = mbcs::nextChar(searchPattern_.c_str(), m, i);
    if (next == m && mbcs::isLead(static_cast<unsigned char>(searchPattern_[i])) && next - i == 1)
      patternWhole_ = false;
    i = next;
  }
  return compiled_;
}

bool RegEx::compileWithComponent() {
  if (!component_.load(componentPath())) return compiled_;
  const Functions& f = component_.fn();
  compiled_ = false;
  compiledFuzzy_ = false;
  // Each compile starts over: the previous record is closed and the fresh one zeroed with its size
  // before Jre2Open fills it.
  if (jreOpen_) f.close(jre_.data());
  jreOpen_ = false;
  jre_.reset();
  if (!f.open(jre_.data())) return false;
  jreOpen_ = true;

  std::string compiledPattern;
  if (aimai_) {
    if (!openFuzzy()) return false;
    // Case-insensitive aimai keeps only bit 0 of the flags the opening set; the text is then not
    // lowered, as search shows.
    if (!caseSense_) fuzzyRecord_.setFlags(fuzzyRecord_.flags() & 1u);
    // Passes 1 with use_regular on, else 2; the converted pattern is copied out of the record
    // before compiling.
    if (!f.convertFindString(fuzzyRecord_.data(), pattern_.c_str(), useRegular_ ? 1 : 2)) return false;
    const char* converted = fuzzyRecord_.pattern();
    if (!converted) return false;
    compiledPattern = converted;
    compiledFuzzy_ = true;
  } else {
    // Without aimai, case-insensitivity comes from lowering the pattern here and the text in
    // search.
    compiledPattern = caseSense_ ? pattern_ : lowerPattern(pattern_);
  }
  compiled_ = f.compile(jre_.data(), compiledPattern.c_str()) != 0;
  return compiled_;
}

bool RegEx::openFuzzy() {
  const Functions& f = component_.fn();
  if (fuzzyOpen_) f.fuzzyClose(fuzzyRecord_.data());
  fuzzyOpen_ = false;
  fuzzyRecord_.reset();
  if (fuzzy_.useComponentSettings) {
    fuzzyOpen_ = f.fuzzyOpen(fuzzyRecord_.data(), 0) != 0;
    return fuzzyOpen_;
  }
  // Put the object's settings in place for the opening, then give the user's back.
  if (!component_.resolveEnvChanged()) return false;
  const rulib::ScopedKey key = openSettingsKey();
  if (!key) return false;
  // The user's values are read first so the changed ones can be written back; envChanged follows
  // each of the two writes, with Fuzzy_Open between them, and the restore runs whatever the
  // opening returned.
  StoredSettings user;
  if (!readSettings(key.get(), user)) return false;
  StoredSettings own{fuzzy_.fuzzyFlag, fuzzy_.customIgnore, fuzzy_.custom};
  if (!writeChanged(key.get(), user, own)) return false;
  component_.fn().envChanged();
  fuzzyOpen_ = f.fuzzyOpen(fuzzyRecord_.data(), 0) != 0;
  bool restored = writeChanged(key.get(), own, user);
  component_.fn().envChanged();
  return fuzzyOpen_ && restored;
}

bool RegEx::search(const char* text, std::size_t n, std::size_t start) {
  // The copy keeps subject_ valid after the caller's buffer goes, as folded_ does for the lowered
  // text.
  lastText_.assign(text, n);
  const char* folded = nullptr;
  if (!caseSense_ && !compiledFuzzy_) {
    folded_ = lowerCopy(lastText_);
    folded = folded_.c_str();
  }
  return find(lastText_.c_str(), lastText_.size(), folded, start);
}

bool RegEx::find(const char* subject, std::size_t n, const char* folded, std::size_t start) {
  subject_ = subject;
  subjectLen_ = n;
  // Cleared on every call, even one that fails at once, so no earlier match outlives a new find.
  matched_ = false;
  if (!compiled_ || start > n) return false;
  if (!useRegular_ && !aimai_) return findPlain(subject, n, folded, start);
  if (!component_.loaded() || !jreOpen_) return false;
  return findRegular(subject, n, folded, start);
}

// With word on, a match is refused when a word character ends just before it or a word byte
// follows it: in foo_bar, foo at 0 fails on the _.
bool RegEx::rejectedAsWord(const char* subject, std::size_t n, std::size_t pos, std::size_t len) const noexcept {
  if (!word_) return false;
  if (wordBefore(subject, pos)) return true;
  return pos + len < n && isWordByte(static_cast<unsigned char>(subject[pos + len]));
}

bool RegEx::findPlain(const char* subject, std::size_t n, const char* folded, std::size_t start) {
  // Bytes are compared in t, but the boundary and word checks read subject.
  const char* t = folded ? folded : subject;
  const char* pat = searchPattern_.c_str();
  const std::size_t m = searchPattern_.size();
  if (!patternWhole_) return false;
  mbcs::BoundaryWalker walker(subject, n);
  std::size_t pos = start;
  while (pos + m <= n) {
    std::size_t candidate;
    if (m == 1) {
      const void* hit = std::memchr(t + pos, static_cast<unsigned char>(pat[0]), n - pos);
      if (!hit) return false;
      candidate = static_cast<const char*>(hit) - t;
    } else {
      // Searching abcab in xxabcab: pos 0 sees c and moves 2, pos 2 sees b with skip 0, the first
      // four bytes agree, so the candidate is 2.
      for (;;) {
        if (pos + m > n) return false;
        std::size_t s = skip_[static_cast<unsigned char>(t[pos + m - 1])];
        if (s == 0) {
          if (std::memcmp(t + pos, pat, m - 1) == 0) break;
          s = shiftAfterCheck_;
        }
        pos += s;
      }
      candidate = pos;
    }
    // A candidate the walker does not accept as a boundary, or that word refuses, restarts the
    // search one byte later.
    if (walker.isBoundary(candidate) && !rejectedAsWord(subject, n, candidate, m)) {
      matched_ = true;
      match_ = {static_cast<int>(candidate), static_cast<int>(m)};
      return true;
    }
    pos = candidate + 1;
  }
  return false;
}

bool RegEx::findRegular(const char* subject, std::size_t n, const char* folded, std::size_t start) {
  const Functions& f = component_.fn();
  const char* searched = folded ? folded : subject;
  std::size_t searchedLen = n;
  // aimai searches the converted target, whose offsets differ from the caller's; start is mapped
  // into it only when Fuzzy_RealPos2FindPos was found.
  if (compiledFuzzy_) {
    if (!fuzzyOpen_ || !f.convertTarget(fuzzyRecord_.data(), subject)) return false;
    searched = fuzzyRecord_.target();
    if (!searched) return false;
    searchedLen = std::strlen(searched);
    if (start > 0 && f.realPosToFindPos) start = static_cast<std::size_t>(f.realPosToFindPos(fuzzyRecord_.data(), static_cast<int>(start)));
  }
  if (searchedLen > 0x7FFFFFFF || start > searchedLen) return false;
  const int length = static_cast<int>(searchedLen);
  int from = static_cast<int>(start);
  for (;;) {
    jre_.setStart(from);
    if (!f.matchInfo(jre_.data(), searched, length)) return false;
    const int pos = jre_.position(), len = jre_.length();
    if (pos < from || len < 0 || pos > length || len > length - pos) return false;
    Area real{pos, len};
    // match_ is kept in the caller's offsets, so the fuzzy area is mapped back and checked against
    // n.
    if (compiledFuzzy_) {
      int realLen = len;  // in: the converted length, out: the caller's
      real.pos = f.findAreaToRealArea(fuzzyRecord_.data(), pos, &realLen);
      real.len = realLen;
      if (real.pos < 0 || realLen < 0 || static_cast<std::size_t>(real.pos) > n ||
          static_cast<std::size_t>(realLen) > n - real.pos)
        return false;
    }
    const bool refused = (len == 0 && !zeroMatch_) || rejectedAsWord(subject, n, real.pos, real.len);
    if (!refused) {
      matched_ = true;
      match_ = real;
      return true;
    }
    // Empty matches need zero_match; a refused match is retried one past its position in the
    // searched text, so an empty match at 3 makes the next try start at 4.
    from = pos + 1;
    if (from >= length) return false;
  }
}

// Group 0 is find's match; others exist only on the component path, asked by tag character (group
// 3 as '3'), mapped back like the match and checked against subjectLen_.
RegEx::Area RegEx::group(int i) const noexcept {
  if (!matched_ || i < 0 || i >= kGroups) return {};
  if (i == 0) return match_;
  if (!useRegular_ && !aimai_) return {};
  const Functions& f = component_.fn();
  int len = 0;
  int pos = f.tagPosition(const_cast<Jre2Record&>(jre_).data(), static_cast<char>('0' + i), &len);
  if (pos < 0 || len < 0) return {};
  if (compiledFuzzy_) {
    int realLen = len;
    pos = f.findAreaToRealArea(const_cast<FuzzyRecord&>(fuzzyRecord_).data(), pos, &realLen);
    len = realLen;
    if (pos < 0 || len < 0) return {};
  }
  if (static_cast<std::size_t>(pos) > subjectLen_ || static_cast<std::size_t>(len) > subjectLen_ - pos) return {};
  return {pos, len};
}

std::string RegEx::matchText(int i) const {
  Area a = group(i);
  // subject_ must still point at the searched text: lastText_ after search, the caller's buffer
  // after find.
  if (a.pos < 0) return {};
  return std::string(subject_ + a.pos, static_cast<std::size_t>(a.len));
}

int RegEx::matchPos(int i) const noexcept { return group(i).pos; }

int RegEx::matchLen(int i) const noexcept { return group(i).len; }

std::string RegEx::render(const std::string& templ) const {
  if (!useRegular_) return templ;
  // Each group asked of the component once, its bytes appended from the searched text.
  std::array<bool, kGroups> fetched{};
  std::array<Area, kGroups> areas;
  std::string out;
  out.reserve(templ.size());
  const char* p = templ.c_str();
  const std::size_t n = templ.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t next = mbcs::nextChar(p, n, i);
    if (p[i] != '\\' || next - i != 1 || next == n) {
      out.append(p + i, next - i);
      i = next;
      continue;
    }
    const char c = p[next];
    if (c >= '1' && c <= '9') {
      int g = c - '0';
      if (!fetched[g]) {
        areas[g] = group(g);
        fetched[g] = true;
      }
      if (areas[g].pos >= 0) out.append(subject_ + areas[g].pos, static_cast<std::size_t>(areas[g].len));
      i = next + 1;
    } else if (c == '\\') {
      out += '\\';
      i = next + 1;
    } else if (c == 'n') {
      out += '\n';
      i = next + 1;
    } else if (c == 't') {
      out += '\t';
      i = next + 1;
    } else {
      out += '\\';  // the character after it is copied as it stands
      i = next;
    }
  }
  return out;
}

// Each find searches the rest of the text from 0, so match_.pos counts from at; folded is lowered
// once, and its suffix lines up with the same suffix of text.
std::string RegEx::replaceAll(const std::string& text, const std::string& templ) {
  std::string folded;
  if (!caseSense_ && !compiledFuzzy_) folded = lowerCopy(text);
  std::string out;
  std::size_t at = 0;
  const std::size_t n = text.size();
  while (at < n && find(text.c_str() + at, n - at, folded.empty() ? nullptr : folded.c_str() + at, 0)) {
    out.append(text, at, static_cast<std::size_t>(match_.pos));
    out += render(templ);
    at += static_cast<std::size_t>(match_.pos) + static_cast<std::size_t>(match_.len);
    if (match_.len == 0 && at < n) {  // an accepted empty match: step over one character
      // Without this step an empty match would be found at the same place forever.
      std::size_t next = mbcs::nextChar(text.c_str(), n, at);
      out.append(text, at, next - at);
      at = next;
    }
  }
  out.append(text, at, std::string::npos);
  // subject_ pointed into text, which may not outlive this call, so the match is cleared.
  subject_ = nullptr;
  subjectLen_ = 0;
  matched_ = false;
  return out;
}

bool RegEx::errorMessage(std::string& out) const {
  // Only a failed compile with the component loaded has a message; GetJreMessage returning nonzero
  // means none.
  if (!component_.loaded() || compiled_) return false;
  int code = jre_.error();
  if (code == 0) return false;
  char buffer[129] = {};
  if (component_.fn().message(code, 0, buffer, sizeof buffer) != 0) return false;
  buffer[sizeof buffer - 1] = '\0';
  out = buffer;
  return true;
}

}  // namespace HmJre
