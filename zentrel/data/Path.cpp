/*
 * Normalises backslash paths piece by piece and compares them without regard to case. normalize
 * splits with the traced splitPlain and hands the pieces to joinKept; comparisonKey does the same
 * through an untraced split. lower folds case with CharLowerBuffA, and sameFile and comparisonKey
 * apply it to the joined result. No state is kept between calls.
 */
#include "zentrel/data/Path.h"

#include <windows.h>

#include <vector>

#include "rulib/text/Mbcs.h"
#include "zentrel/data/Split.h"
#include "zentrel/frame/Trace.h"

namespace zentrel::path {

namespace {

// The pieces joined with "\", without empty and "." pieces; ".." takes away the piece before it.
std::string joinKept(const std::vector<std::string>& pieces) {
  // Pointers into pieces avoid copying each kept piece; they stay valid because pieces is const
  // and outlives both loops.
  std::vector<const std::string*> kept;
  kept.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A ".." with nothing kept before it is simply dropped, so the result never climbs above its
      // first kept piece.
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

}  // namespace

std::string normalize(const std::string& path) {
  const std::vector<std::string> pieces = splitPlain(path, "\\");
  for (std::size_t i = 0; i < pieces.size(); ++i) trace("sa[%d] = %s", static_cast<int>(i), pieces[i].c_str());
  return joinKept(pieces);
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

// traced is false and normalize is bypassed, so neither the split's lines nor the "sa[i]" lines
// are written.
std::string comparisonKey(const std::string& path) { return lower(joinKept(splitPlain(path, "\\", false))); }

bool endsWithSeparator(const std::string& path) noexcept {
  // Scans by whole characters, so a trail byte equal to "\" does not count.
  return rulib::mbcs::endsWithByte(path.c_str(), path.size(), '\\');
}

std::string withSeparator(const std::string& dir) { return endsWithSeparator(dir) ? dir : dir + '\\'; }

}  // namespace zentrel::path
