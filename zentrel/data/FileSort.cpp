#include "zentrel/data/FileSort.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "rulib/Scoped.h"
#include "zentrel/data/FileContext.h"

namespace zentrel::files {

namespace {

using File = rulib::ScopedFile;

// The whole text of f as the run time's text mode reads it: CR LF becomes LF, and a Ctrl-Z ends
// the text. Read in binary blocks, which is much faster than a call per line. False on a read
// error.
bool readText(std::FILE* f, std::string& text) {
  text.clear();
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) text.reserve(static_cast<std::size_t>(size));
    std::rewind(f);
  }
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  if (std::ferror(f)) return false;
  const std::size_t end = text.find('\x1A');
  if (end != std::string::npos) text.resize(end);
  // Every CR directly before an LF goes; the runs between them move down.
  char* const data = &text[0];
  const std::size_t size = text.size();
  std::size_t in = 0, out = 0;
  while (in < size) {
    const void* cr = std::memchr(data + in, '\r', size - in);
    std::size_t stop = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : size;
    const bool drop = cr && stop + 1 < size && data[stop + 1] == '\n';
    if (!drop && cr) ++stop;  // a lone CR stays
    if (out != in) std::memmove(data + out, data + in, stop - in);
    out += stop - in;
    in = drop ? stop + 1 : stop;
  }
  text.resize(out);
  return true;
}

// Cuts a text into lines, each up to and with its LF (however long); a last line without one
// ends at the end of the text.
class Lines {
 public:
  explicit Lines(const std::string& text) noexcept : text_(text) {}
  // The next line; false when none is left. `ended` tells whether it has its LF.
  bool next(const char*& line, std::size_t& length, bool& ended) noexcept {
    if (at_ >= text_.size()) return false;
    const char* start = text_.data() + at_;
    const void* lf = std::memchr(start, '\n', text_.size() - at_);
    const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1 : text_.size();
    line = start;
    length = stop - at_;
    ended = lf != nullptr;
    at_ = stop;
    return true;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

// Appends a line (n > 0 bytes, its only LF at the end) with CR LF for the LF, as the run time's
// text mode writes it.
void appendLine(std::string& out, const char* line, std::size_t n) {
  out.append(line, n - 1);
  out += "\r\n";
}

// Opens a file the way the sort reads and writes it; a failure leaves the system's message.
std::FILE* openFile(const char* name, const char* mode) {
  _doserrno = 0;
  errno = 0;
  std::FILE* f = std::fopen(name, mode);
  if (!f) setLastErrorFromRuntime();
  return f;
}

bool writeAll(std::FILE* f, const std::string& text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

}  // namespace

LineSorter::LineSorter(bool caseSense, bool width) noexcept
    : flags_((caseSense ? 0u : NORM_IGNORECASE) | (width ? 0u : NORM_IGNOREWIDTH)) {}

namespace {

// Eight bytes at a time; only ever compared within one sort.
std::uint64_t mixBytes(std::uint64_t h, const char* p, std::size_t n) noexcept {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * k;
    h ^= h >> 32;
  }
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  h = (h ^ w ^ (static_cast<std::uint64_t>(n) << 56)) * k;
  return h ^ (h >> 29);
}

}  // namespace

std::uint64_t LineSorter::hash(const char* line, std::size_t lineLength, const char* partner,
                               std::size_t partnerLength) noexcept {
  return mixBytes(mixBytes(lineLength, line, lineLength), partner, partnerLength);
}

void LineSorter::reserve(std::size_t bytes, std::size_t records) {
  texts_.reserve(bytes + records + 2);
  keys_.reserve(bytes * 2);
  records_.reserve(records);
  std::size_t slots = 1024;
  while (slots < records * 2) slots *= 2;
  if (slots > table_.size()) {
    std::vector<Slot> bigger(slots, Slot{0, 0, 0});
    table_.swap(bigger);
    for (std::size_t i = 0; i < records_.size(); ++i) place(i);
  }
}

void LineSorter::prefetch(std::uint64_t hash) const noexcept {
  if (!table_.empty()) __builtin_prefetch(&table_[static_cast<std::size_t>(hash) & (table_.size() - 1)]);
}

bool LineSorter::repeats(std::uint64_t hash, const char* line, std::size_t lineLength, const char* partner,
                         std::size_t partnerLength) const noexcept {
  if (table_.empty()) return false;
  const std::size_t mask = table_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t length = lineLength + partnerLength;
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask; table_[slot].length != 0; slot = (slot + 1) & mask) {
    const Slot& s = table_[slot];
    if (s.tag != tag || s.length != length) continue;
    const char* text = texts_.data() + s.text;
    if (std::memcmp(text, line, lineLength) == 0 && std::memcmp(text + lineLength, partner, partnerLength) == 0)
      return true;
  }
  return false;
}

void LineSorter::place(std::size_t record) {
  const std::size_t mask = table_.size() - 1;
  const Record& r = records_[record];
  std::size_t slot = static_cast<std::size_t>(r.hash) & mask;
  while (table_[slot].length != 0) slot = (slot + 1) & mask;
  table_[slot] = Slot{r.text, r.lineLength + r.partnerLength, static_cast<std::uint32_t>(r.hash >> 32)};
}

void LineSorter::index(std::size_t record) {
  if ((records_.size() + 1) * 2 > table_.size()) {
    // Grows to keep at most half the slots taken; every record is placed again.
    std::vector<Slot> bigger(table_.empty() ? 1024 : table_.size() * 2, Slot{0, 0, 0});
    table_.swap(bigger);
    for (std::size_t i = 0; i < records_.size(); ++i)
      if (i != record) place(i);
  }
  place(record);
}

void LineSorter::add(const char* line, std::size_t lineLength, const char* partner, std::size_t partnerLength) {
  add(line, lineLength, partner, partnerLength, hash(line, lineLength, partner, partnerLength));
}

void LineSorter::add(const char* line, std::size_t lineLength, const char* partner, std::size_t partnerLength,
                     std::uint64_t hash) {
  // A line ends with its only line end, so the two texts side by side tell the pair.
  if (lineLength + partnerLength == 0 || repeats(hash, line, lineLength, partner, partnerLength)) return;
  Record r{};
  r.hash = hash;
  r.text = texts_.size();
  texts_.append(line, lineLength);
  texts_.append(partner, partnerLength);
  r.lineLength = static_cast<std::uint32_t>(lineLength);
  r.partnerLength = static_cast<std::uint32_t>(partnerLength);

  r.key = keys_.size();
  if (lineLength > 0) {
    const int lengthIn = static_cast<int>(lineLength);
    if (scratch_.size() < lineLength * 8 + 64) scratch_.resize(lineLength * 8 + 64);
    int n = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags_, line, lengthIn, scratch_.data(),
                         static_cast<int>(scratch_.size()));
    if (n == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      n = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags_, line, lengthIn, nullptr, 0);
      if (n > 0) {
        scratch_.resize(static_cast<std::size_t>(n));
        n = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags_, line, lengthIn, scratch_.data(), n);
      }
    }
    // A line without a key sorts by its bytes among the others without one.
    if (n > 0) keys_.append(scratch_.data(), static_cast<std::size_t>(n));
  }
  r.keyLength = static_cast<std::uint32_t>(keys_.size() - r.key);
  records_.push_back(r);
  index(records_.size() - 1);
}

// One record in the sort: its key, then its line and partner, read as one text. A sort key ends
// with its only zero byte and a line with its only line end, so comparing these texts compares
// the keys first, then the lines, then the partners.
struct LineSorter::Item {
  const unsigned char* key;
  std::uint32_t keyLength;
  std::uint32_t record;
};

inline int LineSorter::charAt(const Item& item, std::size_t depth) const noexcept {
  if (depth < item.keyLength) return item.key[depth];
  const Record& r = records_[item.record];
  depth -= item.keyLength;
  if (depth < std::size_t{r.lineLength} + r.partnerLength) return static_cast<unsigned char>(texts_[r.text + depth]);
  return -1;
}

int LineSorter::compareFrom(const Item& a, const Item& b, std::size_t depth) const noexcept {
  for (;; ++depth) {
    const int x = charAt(a, depth), y = charAt(b, depth);
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

// Multikey quicksort: three parts by the byte at depth; the part equal to the pivot goes on at
// the next byte. The larger parts are looped over, the smaller recursed into, so the stack
// stays shallow however long the common prefixes.
void LineSorter::sortItems(Item* items, std::size_t n, std::size_t depth) const {
  while (n > 1) {
    if (n < 16) {
      for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = i; j > 0 && compareFrom(items[j - 1], items[j], depth) > 0; --j)
          std::swap(items[j - 1], items[j]);
      return;
    }
    const int a = charAt(items[0], depth), b = charAt(items[n / 2], depth), c = charAt(items[n - 1], depth);
    const int pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    std::size_t lt = 0, i = 0, gt = n;
    while (i < gt) {
      // The keys lie all over memory: ask for the one a few items ahead.
      if (i + 8 < gt && depth < items[i + 8].keyLength) __builtin_prefetch(items[i + 8].key + depth);
      const int ch = charAt(items[i], depth);
      if (ch < pivot) {
        std::swap(items[lt++], items[i++]);
      } else if (ch > pivot) {
        std::swap(items[i], items[--gt]);
      } else {
        ++i;
      }
    }
    struct Part {
      Item* items;
      std::size_t n, depth;
    };
    Part parts[3] = {{items, lt, depth}, {items + lt, gt - lt, depth + 1}, {items + gt, n - gt, depth}};
    if (pivot < 0) parts[1].n = 0;  // texts that ended here are equal
    std::size_t largest = 0;
    for (std::size_t p = 1; p < 3; ++p)
      if (parts[p].n > parts[largest].n) largest = p;
    for (std::size_t p = 0; p < 3; ++p)
      if (p != largest) sortItems(parts[p].items, parts[p].n, parts[p].depth);
    items = parts[largest].items;
    n = parts[largest].n;
    depth = parts[largest].depth;
  }
}

std::vector<std::size_t> LineSorter::sortedUnique() const {
  std::vector<Item> items(records_.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Record& r = records_[i];
    items[i] = Item{reinterpret_cast<const unsigned char*>(keys_.data()) + r.key, r.keyLength,
                    static_cast<std::uint32_t>(i)};
  }
  if (!items.empty()) sortItems(items.data(), items.size(), 0);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) order[i] = items[i].record;
  return order;
}

bool sortFile(const char* fname, const char* fname2, bool caseSense, bool width) {
  std::string text, partnerText;
  {
    File in(openFile(fname, "rb"));
    if (!in) return false;
    _doserrno = 0;
    errno = 0;
    if (!readText(in.get(), text)) {
      setLastErrorFromRuntime();
      return false;
    }
  }
  bool withPartner = false;
  if (fname2 && *fname2) {
    // A partner file that cannot be opened or read is not used.
    if (File partnerIn{std::fopen(fname2, "rb")}) withPartner = readText(partnerIn.get(), partnerText);
  }

  LineSorter sorter(caseSense, width);
  const std::size_t records = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  sorter.reserve(text.size() + partnerText.size(), records);
  // First the records as they stand in the texts, with their hashes; then they are added, the
  // table slot of a record a few ahead asked for while the current one is looked up.
  struct Pending {
    const char* line;
    const char* partner;
    std::size_t lineLength, partnerLength;
    std::uint64_t hash;
  };
  std::vector<Pending> pending;
  pending.reserve(records);
  Lines lines(text), partners(partnerText);
  Pending p{};
  bool lineEnded, partnerEnded;
  std::string lastLine, lastPartner;
  while (lines.next(p.line, p.lineLength, lineEnded)) {
    // A line without its line end gets one, so that it cannot run into the next one.
    if (!lineEnded) {
      lastLine.assign(p.line, p.lineLength).push_back('\n');
      p.line = lastLine.data();
      p.lineLength = lastLine.size();
    }
    if (!withPartner) {
      p.partner = "";
      p.partnerLength = 0;
    } else if (!partners.next(p.partner, p.partnerLength, partnerEnded)) {
      // A partner file that ran out gives empty lines, each with its line end so that the two
      // files stay in step.
      p.partner = "\n";
      p.partnerLength = 1;
    } else if (!partnerEnded) {
      lastPartner.assign(p.partner, p.partnerLength).push_back('\n');
      p.partner = lastPartner.data();
      p.partnerLength = lastPartner.size();
    }
    p.hash = LineSorter::hash(p.line, p.lineLength, p.partner, p.partnerLength);
    pending.push_back(p);
  }
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i + kAhead < pending.size()) sorter.prefetch(pending[i + kAhead].hash);
    const Pending& q = pending[i];
    sorter.add(q.line, q.lineLength, q.partner, q.partnerLength, q.hash);
  }
  std::vector<Pending>().swap(pending);

  const std::vector<std::size_t> order = sorter.sortedUnique();
  std::string sorted, sortedPartners;
  sorted.reserve(text.size() + text.size() / 8 + 2);
  if (withPartner) sortedPartners.reserve(partnerText.size() + partnerText.size() / 4 + 2);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + 8 < order.size()) __builtin_prefetch(sorter.line(order[k + 8]));
    const std::size_t i = order[k];
    appendLine(sorted, sorter.line(i), sorter.lineLength(i));
    if (withPartner) appendLine(sortedPartners, sorter.partner(i), sorter.partnerLength(i));
  }

  // The partner file must be writable before fname is emptied: one file rewritten without the
  // other would part the records.
  if (withPartner) {
    File probe(openFile(fname2, "r+"));
    if (!probe) return false;
  }
  File out(openFile(fname, "wb"));
  if (!out) return false;
  File partnerOut;
  bool ok = true;
  if (withPartner) {
    partnerOut.reset(openFile(fname2, "wb"));
    ok = static_cast<bool>(partnerOut);
  }
  _doserrno = 0;
  errno = 0;
  if (!writeAll(out.get(), sorted) || !out.close()) {
    if (ok) setLastErrorFromRuntime();
    ok = false;
  }
  if (partnerOut && (!writeAll(partnerOut.get(), sortedPartners) || !partnerOut.close())) {
    if (ok) setLastErrorFromRuntime();
    ok = false;
  }
  return ok;
}

}  // namespace zentrel::files
