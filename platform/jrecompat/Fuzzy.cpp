/*
 * Normalises code page 932 text so that a fuzzy search can match characters that differ only in
 * width, kana script, letter case, user-defined equivalence groups, or ignorable characters.
 * Normaliser precomputes a map from every UTF-16 unit to its representative, plus an ignore set,
 * and next() reads one character through them, composing a half-width kana with a following
 * voicing mark. convertPattern rewrites a search string, either as plain text (mode 2) or as a
 * Perl-style regex whose literals alone are normalised (mode 1). convertTarget rewrites the text
 * while recording, for each output byte, the source character it came from, so ConvertedText can
 * map match positions in both directions.
 */
#include "platform/jrecompat/Fuzzy.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/jrecompat/Cp932.h"

namespace jrecompat {
namespace {

// U+FF61-U+FF9F (half-width punctuation, katakana and marks) in full width.
const wchar_t kHalfToFull[0x3F] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

// kHalfLast - kHalfFirst + 1 is 0x3F, the size of kHalfToFull, which is indexed by c - kHalfFirst.
constexpr wchar_t kHalfFirst = 0xFF61, kHalfLast = 0xFF9F;
constexpr wchar_t kHalfVoiced = 0xFF9E, kHalfSemiVoiced = 0xFF9F;

// Normalisation maps a character only to a unit that code page 932 can encode, so every result can
// be written back as bytes.
bool representable(wchar_t c) { return cp932().encode[static_cast<std::uint16_t>(c)] != kNoUnit; }

bool isHalfKana(wchar_t c) { return c >= kHalfFirst && c <= kHalfLast; }

// ハヒフヘホ: voiced and semi-voiced.
bool isHaRow(wchar_t c) { return c >= 0x30CF && c <= 0x30DB && (c - 0x30CF) % 3 == 0; }

// カ-ト: voiced forms follow them (the small ッ between has none).
bool isVoiceable(wchar_t c) { return (c >= 0x30AB && c <= 0x30C2 && (c - 0x30AB) % 2 == 0) || c == 0x30C4 || c == 0x30C6 || c == 0x30C8 || isHaRow(c); }

wchar_t lower(wchar_t c) {
  // Folds by fixed offsets, for example 'A' U+0041 to U+0061 and Roman numeral three U+2162 to
  // U+2172; the Greek range skips the unassigned U+03A2.
  if ((c >= L'A' && c <= L'Z') || (c >= 0xFF21 && c <= 0xFF3A)) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return static_cast<wchar_t>(c + 0x20);  // Greek
  if (c >= 0x0410 && c <= 0x042F) return static_cast<wchar_t>(c + 0x20);                 // Cyrillic
  if (c == 0x0401) return 0x0451;                                                        // Ё
  if (c >= 0x2160 && c <= 0x216F) return static_cast<wchar_t>(c + 0x10);                 // Roman numerals
  return c;
}

// Splits settings texts into groups: space, tab, comma, ideographic space and full-width comma.
bool isSeparator(wchar_t c) { return c == L' ' || c == L'\t' || c == L',' || c == 0x3000 || c == 0xFF0C; }

// The code page 932 bytes of a settings text; characters without an encoding become separators.
std::string settingsBytes(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    // A NUL or an unencodable unit becomes a space, so it ends the current group instead of
    // joining its neighbours.
    if (c == L'\0' || !encodeUnit(c, bytes)) bytes += ' ';
  }
  return bytes;
}

}  // namespace

// The order of the calls matters. addCustoms reads characters through the built-in map. addIgnored
// then reads through the merged map, and it marks the mapped units that next() looks up.
Normaliser::Normaliser(std::uint32_t flags, const Settings& settings)
    : flags_(flags & flag::kAll), map_(65536), ignored_(65536, false) {
  cp932();
  for (unsigned c = 0; c < 65536; ++c) map_[c] = builtin(static_cast<wchar_t>(c));
  if (flags_ & flag::kCustom) addCustoms(settings);
  if (flags_ & flag::kIgnore) addIgnored(settings.ignore);
}

// The steps apply in order: half-width kana to full width, full-width ASCII to ASCII (minus
// 0xFEE0), hiragana to katakana (plus 0x60), then case. The result is kept only if it changed and
// has an encoding. Example with width and case on: U+FF21 becomes U+0041 and then U+0061.
wchar_t Normaliser::builtin(wchar_t original) const {
  wchar_t c = original;
  if ((flags_ & flag::kKanaWidth) && isHalfKana(c)) c = kHalfToFull[c - kHalfFirst];
  if (flags_ & flag::kWidth) {
    if (c >= 0xFF01 && c <= 0xFF5E) {
      c = static_cast<wchar_t>(c - 0xFEE0);
    } else if (c == 0x3000) {
      c = L' ';
    } else if (c == 0xFFE5) {  // ￥: the yen sign code page 932 shows for 0x5C
      c = L'\\';
    }
  }
  if (flags_ & flag::kKana) {
    if ((c >= 0x3041 && c <= 0x3093) || c == 0x309D || c == 0x309E) c = static_cast<wchar_t>(c + 0x60);
  }
  if (flags_ & flag::kCase) c = lower(c);
  return (c != original && representable(c)) ? c : original;
}

// Voiced forms are the next code point (0x30AB to 0x30AC) and semi-voiced forms the one after that
// (0x30CF to 0x30D1). The result is 0 when there is no such form or it has no encoding.
wchar_t Normaliser::compose(wchar_t base, wchar_t mark) const {
  wchar_t c = 0;
  if (mark == kHalfVoiced) {
    if (isVoiceable(base)) c = static_cast<wchar_t>(base + 1);
    if (base == 0x30A6) c = 0x30F4;  // ウ゛ = ヴ
  } else if (mark == kHalfSemiVoiced && isHaRow(base)) {
    c = static_cast<wchar_t>(base + 2);
  }
  return (c != 0 && representable(c)) ? c : 0;
}

// With combine set and kana width on, a one-byte half-width kana followed by a one-byte voicing
// mark is read as one two-byte character. Example: half-width ka followed by the voiced mark gives
// 0x30AC before mapping.
Normaliser::Char Normaliser::next(const unsigned char* p, const unsigned char* end, bool combine) const {
  const std::size_t length = unitLength(p, end);
  const wchar_t w = decodeAt(p, end);
  if (combine && (flags_ & flag::kKanaWidth) && length == 1 && isHalfKana(w) && p + 1 < end &&
      unitLength(p + 1, end) == 1) {
    const wchar_t mark = decodeAt(p + 1, end);
    if (mark == kHalfVoiced || mark == kHalfSemiVoiced) {
      const wchar_t composed = compose(kHalfToFull[w - kHalfFirst], mark);
      if (composed != 0) {
        const wchar_t c = map_[composed];
        // A composed character counts as changed, so writers encode it rather than copy the two
        // source bytes.
        return Char{2, c, true, ignored_[c]};
      }
    }
  }
  const wchar_t c = map_[static_cast<std::uint16_t>(w)];
  return Char{length, c, c != w, ignored_[static_cast<std::uint16_t>(c)]};
}

// Union of the groups of all four texts; each class goes to the character seen first.
void Normaliser::addCustoms(const Settings& settings) {
  // parent is a union-find forest over units. order records when each unit was first seen, so the
  // unit seen earliest becomes the root of its class.
  std::vector<wchar_t> parent(65536);
  std::vector<std::uint32_t> order(65536, UINT32_MAX);
  for (unsigned c = 0; c < 65536; ++c) parent[c] = static_cast<wchar_t>(c);
  std::uint32_t seen = 0;
  // Halves the path as it walks by pointing each visited node at its grandparent.
  auto find = [&parent](wchar_t c) {
    while (parent[c] != c) {
      parent[c] = parent[parent[c]];
      c = parent[c];
    }
    return c;
  };
  for (const std::wstring& text : settings.custom) {
    const std::string bytes = settingsBytes(text);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    bool inGroup = false;
    wchar_t groupRoot = 0;
    while (p < end) {
      if (isSeparator(decodeAt(p, end))) {
        inGroup = false;
        p += unitLength(p, end);
        continue;
      }
      // next() maps through the built-in table at this point, so groups are joined by their
      // normalised forms.
      const Char ch = next(p, end);
      p += ch.length;
      if (order[ch.c] == UINT32_MAX) order[ch.c] = seen++;
      const wchar_t root = find(ch.c);
      // The first character of a group only sets the group's root.
      if (!inGroup) {
        inGroup = true;
        groupRoot = root;
        continue;
      }
      const wchar_t other = find(groupRoot);
      if (root == other) continue;
      // Example: for the group "ba", b gets order 0 and a gets order 1, so a's root is pointed at
      // b and both map to b.
      const bool rootFirst = order[root] < order[other];
      parent[rootFirst ? other : root] = rootFirst ? root : other;
      groupRoot = rootFirst ? root : other;
    }
  }
  // Puts the classes on top of the built-in map: with case folding and the group "ba", 'A' maps to
  // 'a' and then to 'b'.
  for (unsigned c = 0; c < 65536; ++c) map_[c] = find(map_[c]);
}

// The characters are read through the merged map, so ignoring one member of a custom group ignores
// every unit that maps to the same root.
void Normaliser::addIgnored(const std::wstring& text) {
  const std::string bytes = settingsBytes(text);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  std::vector<wchar_t> chars;
  while (p < end) {
    const Char ch = next(p, end);
    chars.push_back(ch.c);
    p += ch.length;
  }
  for (wchar_t c : chars) ignored_[static_cast<std::uint16_t>(c)] = true;
}

namespace {

// An origin packs a source byte offset with this top bit set when the source character was two
// bytes long.
constexpr std::uint32_t kTwoBytes = 0x80000000u;

int startOf(std::uint32_t origin) { return static_cast<int>(origin & ~kTwoBytes); }
// One past the source character: offset 10 with kTwoBytes gives 12.
int endOf(std::uint32_t origin) { return startOf(origin) + ((origin & kTwoBytes) ? 2 : 1); }

bool isMeta(unsigned char c, bool inClass) {
  // The c != '\0' test is needed because strchr also finds the string's terminator.
  return std::strchr(inClass ? "]\\^-[" : ".^$|?*+()[]{}\\", c) != nullptr && c != '\0';
}

bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Appends the character's bytes: the source bytes when unchanged, else its encoding; an ASCII
// metacharacter gets a backslash so that it stays a literal.
void appendLiteral(const Normaliser::Char& ch, const unsigned char* src, bool inClass, std::string& out) {
  std::string bytes;
  // Only a one-byte result can be a metacharacter, so a double-byte character is never escaped.
  // With width folding, full-width '*' becomes '*' and is written with a backslash before it.
  if (!ch.changed || !encodeUnit(ch.c, bytes)) bytes.assign(reinterpret_cast<const char*>(src), ch.length);
  if (bytes.size() == 1 && isMeta(static_cast<unsigned char>(bytes[0]), inClass)) out += '\\';
  out += bytes;
}

// Mode 1: walks a Perl-syntax pattern, normalises its literal characters and copies the rest.
class RegexConverter {
 public:
  RegexConverter(const Normaliser& n, const unsigned char* p, const unsigned char* end, std::string& out)
      : n_(n), p_(p), end_(end), out_(out) {}

  void run() {
    while (p_ < end_) token();
  }

 private:
  void token() {
    const unsigned char c = *p_;
    // Bytes 0x80 and above start a double-byte or half-width character, which is always a literal;
    // only ASCII bytes can be syntax.
    if (c >= 0x80) {
      literal(false, out_);
      return;
    }
    switch (c) {
      case '\\':
        escape(false, out_);
        return;
      case '[':
        characterClass();
        return;
      case '(':
        group();
        return;
      case '{':
        brace();
        return;
      // Copied as they are, because normalising them would change the regex's structure.
      case '.': case '^': case '$': case '|': case '?': case '*': case '+': case ')': case ']': case '}':
        out_ += static_cast<char>(c);
        ++p_;
        return;
      default:
        literal(false, out_);
    }
  }

  // A literal character at p_; an ignored one outside a class becomes an empty group, so that
  // a quantifier after it still has something to repeat.
  void literal(bool inClass, std::string& out) {
    // Voicing marks are combined only outside a class; inside a class each byte stays a member of
    // its own.
    const Normaliser::Char ch = n_.next(p_, end_, !inClass);
    if (ch.ignored) {
      if (!inClass) out += "(?:)";
    } else {
      appendLiteral(ch, p_, inClass, out);
    }
    p_ += ch.length;
  }

  void copyUnit(std::string& out) {
    // Copies a whole character, so a trail byte equal to an ASCII metacharacter (0x40-0x7E) is
    // never read as syntax.
    const std::size_t n = unitLength(p_, end_);
    out.append(reinterpret_cast<const char*>(p_), n);
    p_ += n;
  }

  // Copies up to and including the single-byte terminator (or to the end).
  void copyThrough(char terminator, std::string& out) {
    while (p_ < end_) {
      // The terminator counts only as a one-byte character; a trail byte equal to it is copied as
      // part of its pair.
      const bool done = *p_ == static_cast<unsigned char>(terminator) && unitLength(p_, end_) == 1;
      copyUnit(out);
      if (done) return;
    }
  }

  void copyDigits(std::string& out) {
    while (p_ < end_ && isDigit(*p_)) copyUnit(out);
  }

  // At a backslash. Escapes by name or code are copied; an escaped character is a literal.
  void escape(bool inClass, std::string& out) {
    // A lone trailing backslash is copied for the regex parser to report.
    if (p_ + 1 >= end_) {
      copyUnit(out);
      return;
    }
    const unsigned char x = p_[1];
    if (!isAlnum(x)) {
      if (!inClass && (x == '<' || x == '>' || x == '`' || x == '\'')) {  // word and buffer anchors
        out.append(reinterpret_cast<const char*>(p_), 2);
        p_ += 2;
        return;
      }
      // Skips the backslash. The next character is normalised, and appendLiteral escapes it again
      // if it is still a metacharacter.
      ++p_;
      literal(inClass, out);
      return;
    }
    // The quoted characters are normalised one by one, each metacharacter is escaped, and \Q and
    // \E are dropped; an unterminated \Q runs to the end.
    if (x == 'Q') {
      p_ += 2;
      while (p_ < end_) {
        if (*p_ == '\\' && p_ + 1 < end_ && p_[1] == 'E') {
          p_ += 2;
          return;
        }
        literal(inClass, out);
      }
      return;
    }
    // Any other alphanumeric escape is copied together with its argument (hex digits, a braced
    // name or code, a property letter, a group reference or digits), so the argument is never
    // normalised.
    out.append(reinterpret_cast<const char*>(p_), 2);
    p_ += 2;
    auto opens = [this](char c) { return p_ < end_ && *p_ == static_cast<unsigned char>(c); };
    switch (x) {
      case 'x':
        if (opens('{')) {
          copyThrough('}', out);
        } else {
          // The *p_ test is needed because strchr also matches the terminator.
          for (int i = 0; i < 2 && p_ < end_ && std::strchr("0123456789abcdefABCDEF", *p_) && *p_; ++i) copyUnit(out);
        }
        break;
      case 'o':
      case 'N':
        if (opens('{')) copyThrough('}', out);
        break;
      case 'p':
      case 'P':
        if (opens('{')) {
          copyThrough('}', out);
        } else if (p_ < end_) {
          copyUnit(out);
        }
        break;
      case 'k':
        if (opens('<')) {
          copyThrough('>', out);
        } else if (opens('{')) {
          copyThrough('}', out);
        } else if (opens('\'')) {
          copyUnit(out);
          copyThrough('\'', out);
        }
        break;
      case 'g':
        if (opens('{')) {
          copyThrough('}', out);
        } else {
          if (opens('-')) copyUnit(out);
          copyDigits(out);
        }
        break;
      case 'c':
        if (p_ < end_) copyUnit(out);
        break;
      default:
        if (isDigit(x)) copyDigits(out);
    }
  }

  // (? constructs: their headers are names and options, not literals.
  void group() {
    if (p_ + 1 < end_ && p_[1] == '*') {  // (*VERB)
      copyThrough(')', out_);
      return;
    }
    // A plain '(' or one too short for "(?x" is copied, and its contents are read as ordinary
    // tokens.
    if (p_ + 1 >= end_ || p_[1] != '?' || p_ + 2 >= end_) {
      copyUnit(out_);
      return;
    }
    const unsigned char k = p_[2];
    const unsigned char k2 = p_ + 3 < end_ ? p_[3] : 0;
    switch (k) {
      case '#':
        copyThrough(')', out_);
        return;
      case ':': case '=': case '!': case '>': case '|':
        out_.append(reinterpret_cast<const char*>(p_), 3);
        p_ += 3;
        return;
      // (?<name> is copied through '>' so the name is not normalised; (?<= and (?<! copy only the
      // four-byte header.
      case '<':
        if (k2 == '=' || k2 == '!') {
          out_.append(reinterpret_cast<const char*>(p_), 4);
          p_ += 4;
        } else {
          copyThrough('>', out_);
        }
        return;
      case 'P':
        // (?P<name> ends at '>'; (?P=name) and (?P>name) run to ')'.
        copyThrough(k2 == '<' ? '>' : ')', out_);
        return;
      case '\'':
        out_.append(reinterpret_cast<const char*>(p_), 3);
        p_ += 3;
        copyThrough('\'', out_);
        return;
      case '(':
        if (k2 == '?') {  // an assertion as the condition: it is a group of its own
          out_.append(reinterpret_cast<const char*>(p_), 2);
          p_ += 2;
        } else {
          // A condition such as (1) or (<name>) is copied through its ')'.
          copyThrough(')', out_);
        }
        return;
      default:
        out_.append(reinterpret_cast<const char*>(p_), 2);
        p_ += 2;
        // Options, recursion and subroutine calls: (?i) (?-s:...) (?R) (?1) (?+1) (?&name)
        while (p_ < end_ && (isAlnum(*p_) || *p_ == '-' || *p_ == '+' || *p_ == '&' || *p_ == '^' || *p_ == '_'))
          copyUnit(out_);
        // A ':' opens the body of a scoped options group; a ')' closes the header.
        if (p_ < end_ && (*p_ == ':' || *p_ == ')')) copyUnit(out_);
    }
  }

  // {n}, {n,}, {n,m} are quantifiers; any other brace is left for the regex parser as it is.
  void brace() {
    // Digits and commas followed by '}' with at least one digit, as in {3}, {2,} or {,5}, are
    // copied whole. Otherwise only the '{' is copied and what follows is read as usual.
    const unsigned char* q = p_ + 1;
    bool digit = false;
    for (; q < end_ && (isDigit(*q) || *q == ','); ++q) {
      if (isDigit(*q)) digit = true;
    }
    if (q < end_ && *q == '}' && digit) {
      out_.append(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(q + 1 - p_));
      p_ = q + 1;
      return;
    }
    copyUnit(out_);
  }

  // One class member: either a literal with its normalised character and source bytes, or a
  // verbatim piece (a POSIX item or an escape).
  struct Item {
    bool literal = false;
    Normaliser::Char ch{};
    const unsigned char* src = nullptr;  // the literal's bytes
    std::string verbatim;
  };

  Item classItem() {
    Item item;
    const unsigned char c = *p_;
    // [:alpha:], [=a=] and [.a.] are copied verbatim up to their closing ":]", "=]" or ".]".
    // Without a close, the '[' is taken as a literal.
    if (c == '[' && p_ + 1 < end_ && (p_[1] == ':' || p_[1] == '=' || p_[1] == '.')) {
      const unsigned char kind = p_[1];
      for (const unsigned char* q = p_ + 2; q + 1 < end_; q += unitLength(q, end_)) {
        if (*q == kind && q[1] == ']') {
          item.verbatim.assign(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(q + 2 - p_));
          p_ = q + 2;
          return item;
        }
      }
    }
    if (c == '\\' && p_ + 1 < end_) {
      if (isAlnum(p_[1])) {  // \d, \x{...}, \p{...}; \Q...\E gives its literals normalised
        escape(true, item.verbatim);
        return item;
      }
      // Skipping the backslash makes the escaped character a literal, and appendLiteral escapes it
      // again if needed.
      ++p_;  // an escaped character
    }
    item.literal = true;
    item.src = p_;
    item.ch = n_.next(p_, end_, false);
    p_ += item.ch.length;
    return item;
  }

  void characterClass() {
    const unsigned char* start = p_;
    std::string body;
    bool negated = false, dropped = false;
    int kept = 0;
    ++p_;
    if (p_ < end_ && *p_ == '^') {
      negated = true;
      ++p_;
    }
    bool first = true;
    for (;;) {
      if (p_ >= end_) {  // unterminated: the regex parser reports it
        out_.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end_ - start));
        return;
      }
      // A ']' directly after '[' or "[^" is a literal member.
      if (*p_ == ']' && !first) {
        ++p_;
        break;
      }
      first = false;
      const unsigned char* itemStart = p_;
      Item a = classItem();
      // A range needs a literal start and a '-' that is not followed by ']'. In "[a-]" the '-' is
      // read as a literal and escaped.
      if (a.literal && p_ + 1 < end_ && *p_ == '-' && p_[1] != ']') {
        ++p_;
        Item b = classItem();
        if (b.literal) {
          // The normalised ends are compared, so with case folding [A-Z] becomes [a-z]. If folding
          // puts the ends out of order, the range is kept as written.
          if (a.ch.c <= b.ch.c) {
            appendLiteral(a.ch, a.src, true, body);
            body += '-';
            appendLiteral(b.ch, b.src, true, body);
          } else {  // normalised ends out of order: the range as written
            body.append(reinterpret_cast<const char*>(itemStart), static_cast<std::size_t>(p_ - itemStart));
          }
          ++kept;
          continue;
        }
        // An escape such as \d cannot end a range, so the '-' becomes an escaped literal between
        // the two members.
        add(a, body, kept, dropped);
        body += "\\-";
        add(b, body, kept, dropped);
        continue;
      }
      add(a, body, kept, dropped);
    }
    if (kept == 0 && dropped) {
      // Only ignored characters, which the target never holds.
      out_ += negated ? "[\\s\\S]" : "(?!)";
      // (?!) never matches; [\s\S] matches any one character.
      return;
    }
    out_ += '[';
    if (negated) out_ += '^';
    out_ += body;
    out_ += ']';
  }

  // Counts every member written into the body; an ignored literal is dropped and only noted.
  static void add(const Item& item, std::string& body, int& kept, bool& dropped) {
    if (!item.literal) {
      body += item.verbatim;
      ++kept;
    } else if (item.ch.ignored) {
      dropped = true;
    } else {
      appendLiteral(item.ch, item.src, true, body);
      ++kept;
    }
  }

  const Normaliser& n_;
  const unsigned char* p_;
  const unsigned char* end_;
  std::string& out_;
};

}  // namespace

bool convertPattern(const Normaliser& n, const char* pattern, int mode, std::string& out) {
  out.clear();
  // Mode 2 treats the pattern as plain text: every character is normalised, ignored ones are
  // dropped and metacharacters are escaped. Any other mode, or a null pattern, fails with out left
  // empty.
  if (pattern == nullptr || (mode != 1 && mode != 2)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* end = p + std::strlen(pattern);
  if (mode == 1) {
    RegexConverter(n, p, end, out).run();
    return true;
  }
  while (p < end) {
    const Normaliser::Char ch = n.next(p, end);
    if (!ch.ignored) appendLiteral(ch, p, false, out);
    p += ch.length;
  }
  return true;
}

bool convertTarget(const Normaliser& n, const char* text, ConvertedText& out) {
  out.bytes.clear();
  out.origin.clear();
  out.sourceLength = 0;
  if (text == nullptr) return false;
  const std::size_t length = std::strlen(text);
  // Each source character yields at most two bytes from at least one, so this cap keeps the output
  // size, which realArea casts to int, in range.
  if (length > static_cast<std::size_t>(INT_MAX / 2)) return false;
  out.sourceLength = static_cast<int>(length);
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = begin + length;
  out.bytes.reserve(length + length / 8 + 16);
  out.origin.reserve(length + length / 8 + 16);
  std::string encoded;
  for (const unsigned char* p = begin; p < end;) {
    const Normaliser::Char ch = n.next(p, end);
    if (!ch.ignored) {
      // Every output byte gets the origin of its source character, so origin.size() equals
      // bytes.size(). Example: half-width ka followed by the voiced mark, then 'x', gives two
      // bytes with origin 0|kTwoBytes and one byte with origin 2.
      const std::uint32_t origin = static_cast<std::uint32_t>(p - begin) | (ch.length == 2 ? kTwoBytes : 0u);
      encoded.clear();
      if (!ch.changed || !encodeUnit(ch.c, encoded)) encoded.assign(reinterpret_cast<const char*>(p), ch.length);
      out.bytes += encoded;
      out.origin.insert(out.origin.end(), encoded.size(), origin);
    }
    p += ch.length;
  }
  return true;
}

// Maps converted bytes [pos, pos + length) to the source, from the start of the first byte's
// character to the end of the last byte's character; pos equal to n means the end. With the
// example above, pos 1 and length 2 give realPos 0 and realLength 3.
bool ConvertedText::realArea(int pos, int length, int& realPos, int& realLength) const {
  const int n = static_cast<int>(bytes.size());
  if (pos < 0 || length < 0 || pos > n || length > n - pos) return false;
  const int start = pos == n ? sourceLength : startOf(origin[static_cast<std::size_t>(pos)]);
  realPos = start;
  realLength = length == 0 ? 0 : endOf(origin[static_cast<std::size_t>(pos + length - 1)]) - start;
  return true;
}

int ConvertedText::findPos(int realPos) const {
  if (realPos < 0 || realPos > sourceLength) return -1;
  // origin never decreases, so this finds the first converted byte whose character ends after
  // realPos. A position inside a character maps to that character's first byte, a position at an
  // ignored character maps to the next kept one, and sourceLength maps to bytes.size().
  const auto it = std::partition_point(origin.begin(), origin.end(),
                                       [realPos](std::uint32_t o) { return endOf(o) <= realPos; });
  return static_cast<int>(it - origin.begin());
}

}  // namespace jrecompat
