// The matcher behind the JRE2 record: a Perl-syntax boost::wregex run over code page 932 text
// through Cp932Iterator, so that matches are reported in the caller's bytes.
#pragma once

#include <boost/regex.hpp>

#include <memory>

#include "platform/jrecompat/Cp932.h"

namespace jrecompat {

constexpr int kGroups = 10;  // groups 0 (the whole match) to 9 are reported

struct Jre2State {
  std::unique_ptr<boost::wregex> regex;
  // The results of the last search, kept so that a search does not allocate them anew.
  boost::match_results<Cp932Iterator> results;
  struct Group {
    int position = -1;
    int length = 0;
  };
  Group groups[kGroups];

  void forgetMatch() {
    for (Group& g : groups) g = Group();
  }
};

// Compiles a code page 932 pattern. Returns kNoError or the error code; on failure nothing
// stays compiled.
int compile(Jre2State& state, const char* pattern);

// Searches text[0, length) for a match at or after byte offset start; see README.md for the
// rules on starts inside a character and at the end. On a match, groups holds the byte
// positions. error is kNoError unless the search was given up (too complex, out of memory).
bool search(Jre2State& state, const char* text, int length, int start, int& error);

}  // namespace jrecompat
