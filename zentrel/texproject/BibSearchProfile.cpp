/*
 * Reads and writes the search dialogs' INI file through the Win32 private profile functions,
 * holding every value to at most kValueBytes without cutting a double-byte character. text() and
 * write() do the file access; history() and recordHistory() keep the newest-first list History_0
 * to History_19 in [Search] on top of them. With an empty path, reads give 0 or empty and writes
 * give false.
 */
#include "zentrel/texproject/BibSearchProfile.h"

#include <windows.h>

#include <cstdio>

#include "rulib/text/Mbcs.h"

namespace zentrel {

namespace {

constexpr char kSearch[] = "Search";

std::string historyKey(int i) { return "History_" + std::to_string(i); }

}  // namespace

// Steps whole characters with nextChar and keeps the end of the last one that fits; e.g. n 5,
// limit 4, characters at 0, 1-2 and 3-4 give ends 1, 3, 5, so the result is 3.
std::size_t wholeCharPrefix(const char* text, std::size_t n, std::size_t limit) noexcept {
  if (n <= limit) return n;
  std::size_t end = 0;
  for (std::size_t i = 0; i < n;) {
    const std::size_t next = rulib::mbcs::nextChar(text, n, i);
    if (next > limit) break;
    end = i = next;
  }
  return end;
}

int BibSearchProfile::integer(const char* section, const char* key) const {
  if (path_.empty()) return 0;
  return static_cast<int>(GetPrivateProfileIntA(section, key, 0, path_.c_str()));
}

std::string BibSearchProfile::text(const char* section, const char* key) const {
  if (path_.empty()) return {};
  // Grow the buffer until the value fits: the function cuts at the buffer's end, wherever that
  // falls in a character.
  std::string buffer(1024, '\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD got = GetPrivateProfileStringA(section, key, "", &buffer[0], size, path_.c_str());
    // A cut value comes back as size - 1, so only got + 1 < size proves it fit; e.g. a 1500-byte
    // value gives 1023 in 1024 bytes, then fits in 2048. Doubling stops once the buffer passes
    // kValueBytes (at 32768).
    if (got + 1 < size || buffer.size() > kValueBytes) {
      buffer.resize(got < size ? got : 0);
      break;
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
  // A value read at the final buffer size may still exceed kValueBytes; it is cut here after its
  // last whole character.
  buffer.resize(wholeCharPrefix(buffer.data(), buffer.size(), kValueBytes));
  return buffer;
}

bool BibSearchProfile::write(const char* section, const char* key, const std::string& value) const {
  if (path_.empty()) return false;
  // Cut the same way as text() cuts on reading, so a value written here reads back unchanged.
  const std::string cut = value.substr(0, wholeCharPrefix(value.data(), value.size(), kValueBytes));
  return WritePrivateProfileStringA(section, key, cut.c_str(), path_.c_str()) != FALSE;
}

bool BibSearchProfile::write(const char* section, const char* key, int value) const {
  // Written as decimal text, which GetPrivateProfileIntA in integer() reads back.
  return write(section, key, std::to_string(value));
}

std::vector<std::string> BibSearchProfile::history() const {
  std::vector<std::string> texts;
  for (int i = 0; i < kHistoryCount; ++i) {
    std::string value = text(kSearch, historyKey(i).c_str());
    // The first empty value ends the list, even if later keys still hold texts.
    if (value.empty()) break;
    texts.push_back(std::move(value));
  }
  return texts;
}

void BibSearchProfile::recordHistory(const std::string& whole) const {
  // Reads the old list until the same text or an empty key. E.g. a, b, c, d with c recorded:
  // before is a, b; History_0..2 become c, a, b and History_3 keeps d.
  const std::string text = whole.substr(0, wholeCharPrefix(whole.data(), whole.size(), kValueBytes));
  std::vector<std::string> before;
  bool endedEmpty = false;
  for (int i = 0; i < kHistoryCount; ++i) {
    std::string value = this->text(kSearch, historyKey(i).c_str());
    if (value == text) break;
    if (value.empty()) {
      endedEmpty = true;
      break;
    }
    before.push_back(std::move(value));
  }
  // Twenty older texts and no match: the oldest is dropped so the new text plus 19 fill History_0
  // to History_19.
  if (static_cast<int>(before.size()) == kHistoryCount) before.pop_back();
  write(kSearch, historyKey(0).c_str(), text);
  for (std::size_t i = 0; i < before.size(); ++i) write(kSearch, historyKey(static_cast<int>(i) + 1).c_str(), before[i]);
  const int next = static_cast<int>(before.size()) + 1;
  // Only a list that ended on an empty key gets the key after the shifted list emptied, so
  // leftover values further on stay hidden from history().
  if (endedEmpty && next < kHistoryCount) write(kSearch, historyKey(next).c_str(), std::string());
}

}  // namespace zentrel
