// Sorting the lines of a text file, with an optional partner file whose lines move with them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zentrel::files {

// Orders lines as CompareStringA does for the user's locale (NORM_IGNORECASE without caseSense,
// NORM_IGNOREWIDTH without width), through sort keys computed once per line. Lines that compare
// equal are ordered by their bytes, then by their partners', so repeated records end up side by side.
class LineSorter {
 public:
  LineSorter(bool caseSense, bool width) noexcept;
  DWORD flags() const noexcept { return flags_; }

  // Adds a record (texts are copied); its index is the order of the calls.
  void add(const char* line, std::size_t lineLength, const char* partner, std::size_t partnerLength);
  std::size_t size() const noexcept { return records_.size(); }

  // The record indexes in sorted order, records byte-equal in both texts to the one before
  // them left out.
  std::vector<std::size_t> sortedUnique() const;

  const char* line(std::size_t i) const noexcept { return texts_.data() + records_[i].line; }
  std::size_t lineLength(std::size_t i) const noexcept { return records_[i].lineLength; }
  const char* partner(std::size_t i) const noexcept { return texts_.data() + records_[i].partner; }
  std::size_t partnerLength(std::size_t i) const noexcept { return records_[i].partnerLength; }

 private:
  struct Record {
    std::size_t line, lineLength, partner, partnerLength, key, keyLength;
  };
  bool less(std::size_t a, std::size_t b) const noexcept;

  DWORD flags_;
  std::string texts_;  // every line and partner, one after the other
  std::string keys_;   // every sort key
  std::vector<Record> records_;
  std::vector<char> scratch_;
};

// Sorts the lines of fname (read with fgets in text mode, 4096 bytes at a time) and writes them
// back with the repeated records left out. fname2, when it can be opened, gives each line its
// partner (the empty text once it has no more lines) and is rewritten in the same order.
// A line without a line end (the last one, or a piece of a longer line) gets one, so that it
// cannot run into the next line; so does an empty partner. False with the system's message.
bool sortFile(const char* fname, const char* fname2, bool caseSense, bool width);

}  // namespace zentrel::files
