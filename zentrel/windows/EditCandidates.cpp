/*
 * Gives the edit prompt its candidates: a byte-ordered set read from a file or a comma list,
 * pointers into it ordered as the list box sorts, the ones that begin with a prefix, and the
 * prefix to complete to. commonCandidatePrefix relies on the set's byte order, in which every text
 * beginning with a given prefix follows the others without a gap.
 */
#include "zentrel/windows/EditCandidates.h"

#include <algorithm>
#include <cstring>

#include "rulib/text/Ansi.h"
#include "rulib/text/Mbcs.h"
#include "rulib/textfile/TextFile.h"

namespace zentrel {

namespace {

// Size of each piece handed to readLine. A longer line arrives as several pieces.
constexpr int kPieceBuffer = 4096;

// Appends the whole lines of the file; a line longer than the buffer arrives in pieces and is
// joined again.
void readLines(rulib::TextFile& file, CandidateSet& out) {
  // A piece not ending in '\n' is part of a longer line or the last line of the file. pending
  // keeps that last line when no newline ends it, and empty lines are skipped.
  std::vector<char> buffer(kPieceBuffer);
  std::string line;
  bool pending = false;
  for (;;) {
    const int n = file.readLine(buffer.data(), kPieceBuffer);
    if (n <= 0) break;
    line.append(buffer.data(), static_cast<std::size_t>(n));
    pending = true;
    if (line.back() != '\n') continue;
    line.pop_back();
    if (!line.empty()) out.insert(line);
    line.clear();
    pending = false;
  }
  if (pending && !line.empty()) out.insert(line);
}

// ",,a,b," gives {"a", "b"}: the leading commas are skipped, each field before a comma is taken,
// and an empty tail adds nothing.
void readCommaList(const char* list, CandidateSet& out) {
  const char* l = list;
  while (*l == ',') ++l;
  while (const char* comma = std::strchr(l, ',')) {
    out.emplace(l, comma);
    l = comma + 1;
  }
  if (*l) out.emplace(l);
}

}  // namespace

// A null or empty name gives an empty set. A name that does not open as a file is read as the list
// itself.
CandidateSet loadCandidates(const char* listfile) {
  CandidateSet out;
  if (!listfile || !*listfile) return out;
  rulib::TextFile file;
  if (file.open(listfile)) {
    readLines(file, out);
  } else {
    readCommaList(listfile, out);
  }
  return out;
}

void sortForList(std::vector<const std::string*>& texts) {
  // A sorted list box compares with CompareStringW, ignoring case, in the user's locale. Sort
  // keys of the same comparison order the texts with plain byte comparisons; one pass of
  // CompareStringW over neighbours confirms the order, else the texts are sorted by it.
  struct Keyed {
    std::wstring wide;
    std::string key;
    const std::string* text;
  };
  constexpr DWORD kFlags = NORM_IGNORECASE;
  std::vector<Keyed> keyed;
  keyed.reserve(texts.size());
  for (const std::string* text : texts) {
    // An empty text gets no sort key, and neither does a text whose key cannot be made. Its empty
    // key sorts before every other key.
    Keyed k{rulib::ansi::toWide(*text), std::string(), text};
    const int wideLength = static_cast<int>(k.wide.size());
    const int size = wideLength ? LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, k.wide.data(), wideLength,
                                               nullptr, 0)
                                : 0;
    if (size > 0) {
      k.key.resize(static_cast<std::size_t>(size));
      LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, k.wide.data(), wideLength,
                   reinterpret_cast<LPWSTR>(k.key.data()), size);
    }
    keyed.push_back(std::move(k));
  }
  auto compare = [](const Keyed& a, const Keyed& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, kFlags, a.wide.data(), static_cast<int>(a.wide.size()), b.wide.data(),
                          static_cast<int>(b.wide.size()));
  };
  // Ties under CompareStringW fall back to byte order, the same tie-break the key sort uses.
  auto byCompare = [&](const Keyed& a, const Keyed& b) {
    const int r = compare(a, b);
    return r != CSTR_EQUAL ? r == CSTR_LESS_THAN : *a.text < *b.text;
  };
  // The byte comparison of std::string treats chars as unsigned, which matches how sort keys
  // compare.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int r = a.key.compare(b.key);
    return r != 0 ? r < 0 : *a.text < *b.text;
  });
  // Where any pair of neighbours is out of order under CompareStringW, the whole vector is sorted
  // by it instead.
  for (std::size_t i = 1; i < keyed.size(); ++i) {
    if (byCompare(keyed[i], keyed[i - 1])) {
      std::stable_sort(keyed.begin(), keyed.end(), byCompare);
      break;
    }
  }
  for (std::size_t i = 0; i < keyed.size(); ++i) texts[i] = keyed[i].text;
}

// The pointers point into candidates and stay valid only while the set is unchanged.
std::vector<const std::string*> candidatesInListOrder(const CandidateSet& candidates) {
  std::vector<const std::string*> out;
  out.reserve(candidates.size());
  for (const std::string& c : candidates) out.push_back(&c);
  sortForList(out);
  return out;
}

// A text shorter than the prefix never matches. An empty prefix keeps every text.
std::vector<const std::string*> startingWith(const std::vector<const std::string*>& ordered, const std::string& prefix) {
  std::vector<const std::string*> out;
  for (const std::string* text : ordered) {
    if (text->compare(0, prefix.size(), prefix) == 0) out.push_back(text);
  }
  return out;
}

// lower_bound finds the first text not less than prefix, and only when it begins with prefix does
// anything match.
std::string commonCandidatePrefix(const CandidateSet& candidates, const std::string& prefix) {
  auto first = candidates.lower_bound(prefix);
  if (first == candidates.end() || first->compare(0, prefix.size(), prefix) != 0) return {};
  // In byte order the prefix common to all is the one common to the first and the last.
  auto last = first;
  // For {"abc", "abd", "b"} and "ab", first is "abc", last is "abd" and the bytes in common are 2.
  for (auto it = first; it != candidates.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) last = it;
  const std::string& a = *first;
  const std::string& b = *last;
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  // The result stops at a character boundary. Boundaries at 0, 2 and 4 with 3 common bytes give 2,
  // so a double-byte character is never split.
  std::size_t whole = 0;
  while (whole < a.size()) {
    const std::size_t next = rulib::mbcs::nextChar(a.data(), a.size(), whole);
    if (next > common) break;
    whole = next;
  }
  return a.substr(0, whole);
}

}  // namespace zentrel
