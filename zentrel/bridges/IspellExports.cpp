// ISPELL_INIT, ISPELL_UNINIT, ISPELL_CHECKDOWN, ISPELL_CHECKUP, ISPELL_GETCHECKSTR,
// ISPELL_GETCHECKPOS, ISPELL_GETCHECKLEN, ISPELL_GETCHECKSTRNUM, ISPELL_ADDDIC,
// ISPELL_ACCEPTWORD, ISPELL_SETENV, ISPELL_CLEARENV.
#include "zentrel/bridges/Ispell.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

ZENTREL_EXPORT int ISPELL_INIT(const char* cmd, const char* opt, const char* curdir) {
  trace("zentrel.dll:ISPELL_INIT: cmd = `%s',opt = `%s',curdir = `%s'", cmd, opt, curdir);
  // init refuses with 0 while a checker still runs, and after a successful start the last error
  // holds the checker's greeting line.
  return runExport<IspellContext>(0, {cmd, opt, curdir},
                                  [&](IspellContext& ispell) { return ispell.init(cmd, opt, curdir); });
}

ZENTREL_EXPORT int ISPELL_UNINIT() {
  trace("zentrel.dll:ISPELL_UNINIT:");
  return runExport<IspellContext>(0, {}, [](IspellContext& ispell) { return ispell.uninit(); });
}

ZENTREL_EXPORT int ISPELL_CHECKDOWN(const char* line) {
  trace("zentrel.dll:ISPELL_CHECKDOWN: line = `%s'", line);
  // The result is the byte offset of the first misspelling, -1 when there is none and -2 when the
  // checker did not answer in time. The -1 given to runExport is the same value as "none".
  return runExport<IspellContext>(-1, {line}, [&](IspellContext& ispell) { return ispell.checkDown(line); });
}

ZENTREL_EXPORT int ISPELL_CHECKUP(const char* line) {
  trace("zentrel.dll:ISPELL_CHECKUP: line = `%s'", line);
  // checkUp sends the line in pieces from its end backwards and reports the last misspelling of
  // the line.
  return runExport<IspellContext>(-1, {line}, [&](IspellContext& ispell) { return ispell.checkUp(line); });
}

ZENTREL_EXPORT const char* ISPELL_GETCHECKSTR(int i) {
  trace("zentrel.dll:ISPELL_GETCHECKSTR: i = %d", i);
  // The suggestions belong to the last misspelling found, because a check that finds none leaves
  // them as they were. An index outside 0..count-1 gives the empty text.
  return runExport<IspellContext>(kEmptyText, {}, [&](IspellContext& ispell) { return ispell.suggestion(i); });
}

ZENTREL_EXPORT int ISPELL_GETCHECKPOS() {
  trace("zentrel.dll:ISPELL_GETCHECKPOS:");
  // Like the suggestions, the position changes only when a check finds a misspelling, and it is -1
  // before the first one.
  return runExport<IspellContext>(0, {}, [](IspellContext& ispell) { return ispell.position(); });
}

ZENTREL_EXPORT int ISPELL_GETCHECKLEN() {
  trace("zentrel.dll:ISPELL_GETCHECKLEN:");
  return runExport<IspellContext>(0, {}, [](IspellContext& ispell) { return ispell.length(); });
}

ZENTREL_EXPORT int ISPELL_GETCHECKSTRNUM() {
  trace("zentrel.dll:ISPELL_GETCHECKSTRNUM:");
  return runExport<IspellContext>(0, {}, [](IspellContext& ispell) { return ispell.suggestionCount(); });
}

ZENTREL_EXPORT int ISPELL_ADDDIC(const char* word) {
  trace("zentrel.dll:ISPELL_ADDDIC: word = `%s'", word);
  // command turns line ends in the word into blanks so it stays one command. It gives 1 only when
  // nothing could be read back about 20 ms after sending.
  return runExport<IspellContext>(0, {word}, [&](IspellContext& ispell) { return ispell.command('*', word); });
}

ZENTREL_EXPORT int ISPELL_ACCEPTWORD(const char* word) {
  trace("zentrel.dll:ISPELL_ACCEPTWORD: word = `%s'", word);
  return runExport<IspellContext>(0, {word}, [&](IspellContext& ispell) { return ispell.command('@', word); });
}

// The frame does not check these texts; a null one is refused here.
ZENTREL_EXPORT int ISPELL_SETENV(const char* name, const char* val) {
  trace("zentrel.dll:ISPELL_SETENV: name = `%s', val = `%s'", name, val);
  return runExport<IspellContext>(0, {}, [&](IspellContext& ispell) {
    if (!name || !val) {
      lastError().set(kBadTextPointer);
      return 0;
    }
    // The table is only stored here. init applies it to the environment the child inherits at the
    // next start, so a checker that is already running is unaffected.
    ispell.setEnv(name, val);
    return 1;
  });
}

ZENTREL_EXPORT int ISPELL_CLEARENV() {
  trace("zentrel.dll:ISPELL_CLEARENV:");
  return runExport<IspellContext>(0, {}, [](IspellContext& ispell) {
    // Emptying the table affects only checkers started later.
    ispell.clearEnv();
    return 1;
  });
}
