// The exports: stdcall, names undecorated through jrecompat.def. No exception leaves them.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/jrecompat/Cp932.h"
#include "platform/jrecompat/Fuzzy.h"
#include "platform/jrecompat/Messages.h"
#include "platform/jrecompat/OptionDialog.h"
#include "platform/jrecompat/Records.h"
#include "platform/jrecompat/Regex.h"
#include "platform/jrecompat/Settings.h"

// Exports get C linkage here; each one takes the stdcall convention from WINAPI.
#define JRE_EXPORT extern "C"

namespace jrecompat {
namespace {

// Version 1.90: major v / 256, minor ((v / 16) % 16) * 10 + v % 16.
constexpr DWORD kVersion = 0x0190;

// Per-record fuzzy state. The converted pattern and target live here, so the pointers written into
// the record stay valid until the next conversion of that kind or Fuzzy_Close.
struct FuzzyState {
  Settings settings;  // as they were at Fuzzy_Open: pattern and target use the same
  std::unique_ptr<Normaliser> normaliser;
  std::string pattern;
  ConvertedText target;
  bool haveTarget = false;

  // Rebuilds the normaliser only when the record's flags, masked with flag::kAll, differ from
  // those it was built with. A rebuild replaces the old normaliser, so a reference from an earlier
  // call is invalid after a call with other flags.
  const Normaliser& normaliserFor(std::uint32_t flags) {
    if (!normaliser || normaliser->flags() != (flags & flag::kAll))
      normaliser = std::make_unique<Normaliser>(flags, settings);
    return *normaliser;
  }
};

// Every state created by an Open is registered here. A record's pointer is used only if the
// registry contains it, so a stale or foreign pointer left in a record is never dereferenced.
LiveStates g_jre2States;
LiveStates g_fuzzyStates;

// Null when the record is too small, holds no state, or holds a pointer that is not registered.
Jre2State* jre2Of(void* record) {
  if (!recordFits(record, jre2::kSize)) return nullptr;
  auto* state = readField<Jre2State*>(record, jre2::kState);
  return state && g_jre2States.contains(state) ? state : nullptr;
}

FuzzyState* fuzzyOf(void* record) {
  if (!recordFits(record, fuzzy::kSize)) return nullptr;
  auto* state = readField<FuzzyState*>(record, fuzzy::kState);
  return state && g_fuzzyStates.contains(state) ? state : nullptr;
}

// Writes nothing when the record is smaller than jre2::kSize; it is noexcept so the catch handlers
// can call it.
void setError(void* record, int code) noexcept {
  if (recordFits(record, jre2::kSize)) writeField<std::int32_t>(record, jre2::kError, code);
}

}  // namespace
}  // namespace jrecompat

using namespace jrecompat;

JRE_EXPORT DWORD WINAPI JreGetVersion(void) { return kVersion; }

// Reopening an open record keeps its state but drops the compiled regex and the last match.
// cp932() runs first so that the table is ready for later searches.
JRE_EXPORT BOOL WINAPI Jre2Open(void* record) {
  try {
    if (!recordFits(record, jre2::kSize)) return FALSE;
    cp932();
    if (Jre2State* state = jre2Of(record)) {
      state->regex.reset();
      state->forgetMatch();
    } else {
      auto fresh = std::make_unique<Jre2State>();
      // The state is registered while the unique_ptr still owns it, so if add throws, the state is
      // freed.
      g_jre2States.add(fresh.get());
      writeField(record, jre2::kState, fresh.release());
    }
    setError(record, kNoError);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

JRE_EXPORT BOOL WINAPI Jre2Close(void* record) {
  try {
    if (!recordFits(record, jre2::kSize)) return FALSE;
    auto* state = readField<Jre2State*>(record, jre2::kState);
    // Only a registered state is deleted, so closing twice or closing a record that was never
    // opened frees nothing; the field is cleared either way.
    if (state && g_jre2States.remove(state)) delete state;
    writeField<Jre2State*>(record, jre2::kState, nullptr);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

JRE_EXPORT BOOL WINAPI Jre2Compile(void* record, const char* pattern) {
  try {
    Jre2State* state = jre2Of(record);
    if (!state) {
      setError(record, kBadRecord);
      return FALSE;
    }
    // The result code goes into the record whether or not compilation succeeded.
    const int code = compile(*state, pattern);
    setError(record, code);
    return code == kNoError;
  } catch (...) {
    setError(record, kInternalError);
    return FALSE;
  }
}

JRE_EXPORT BOOL WINAPI Jre2GetMatchInfo_HmJre(void* record, const char* text, int length) {
  try {
    Jre2State* state = jre2Of(record);
    if (!state) {
      setError(record, kBadRecord);
      return FALSE;
    }
    int error = kNoError;
    // The start offset is read from the record. Group 0 is the whole match, and it is written back
    // only when a match is found.
    const bool found = search(*state, text, length, readField<std::int32_t>(record, jre2::kStart), error);
    setError(record, error);
    if (!found) return FALSE;
    writeField<std::int32_t>(record, jre2::kPosition, state->groups[0].position);
    writeField<std::int32_t>(record, jre2::kLength, state->groups[0].length);
    return TRUE;
  } catch (...) {
    setError(record, kInternalError);
    return FALSE;
  }
}

// Tags '0' to '9' select groups 0 to 9. *length is cleared first, so every failure leaves it at 0;
// a group with a negative position gives -1.
JRE_EXPORT int WINAPI JreGetTagPosition(void* record, char tag, int* length) {
  try {
    if (length) *length = 0;
    Jre2State* state = jre2Of(record);
    if (!state || tag < '0' || tag > '9') return -1;
    const Jre2State::Group& group = state->groups[tag - '0'];
    if (group.position < 0) return -1;
    if (length) *length = group.length;
    return group.position;
  } catch (...) {
    return -1;
  }
}

// Returns 0 on success, 1 for an unknown code, 2 when there is no usable buffer and 3 on an
// exception; the buffer is emptied first whenever it can be.
JRE_EXPORT int WINAPI GetJreMessage(int code, int /*language*/, char* buffer, int size) {
  try {
    if (buffer && size > 0) buffer[0] = '\0';
    const char* message = messageOf(code);
    if (!message) return 1;
    if (!buffer || size <= 0) return 2;
    // unitLength below reads g_cp932, which this call sets.
    cp932();
    const auto* p = reinterpret_cast<const unsigned char*>(message);
    const unsigned char* end = p + std::strlen(message);
    int written = 0;
    while (p < end) {
      const int n = static_cast<int>(unitLength(p, end));
      // Example with size 4 and a message of 'A' followed by two double-byte characters: 'A' makes
      // 1, the first pair makes 3, and the second would make 5, which is more than 3. So 3 bytes
      // are copied and the terminator goes at index 3.
      if (written + n > size - 1) break;  // never half a character
      std::memcpy(buffer + written, p, static_cast<std::size_t>(n));
      written += n;
      p += n;
    }
    buffer[written] = '\0';
    return 0;
  } catch (...) {
    return 3;
  }
}

// The new state is built and registered before the old one is removed, so an exception leaves the
// old state in place. Settings are copied now; later conversions read the flags from the record,
// which starts with the copied flags.
JRE_EXPORT BOOL WINAPI Fuzzy_Open(void* record, int /*reserved*/) {
  try {
    if (!recordFits(record, fuzzy::kSize)) return FALSE;
    cp932();
    auto fresh = std::make_unique<FuzzyState>();
    fresh->settings = currentSettings();
    g_fuzzyStates.add(fresh.get());
    // An open record is opened afresh.
    if (FuzzyState* old = fuzzyOf(record)) {
      g_fuzzyStates.remove(old);
      delete old;
    }
    FuzzyState* state = fresh.release();
    writeField(record, fuzzy::kState, state);
    writeField<std::uint32_t>(record, fuzzy::kFlags, state->settings.flags);
    // These pointed into the replaced state, so they are cleared.
    writeField<const char*>(record, fuzzy::kPattern, nullptr);
    writeField<const char*>(record, fuzzy::kTarget, nullptr);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

JRE_EXPORT BOOL WINAPI Fuzzy_Close(void* record) {
  try {
    if (!recordFits(record, fuzzy::kSize)) return FALSE;
    auto* state = readField<FuzzyState*>(record, fuzzy::kState);
    if (state && g_fuzzyStates.remove(state)) delete state;
    writeField<FuzzyState*>(record, fuzzy::kState, nullptr);
    writeField<const char*>(record, fuzzy::kPattern, nullptr);
    writeField<const char*>(record, fuzzy::kTarget, nullptr);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

JRE_EXPORT BOOL WINAPI Fuzzy_ConvertFindString(void* record, const char* pattern, int mode) {
  try {
    FuzzyState* state = fuzzyOf(record);
    if (!state) return FALSE;
    // Cleared first so that a failed conversion leaves no pointer into the pattern buffer, which
    // convertPattern empties.
    writeField<const char*>(record, fuzzy::kPattern, nullptr);
    const Normaliser& n = state->normaliserFor(readField<std::uint32_t>(record, fuzzy::kFlags));
    if (!convertPattern(n, pattern, mode, state->pattern)) return FALSE;
    writeField<const char*>(record, fuzzy::kPattern, state->pattern.c_str());
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

JRE_EXPORT BOOL WINAPI Fuzzy_ConvertTarget(void* record, const char* text) {
  try {
    FuzzyState* state = fuzzyOf(record);
    if (!state) return FALSE;
    writeField<const char*>(record, fuzzy::kTarget, nullptr);
    // haveTarget guards the position mappings: they answer -1 until a conversion has fully
    // succeeded.
    state->haveTarget = false;
    const Normaliser& n = state->normaliserFor(readField<std::uint32_t>(record, fuzzy::kFlags));
    if (!convertTarget(n, text, state->target)) return FALSE;
    state->haveTarget = true;
    writeField<const char*>(record, fuzzy::kTarget, state->target.bytes.c_str());
    return TRUE;
  } catch (...) {
    // A conversion that throws leaves the target partly rewritten, so the mappings are turned off.
    if (FuzzyState* state = fuzzyOf(record)) state->haveTarget = false;
    return FALSE;
  }
}

JRE_EXPORT int WINAPI Fuzzy_FindArea2RealArea(void* record, int pos, int* length) {
  try {
    // *length carries the converted length in and the source length out, and is 0 on any failure.
    const int findLength = length ? *length : 0;
    if (length) *length = 0;
    FuzzyState* state = fuzzyOf(record);
    if (!state || !state->haveTarget) return -1;
    int realPos = 0, realLength = 0;
    if (!state->target.realArea(pos, findLength, realPos, realLength)) return -1;
    if (length) *length = realLength;
    return realPos;
  } catch (...) {
    return -1;
  }
}

JRE_EXPORT int WINAPI Fuzzy_FindPos2RealPos(void* record, int pos) {
  try {
    FuzzyState* state = fuzzyOf(record);
    if (!state || !state->haveTarget) return -1;
    int realPos = 0, realLength = 0;
    // A zero-length area gives the source offset of converted byte pos, or the source length when
    // pos is at the end.
    return state->target.realArea(pos, 0, realPos, realLength) ? realPos : -1;
  } catch (...) {
    return -1;
  }
}

JRE_EXPORT int WINAPI Fuzzy_RealPos2FindPos(void* record, int pos) {
  try {
    FuzzyState* state = fuzzyOf(record);
    if (!state || !state->haveTarget) return -1;
    return state->target.findPos(pos);
  } catch (...) {
    return -1;
  }
}

JRE_EXPORT void WINAPI EnvChanged(void) {
  try {
    // Open fuzzy states keep the settings they copied at Fuzzy_Open, because their normaliser is
    // built from that copy.
    reloadSettings();
  } catch (...) {
  }
}

JRE_EXPORT BOOL WINAPI Fuzzy_OptionDialog(HWND parent, int /*reserved*/) {
  try {
    return runOptionDialog(parent) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Only process attach is handled, so thread attach and detach notifications are switched off.
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
