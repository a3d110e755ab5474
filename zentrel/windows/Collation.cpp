#include "zentrel/windows/Collation.h"

#include <cstring>

namespace zentrel {

namespace {

constexpr unsigned char kSeparator = 0x01;
constexpr unsigned char kDefaultCase = 0x02;
constexpr int kStackKey = 512;

// The user's locale is Japanese or English: no ASCII character there combines with another.
bool japaneseOrEnglish() noexcept {
  static const bool is = [] {
    const LANGID lang = PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID()));
    return lang == LANG_JAPANESE || lang == LANG_ENGLISH;
  }();
  return is;
}

bool systemKey(DWORD flags, const char* text, int length, std::string& keys) {
  // LCMapStringA takes no empty text with a length; the zero-terminated empty text is the same.
  if (length <= 0) {
    text = "";
    length = -1;
  }
  char buffer[kStackKey];
  const DWORD map = LCMAP_SORTKEY | flags;
  int n = LCMapStringA(LOCALE_USER_DEFAULT, map, text, length, buffer, kStackKey);
  if (n > 0) {
    keys.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  n = LCMapStringA(LOCALE_USER_DEFAULT, map, text, length, nullptr, 0);
  if (n <= 0) return false;
  const std::size_t at = keys.size();
  keys.resize(at + static_cast<std::size_t>(n));
  if (LCMapStringA(LOCALE_USER_DEFAULT, map, text, length, &keys[at], n) != n) {
    keys.resize(at);
    return false;
  }
  return true;
}

// The weights of the ASCII characters under one set of flags, from the key LCMapStringA makes of
// each character alone. A character composes when that key is two primary bytes, an empty
// diacritic section and at most one case weight, closed by the same bytes as every other such
// character (characters with special weights, like the hyphen, do not). The key of a text of
// such characters is then their primary bytes in turn, the separator, the empty diacritic
// section, the separator, their case weights without the default ones at the end, and the
// closing bytes. The table is used only when composed keys of whole texts agree with the
// locale's.
class AsciiWeights {
 public:
  explicit AsciiWeights(DWORD flags) {
    if (!japaneseOrEnglish()) return;
    bool haveClosing = false;
    std::string all;
    for (int c = 1; c < 128; ++c) {
      const char ch = static_cast<char>(c);
      unsigned char key[64];
      const int n = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags, &ch, 1, reinterpret_cast<char*>(key), 64);
      if (n < 5 || key[0] <= kSeparator || key[0] == 0xFF || key[2] != kSeparator || key[3] != kSeparator) continue;
      int at = 4;
      unsigned char weight = kDefaultCase;
      if (key[4] != kSeparator) weight = key[at++];
      const std::string closing(reinterpret_cast<const char*>(key + at), static_cast<std::size_t>(n - at));
      if (closing.empty() || closing.back() != '\0') continue;
      if (!haveClosing) {
        closing_ = closing;
        haveClosing = true;
      } else if (closing != closing_) {
        continue;
      }
      composes_[c] = true;
      primary_[c][0] = key[0];
      primary_[c][1] = key[1];
      case_[c] = weight;
      all += ch;
    }
    if (all.empty()) return;
    // Whole texts: every character beside others, upper and lower case in the middle and at
    // the end, in both directions.
    const std::string reversed(all.rbegin(), all.rend());
    usable_ = true;
    for (const std::string& text : {all, reversed, all + all.substr(0, 1), reversed + reversed.substr(0, 1)}) {
      std::string composed, system;
      const int length = static_cast<int>(text.size());
      if (!append(text.data(), length, composed) || !systemKey(flags, text.data(), length, system) ||
          composed != system) {
        usable_ = false;
        return;
      }
    }
  }

  bool usable() const noexcept { return usable_; }

  // Appends the composed key; false, keys unchanged, when a byte of the text does not compose.
  bool append(const char* text, int length, std::string& keys) const {
    if (length <= 0) return false;
    int lastCase = -1;  // the last character with a weight other than the default
    for (int i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 128 || !composes_[c]) return false;
      if (case_[c] != kDefaultCase) lastCase = i;
    }
    const std::size_t at = keys.size();
    keys.resize(at + 2 * static_cast<std::size_t>(length) + 2 + static_cast<std::size_t>(lastCase + 1) + closing_.size());
    char* out = &keys[at];
    for (int i = 0; i < length; ++i) {
      const unsigned char* p = primary_[static_cast<unsigned char>(text[i])];
      *out++ = static_cast<char>(p[0]);
      *out++ = static_cast<char>(p[1]);
    }
    *out++ = static_cast<char>(kSeparator);
    *out++ = static_cast<char>(kSeparator);
    for (int i = 0; i <= lastCase; ++i) *out++ = static_cast<char>(case_[static_cast<unsigned char>(text[i])]);
    std::memcpy(out, closing_.data(), closing_.size());
    return true;
  }

 private:
  bool composes_[128] = {};
  unsigned char primary_[128][2] = {};
  unsigned char case_[128] = {};
  std::string closing_;
  bool usable_ = false;
};

// One table per set of flags the list uses, made on first use.
const AsciiWeights* weightsFor(DWORD flags) {
  switch (flags) {
    case NORM_IGNORECASE | NORM_IGNOREWIDTH: {
      static const AsciiWeights weights(NORM_IGNORECASE | NORM_IGNOREWIDTH);
      return &weights;
    }
    case NORM_IGNORECASE: {
      static const AsciiWeights weights(NORM_IGNORECASE);
      return &weights;
    }
    case NORM_IGNOREWIDTH: {
      static const AsciiWeights weights(NORM_IGNOREWIDTH);
      return &weights;
    }
    case 0: {
      static const AsciiWeights weights(0);
      return &weights;
    }
    default:
      return nullptr;
  }
}

}  // namespace

bool Collation::plainCharactersStandAlone() const noexcept { return japaneseOrEnglish(); }

bool Collation::appendSortKey(const char* text, int length, std::string& keys) const {
  const AsciiWeights* weights = weightsFor(flags_);
  if (weights && weights->usable() && weights->append(text, length, keys)) return true;
  return appendSystemSortKey(text, length, keys);
}

bool Collation::appendSystemSortKey(const char* text, int length, std::string& keys) const {
  return systemKey(flags_, text, length, keys);
}

bool Collation::composesAsciiKeys() const {
  const AsciiWeights* weights = weightsFor(flags_);
  return weights && weights->usable();
}

}  // namespace zentrel
