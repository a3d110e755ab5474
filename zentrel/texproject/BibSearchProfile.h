// The profile (INI) file of the BibTeX search dialogs: the search options and recent search
// texts in [Search], the result dialog's size and column widths in [SearchResult]. An empty
// path reads as defaults and writes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentrel {

class BibSearchProfile {
 public:
  static constexpr int kHistoryCount = 20;
  // Longest value written or read back (the profile functions of some systems garble longer
  // ones); a longer text is cut after its last whole character.
  static constexpr std::size_t kValueBytes = 32000;

  explicit BibSearchProfile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const noexcept { return path_; }

  // GetPrivateProfileIntA with default 0.
  int integer(const char* section, const char* key) const;
  // The value, empty when missing.
  std::string text(const char* section, const char* key) const;
  // False when the file cannot be written.
  bool write(const char* section, const char* key, const std::string& value) const;
  bool write(const char* section, const char* key, int value) const;

  // History_0, History_1, ...: newest first, up to the first empty value, at most 20.
  std::vector<std::string> history() const;
  // Puts text (cut to kValueBytes) at the top: an equal text is dropped from its old place, the
  // oldest of 20 goes, and an empty key ends a shorter list.
  void recordHistory(const std::string& text) const;

 private:
  std::string path_;
};

// Length of the longest prefix of text[0, n) of at most limit bytes that does not end inside a
// double-byte character.
std::size_t wholeCharPrefix(const char* text, std::size_t n, std::size_t limit) noexcept;

}  // namespace zentrel
