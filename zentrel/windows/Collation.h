// The completion list's comparison on Windows: CompareStringA of the user's locale with the
// list's flags, and sort keys that order as it does.
#pragma once

#include <windows.h>

#include <string>

#include "zentrel/windows/CompletionList.h"

namespace zentrel {

class Collation final : public Collator {
 public:
  explicit Collation(DWORD flags = NORM_IGNORECASE | NORM_IGNOREWIDTH) noexcept : flags_(flags) {}
  DWORD flags() const noexcept { return flags_; }
  bool caseSense() const noexcept override { return (flags_ & NORM_IGNORECASE) == 0; }
  int compare(const char* a, int la, const char* b, int lb) const noexcept override {
    return CompareStringA(LOCALE_USER_DEFAULT, flags_, a, la, b, lb) - 2;
  }
  // True in the Japanese and English locales.
  bool plainCharactersStandAlone() const noexcept override;
  // The key LCMapStringA(LCMAP_SORTKEY) makes with the flags. Texts of ASCII characters that
  // each weigh one primary weight and no special weight get it composed from the weights of
  // their characters, read from the locale once per flags and checked against whole texts;
  // every other text asks LCMapStringA.
  bool appendSortKey(const char* text, int length, std::string& keys) const override;
  // The same key, always from LCMapStringA.
  bool appendSystemSortKey(const char* text, int length, std::string& keys) const;
  // Whether keys of ASCII texts are composed under these flags.
  bool composesAsciiKeys() const;

 private:
  DWORD flags_;
};

}  // namespace zentrel
