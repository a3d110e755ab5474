/*
 * Compiles code page 932 patterns into a wide Perl-syntax boost::wregex and searches the caller's
 * bytes through Cp932Iterator, turning each Boost failure into one of this component's error
 * codes. compile must succeed before search can match. Both functions clear the previous groups
 * first, so positions from an earlier match never survive a failed call.
 */
#include "platform/jrecompat/Regex.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/jrecompat/Cp932.h"
#include "platform/jrecompat/Messages.h"

namespace jrecompat {

// The old regex is dropped first, so an empty pattern or a compile error leaves nothing compiled.
// A syntax error becomes kBoostErrorBase plus the Boost kind.
int compile(Jre2State& state, const char* pattern) {
  state.regex.reset();
  state.forgetMatch();
  if (pattern == nullptr || *pattern == '\0') return kEmptyPattern;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  try {
    const std::wstring wide = decode(p, p + std::strlen(pattern));
    state.regex = std::make_unique<boost::wregex>(wide, boost::regex_constants::perl);
    return kNoError;
  } catch (const boost::regex_error& e) {
    return boostErrorCode(e.code());
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

bool search(Jre2State& state, const char* text, int length, int start, int& error) {
  error = kNoError;
  state.forgetMatch();
  if (!state.regex) {
    error = kBadRecord;
    return false;
  }
  // Bad arguments give a plain no-match with error still kNoError. start == length is allowed, so
  // an empty match at the very end can still be found.
  if (text == nullptr || length < 0 || start < 0 || start > length) return false;
  cp932();
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = begin + length;
  const unsigned char* from = begin + start;
  // A start on the second byte of a character moves to the next character.
  if (from > begin && from < end && isTrailAt(begin, from)) ++from;

  // base is the true beginning of the text; together with match_prev_avail it lets ^, \b and
  // look-behind see the bytes before from.
  const Cp932Iterator base(begin, begin, end);
  const Cp932Iterator first(from, begin, end);
  const Cp932Iterator last(end, begin, end);
  boost::match_flag_type flags = boost::match_default;
  // What lies before the start counts for ^, \b and look-behind.
  if (from > begin) flags |= boost::match_prev_avail;
  boost::match_results<Cp932Iterator>& m = state.results;
  bool found = false;
  try {
    found = boost::regex_search(first, last, m, *state.regex, flags, base);
  } catch (const boost::regex_error& e) {
    error = boostErrorCode(e.code());
    return false;
  } catch (const std::bad_alloc&) {
    error = kOutOfMemory;
    return false;
  } catch (const std::runtime_error&) {
    error = boostErrorCode(boost::regex_constants::error_complexity);
    return false;
  }
  if (!found) return false;
  // At most kGroups groups are copied, and unmatched groups keep position -1 from forgetMatch.
  // Positions are byte offsets: a match of two double-byte characters starting at byte 3 gives
  // position 3 and length 4.
  const std::size_t groups = m.size() < static_cast<std::size_t>(kGroups) ? m.size() : kGroups;
  for (std::size_t i = 0; i < groups; ++i) {
    if (!m[i].matched) continue;
    state.groups[i].position = static_cast<int>(m[i].first.bytes() - begin);
    state.groups[i].length = static_cast<int>(m[i].second.bytes() - m[i].first.bytes());
  }
  return true;
}

}  // namespace jrecompat
