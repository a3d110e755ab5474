// GSUB, MATCHSTR, MATCHPOS, GETLASTMATCHSTR/POS/LEN, SETHMJREDLL, GETHMJREVERSION.
#include <cstring>

#include "zentrel/frame/Frame.h"
#include "zentrel/regex/MatchState.h"
#include "zentrel/regex/RegEx.h"

using namespace zentrel;

namespace {

// Set as the last error by firstMatch when the pattern does not compile; GSUB sets no error and
// only returns the empty text.
const char kBadPattern[] = "正規表現が正しくありません．";

// The shared object with word and CaseSense from the arguments, compiled and searched from 0.
// False (with the last error set) when the pattern does not compile.
bool firstMatch(const char* str, const char* reg, int casesense, int word, bool traced) {
  // This state lasts across calls: MATCHSTR and MATCHPOS leave their object and found flag here
  // for the GETLASTMATCH queries. Resetting found first keeps an earlier match from showing after
  // a failed compile.
  MatchState& s = matchState();
  s.found = false;
  if (!s.regex) {
    if (traced) trace("regex new");
    // Created once and then reused, so any option not set below keeps whatever value it had
    // before.
    s.regex = std::make_unique<HmJre::RegEx>();
  }
  if (traced) trace("regex setopt");
  s.regex->setOption("word", word != 0);
  s.regex->setOption("CaseSense", casesense != 0);
  if (traced) trace("regex compile");
  if (!s.regex->compile(reg)) {
    lastError().set(kBadPattern);
    return false;
  }
  if (traced) trace("regex match");
  // The search covers the text up to its terminator from byte 0; the group queries later read the
  // copy that search keeps.
  s.found = s.regex->search(str, std::strlen(str), 0);
  return true;
}

}  // namespace

ZENTREL_EXPORT const char* GSUB(const char* str, const char* reg, const char* getstr, int casesense, int word) {
  trace("zentrel.dll:GSUB: str = `%s', reg = `%s', getstr = `%s', casesense = %d, word = %d", str, reg, getstr,
        casesense, word);
  // A local object, so GSUB leaves the shared match state alone; zero_match is turned off here
  // only, while the shared object keeps its default.
  return runExport<NoContext>(static_cast<const char*>(kEmptyText), {str, reg, getstr}, [&]() -> const char* {
    HmJre::RegEx regex;
    regex.setOption("zero_match", false);
    regex.setOption("word", word != 0);
    regex.setOption("CaseSense", casesense != 0);
    if (!regex.compile(reg)) return kEmptyText;
    return sharedResult().set(regex.replaceAll(str, getstr));
  });
}

ZENTREL_EXPORT const char* MATCHSTR(const char* str, const char* reg, const char* getstr, int casesense, int word) {
  trace("zentrel.dll:MATCHSTR: str = `%s', reg = `%s', getstr = `%s', casesense = %d, word = %d", str, reg,
        getstr, casesense, word);
  return runExport<NoContext>(static_cast<const char*>(kEmptyText), {str, reg, getstr}, [&]() -> const char* {
    // The empty text comes back both for a bad pattern and for no match; only the bad pattern sets
    // the last error.
    if (!firstMatch(str, reg, casesense, word, true) || !matchState().found) return kEmptyText;
    trace("regex getmatchstr");
    // Fills "\1".."\9" in getstr from the groups of the match just found.
    return regexResult().set(matchState().regex->render(getstr));
  });
}

ZENTREL_EXPORT int MATCHPOS(const char* str, const char* reg, int casesense, int word) {
  trace("zentrel.dll:MATCHPOS: str = `%s', reg = `%s', casesense = %d, word = %d", str, reg, casesense, word);
  return runExport<NoContext>(-1, {str, reg}, [&] {
    if (!firstMatch(str, reg, casesense, word, false) || !matchState().found) return -1;
    // Byte offset of group 0, the whole match.
    return matchState().regex->matchPos(0);
  });
}

ZENTREL_EXPORT const char* GETLASTMATCHSTR(int i) {
  trace("zentrel.dll:GETLASTMATCHSTR: i = %d", i);
  return runExport<NoContext>(static_cast<const char*>(kEmptyText), {}, [&]() -> const char* {
    const MatchState& s = matchState();
    // Reads the match left by the last MATCHSTR or MATCHPOS; before any such call, or after a
    // miss, the result is empty.
    if (!s.regex || !s.found) return kEmptyText;
    return regexResult().set(s.regex->matchText(i));
  });
}

ZENTREL_EXPORT int GETLASTMATCHPOS(int i) {
  trace("zentrel.dll:GETLASTMATCHPOS: i = %d", i);
  return runExport<NoContext>(-1, {}, [&] {
    const MatchState& s = matchState();
    // -1 stands both for no match and for a group that took no part in it.
    return (s.regex && s.found) ? s.regex->matchPos(i) : -1;
  });
}

ZENTREL_EXPORT int GETLASTMATCHLEN(int i) {
  trace("zentrel.dll:GETLASTMATCHLEN: i = %d", i);
  return runExport<NoContext>(-1, {}, [&] {
    const MatchState& s = matchState();
    // With no match -1 is returned, whereas a group that took no part gives length 0.
    return (s.regex && s.found) ? s.regex->matchLen(i) : -1;
  });
}

ZENTREL_EXPORT int SETHMJREDLL(const char* path) {
  trace("zentrel:SETHMJREDLL: path = `%s'", path);
  return runExport<NoContext>(0, {path}, [&] {
    // The path is replaced before the version check, so it stays set even when 0 is returned.
    HmJre::componentPath() = path;
    return HmJre::componentVersion() >= 369 ? 1 : 0;
  });
}

ZENTREL_EXPORT int GETHMJREVERSION() {
  trace("zentrel:GETHMJREVERSION:");
  return runExport<NoContext>(0, {}, [] { return HmJre::componentVersion(); });
}
