// The .bib reader over any file: entries, their fields and their search texts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Check.h"
#include "MemFile.h"
#include "zentrel/texproject/BibDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemFile file;
  if (!file.put(data, size)) return 0;
  std::vector<zentrel::BibEntry> entries;
  const int n = zentrel::BibDatabase::readFile(file.path, entries);
  FUZZ_CHECK(n >= 0 && static_cast<std::size_t>(n) == entries.size());
  // Every entry starts with '@': there are never more entries than at signs.
  std::size_t ats = 0;
  for (std::size_t i = 0; i < size; ++i) ats += data[i] == '@';
  FUZZ_CHECK(entries.size() <= ats);
  for (zentrel::BibEntry& e : entries) {
    e.computeSearchText();
    (void)zentrel::stripSearchMarkup(e.title);
  }
  // Appending to a list keeps what it held.
  const std::size_t before = entries.size();
  const int again = zentrel::BibDatabase::readFile(file.path, entries);
  FUZZ_CHECK(again == n && entries.size() == before + static_cast<std::size_t>(n));
  return 0;
}
