// Error codes of the component and their Japanese messages (code page 932).
#pragma once

#include <boost/regex/v5/error_type.hpp>

namespace jrecompat {

enum ErrorCode : int {
  kNoError = 0,
  kBadRecord = 1,      // null record, wrong size, not opened, nothing compiled
  kEmptyPattern = 2,
  kOutOfMemory = 3,
  kInternalError = 4,
  kBoostErrorBase = 100,  // + boost::regex_constants::error_type
};

inline int boostErrorCode(boost::regex_constants::error_type kind) { return kBoostErrorBase + static_cast<int>(kind); }

// The message for a code, or nullptr when the code is unknown.
const char* messageOf(int code);

}  // namespace jrecompat
