/*
 * Provides the name work behind the file prompt's Tab completion. listFileNames returns the names
 * matching a pattern, with directories marked by a trailing backslash. commonNamePrefix shortens
 * the first listed name to the part every name shares, ignoring ASCII case. completedFileName puts
 * that part after the folder part of the typed text.
 */
#include "zentrel/windows/FileOpenNames.h"

#include <windows.h>

#include <cstring>

#include "rulib/Scoped.h"
#include "rulib/text/Ascii.h"
#include "rulib/text/Mbcs.h"

namespace zentrel {

// When the basic info level or large fetch is refused with ERROR_INVALID_PARAMETER, the plain
// search is used instead. "." and ".." are skipped.
std::vector<std::string> listFileNames(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  // No short names: making them costs more than the rest of the search.
  rulib::ScopedFind find(FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  if (!find && GetLastError() == ERROR_INVALID_PARAMETER) {
    find.reset(FindFirstFileA(pattern.c_str(), &data));  // systems without the basic level
  }
  if (!find) return names;
  do {
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    names.emplace_back(data.cFileName);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.back() += '\\';
  } while (FindNextFileA(find.get(), &data));
  return names;
}

// common starts at the whole first name and only shrinks, and it is 0 once any name shares
// nothing. First "Abc.txt" against "abd.TXT" gives 2 and returns "Ab", in the first name's case.
std::string commonNamePrefix(const std::string& first, const std::vector<std::string>& names) {
  std::size_t common = first.size();
  for (const std::string& name : names) {
    std::size_t i = 0;
    while (i < common && i < name.size()) {
      const std::size_t next = rulib::mbcs::nextChar(first.data(), first.size(), i);
      // This stops where a double-byte character of the first name would run past the end of this
      // name.
      if (next > name.size()) break;
      const bool same = next == i + 1
                            ? rulib::ascii::toUpper(static_cast<unsigned char>(first[i])) ==
                                  rulib::ascii::toUpper(static_cast<unsigned char>(name[i]))
                            : std::memcmp(first.data() + i, name.data() + i, next - i) == 0;
      // A single byte against the lead of a pair never matches: folding keeps lead bytes as they are.
      if (!same || (next == i + 1 && rulib::mbcs::isLead(static_cast<unsigned char>(name[i])))) break;
      i = next;
    }
    common = i;
    if (common == 0) break;
  }
  return first.substr(0, common);
}

// The walk goes by whole characters, so a trail byte equal to '\\' is never taken for a separator.
// "sub\ab" with "abc" gives "sub\abc".
std::string completedFileName(const std::string& text, const std::string& prefix) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < text.size(); i = rulib::mbcs::nextChar(text.data(), text.size(), i)) {
    if (text[i] == '\\') cut = i + 1;
  }
  return text.substr(0, cut) + prefix;
}

}  // namespace zentrel
