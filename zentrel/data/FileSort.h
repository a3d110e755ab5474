// Sorting the lines of a text file, with an optional partner file whose lines move with them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::files {

// Orders lines as CompareStringA does for the user's locale (NORM_IGNORECASE without caseSense,
// NORM_IGNOREWIDTH without width), through sort keys computed once per line. Lines that compare
// equal are ordered by their bytes, then by their partners'. A record byte-equal in both texts to
// one already added is dropped as it comes, before its key is computed.
class LineSorter {
 public:
  LineSorter(bool caseSense, bool width) noexcept;
  DWORD flags() const noexcept { return flags_; }

  // Adds a record (texts are copied) unless it repeats one; its index is the order of the
  // records kept. Every line is expected to end with its line end, as the sort gives it.
  void add(const char* line, std::size_t lineLength, const char* partner, std::size_t partnerLength);
  // The same with the record's hash() already known.
  void add(const char* line, std::size_t lineLength, const char* partner, std::size_t partnerLength,
           std::uint64_t hash);
  static std::uint64_t hash(const char* line, std::size_t lineLength, const char* partner,
                            std::size_t partnerLength) noexcept;
  // Brings the table slot of a record about to be added into the cache.
  void prefetch(std::uint64_t hash) const noexcept;
  std::size_t size() const noexcept { return records_.size(); }
  // Room for about `records` records whose texts take about `bytes` in all.
  void reserve(std::size_t bytes, std::size_t records);

  // The record indexes in sorted order.
  std::vector<std::size_t> sortedUnique() const;

  const char* line(std::size_t i) const noexcept { return texts_.data() + records_[i].text; }
  std::size_t lineLength(std::size_t i) const noexcept { return records_[i].lineLength; }
  const char* partner(std::size_t i) const noexcept { return line(i) + records_[i].lineLength; }
  std::size_t partnerLength(std::size_t i) const noexcept { return records_[i].partnerLength; }

 private:
  struct Record {
    std::size_t text, key;  // the line and its partner one after the other; the sort key
    std::uint32_t lineLength, partnerLength, keyLength;
    std::uint64_t hash;  // of line and partner
  };
  struct Item;
  bool repeats(std::uint64_t hash, const char* line, std::size_t lineLength, const char* partner,
               std::size_t partnerLength) const noexcept;
  void index(std::size_t record);
  void place(std::size_t record);
  void sortItems(Item* items, std::size_t n, std::size_t depth) const;
  int charAt(const Item& item, std::size_t depth) const noexcept;
  int compareFrom(const Item& a, const Item& b, std::size_t depth) const noexcept;

  DWORD flags_;
  std::string texts_;  // every line and partner, one after the other
  std::string keys_;   // every sort key
  std::vector<Record> records_;
  struct Slot {
    std::size_t text;      // where the record's texts are
    std::uint32_t length;  // of line and partner together; 0 for a free slot
    std::uint32_t tag;     // the upper half of the hash
  };
  std::vector<Slot> table_;  // open addressing, at most half full
  std::vector<char> scratch_;
};

// Sorts the lines of fname (read as the run time's text mode reads, written as it writes) and
// writes them back with the repeated records left out. fname2, when it can be opened, gives each
// line its partner (the empty text once it has no more lines) and is rewritten in the same order.
// Lines stay whole however long. A last line without a line end gets one, so that it cannot run
// into the next line; so does an empty partner. Neither file is rewritten unless both can be.
// False with the system's message.
bool sortFile(const char* fname, const char* fname2, bool caseSense, bool width);

}  // namespace zentrel::files
