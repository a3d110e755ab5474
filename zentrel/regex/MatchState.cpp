#include "zentrel/regex/MatchState.h"

namespace zentrel {

// Never destroyed by the run-time: at process exit the component may be gone already; a
// dynamic unload releases it explicitly.
MatchState& matchState() noexcept {
  static MatchState* state = new MatchState;
  return *state;
}

void releaseMatchState() noexcept {
  MatchState& s = matchState();
  s.regex.reset();
  s.found = false;
}

}  // namespace zentrel
