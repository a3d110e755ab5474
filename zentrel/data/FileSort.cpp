#include "zentrel/data/FileSort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "zentrel/data/FileContext.h"

namespace zentrel::files {

namespace {

constexpr int kLineBuffer = 4096;

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int compareBytes(const char* a, std::size_t na, const char* b, std::size_t nb) noexcept {
  const int c = std::memcmp(a, b, std::min(na, nb));
  if (c != 0) return c;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

// The next line of f, with a line end added when it has none; false at the end of the file.
bool readLine(std::FILE* f, char (&buffer)[kLineBuffer + 1], std::size_t& length) {
  if (!std::fgets(buffer, kLineBuffer, f)) return false;
  length = std::strlen(buffer);
  if (length == 0 || buffer[length - 1] != '\n') buffer[length++] = '\n';
  buffer[length] = '\0';
  return true;
}

bool writeAll(std::FILE* f, const std::string& text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

}  // namespace

LineSorter::LineSorter(bool caseSense, bool width) noexcept
    : flags_((caseSense ? 0u : NORM_IGNORECASE) | (width ? 0u : NORM_IGNOREWIDTH)) {}

void LineSorter::add(const char* line, std::size_t lineLength, const char* partner, std::size_t partnerLength) {
  Record r{};
  r.line = texts_.size();
  r.lineLength = lineLength;
  texts_.append(line, lineLength);
  r.partner = texts_.size();
  r.partnerLength = partnerLength;
  texts_.append(partner, partnerLength);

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
  r.keyLength = keys_.size() - r.key;
  records_.push_back(r);
}

bool LineSorter::less(std::size_t a, std::size_t b) const noexcept {
  const Record& x = records_[a];
  const Record& y = records_[b];
  int c = compareBytes(keys_.data() + x.key, x.keyLength, keys_.data() + y.key, y.keyLength);
  if (c == 0) c = compareBytes(texts_.data() + x.line, x.lineLength, texts_.data() + y.line, y.lineLength);
  if (c == 0)
    c = compareBytes(texts_.data() + x.partner, x.partnerLength, texts_.data() + y.partner, y.partnerLength);
  return c < 0;
}

std::vector<std::size_t> LineSorter::sortedUnique() const {
  std::vector<std::size_t> order(records_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return less(a, b); });
  auto same = [this](std::size_t a, std::size_t b) {
    return compareBytes(line(a), lineLength(a), line(b), lineLength(b)) == 0 &&
           compareBytes(partner(a), partnerLength(a), partner(b), partnerLength(b)) == 0;
  };
  order.erase(std::unique(order.begin(), order.end(), same), order.end());
  return order;
}

bool sortFile(const char* fname, const char* fname2, bool caseSense, bool width) {
  File in(std::fopen(fname, "r"));
  if (!in) {
    setLastErrorFromRuntime();
    return false;
  }
  File partnerIn;
  if (fname2 && *fname2) partnerIn.reset(std::fopen(fname2, "r"));
  const bool withPartner = partnerIn != nullptr;

  LineSorter sorter(caseSense, width);
  char line[kLineBuffer + 1];
  char partner[kLineBuffer + 1];
  std::size_t lineLength = 0;
  bool partnerEnded = !withPartner;
  while (readLine(in.get(), line, lineLength)) {
    std::size_t partnerLength = 0;
    if (!partnerEnded && !readLine(partnerIn.get(), partner, partnerLength)) partnerEnded = true;
    if (partnerEnded) {
      partner[0] = '\n';
      partnerLength = withPartner ? 1 : 0;
    }
    sorter.add(line, lineLength, partner, partnerLength);
  }
  const bool readFailed = std::ferror(in.get()) != 0;
  in.reset();
  partnerIn.reset();
  if (readFailed) {
    setLastErrorFromRuntime();
    return false;
  }

  const std::vector<std::size_t> order = sorter.sortedUnique();
  std::string lines, partners;
  for (std::size_t i : order) {
    lines.append(sorter.line(i), sorter.lineLength(i));
    if (withPartner) partners.append(sorter.partner(i), sorter.partnerLength(i));
  }

  bool ok = true;
  File out(std::fopen(fname, "w"));
  if (!out) {
    setLastErrorFromRuntime();
    return false;
  }
  File partnerOut;
  if (withPartner) {
    partnerOut.reset(std::fopen(fname2, "w"));
    if (!partnerOut) {
      setLastErrorFromRuntime();
      ok = false;
    }
  }
  if (!writeAll(out.get(), lines) || std::fclose(out.release()) != 0) {
    if (ok) setLastErrorFromRuntime();
    ok = false;
  }
  if (partnerOut && (!writeAll(partnerOut.get(), partners) || std::fclose(partnerOut.release()) != 0)) {
    if (ok) setLastErrorFromRuntime();
    ok = false;
  }
  return ok;
}

}  // namespace zentrel::files
