#include "zentrel/texproject/BibEntry.h"

#include <cstring>

#include "rulib/text/Mbcs.h"

namespace zentrel {

namespace {

// One left-to-right pass that drops every occurrence of the two bytes '\\' + second.
void removePair(std::string& text, char second) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n);
  bool changed = false;
  for (std::size_t i = 0; i < n;) {
    if (p[i] == '\\' && i + 1 < n && p[i + 1] == second) {
      i += 2;
      changed = true;
      continue;
    }
    const std::size_t next = rulib::mbcs::nextChar(p, n, i);
    out.append(p + i, next - i);
    i = next;
  }
  if (changed) text.swap(out);
}

}  // namespace

std::string stripSearchMarkup(const std::string& text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n);
  bool backslash = false;
  // Single bytes first: removing one of them never forms another.
  for (std::size_t i = 0; i < n;) {
    const char c = p[i];
    if (c == '{' || c == '}' || c == '$') {
      ++i;
      continue;
    }
    const std::size_t next = rulib::mbcs::nextChar(p, n, i);
    if (c == '\\' && next == i + 1) backslash = true;
    out.append(p + i, next - i);
    i = next;
  }
  if (backslash) {
    // In order: a removal may bring a backslash next to a later command's letter.
    for (const char second : {'`', '\'', '^', '"', '~', '=', '.', 'v', 'c'}) removePair(out, second);
  }
  return out;
}

void BibEntry::computeSearchText() {
  std::string all;
  all.reserve(author.size() + title.size() + note.size() + 2);
  all += author;
  all += ' ';
  all += title;
  all += ' ';
  all += note;
  searchText = stripSearchMarkup(all);
}

void BibEntry::clear() {
  author.clear();
  title.clear();
  note.clear();
  label.clear();
  type.clear();
  searchText.clear();
}

}  // namespace zentrel
