#include "zentrel/data/Path.h"

#include <windows.h>

#include <vector>

#include "rulib/text/Mbcs.h"
#include "zentrel/data/Split.h"
#include "zentrel/frame/Trace.h"

namespace zentrel::path {

std::string normalize(const std::string& path) {
  const std::vector<std::string> pieces = splitPlain(path, "\\");
  for (std::size_t i = 0; i < pieces.size(); ++i) trace("sa[%d] = %s", static_cast<int>(i), pieces[i].c_str());
  std::vector<const std::string*> kept;
  kept.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(&piece);
  }
  std::string result;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) result += '\\';
    result += *kept[i];
  }
  return result;
}

std::string lower(const std::string& text) {
  std::string result = text;
  if (!result.empty()) CharLowerBuffA(&result[0], static_cast<DWORD>(result.size()));
  return result;
}

bool sameFile(const std::string& a, const std::string& b, std::string* normalizedSecond) {
  if (a.empty() || b.empty()) return false;
  const std::string first = normalize(a);
  const std::string second = normalize(b);
  if (normalizedSecond) *normalizedSecond = second;
  return lower(first) == lower(second);
}

std::string comparisonKey(const std::string& path) {
  std::string result, piece;
  std::vector<std::size_t> starts;  // where each kept piece starts in result
  const char* p = path.c_str();
  const std::size_t n = path.size();
  auto finish = [&] {
    if (piece.empty() || piece == ".") {
    } else if (piece == "..") {
      if (!starts.empty()) {
        result.resize(starts.back() == 0 ? 0 : starts.back() - 1);
        starts.pop_back();
      }
    } else {
      if (!starts.empty()) result += '\\';
      starts.push_back(result.size());
      result += piece;
    }
    piece.clear();
  };
  for (std::size_t i = 0; i < n;) {
    const std::size_t next = rulib::mbcs::nextChar(p, n, i);
    if (next - i == 1 && p[i] == '\\') {
      finish();
    } else {
      piece.append(p + i, next - i);
    }
    i = next;
  }
  finish();
  return lower(result);
}

bool endsWithSeparator(const std::string& path) noexcept {
  return rulib::mbcs::endsWithByte(path.c_str(), path.size(), '\\');
}

std::string withSeparator(const std::string& dir) { return endsWithSeparator(dir) ? dir : dir + '\\'; }

}  // namespace zentrel::path
