// The process-wide expression object of MATCHSTR and MATCHPOS and the result of its last search.
#pragma once

#include <memory>

#include "zentrel/regex/RegEx.h"

namespace zentrel {

struct MatchState {
  std::unique_ptr<HmJre::RegEx> regex;  // created by the first MATCHSTR or MATCHPOS
  bool found = false;
};

MatchState& matchState() noexcept;

// Closes the object's records and frees the component (at unload).
void releaseMatchState() noexcept;

}  // namespace zentrel
