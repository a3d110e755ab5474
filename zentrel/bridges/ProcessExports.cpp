// PROCESS_START, PROCESS_GETOUTPUT, PROCESS_WAITFOREXIT, PROCESS_WAITFORINPUTIDLE,
// PROCESS_ISEXITED, PROCESS_KILL.
#include "zentrel/bridges/Process.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

// Returns 1 on success, not the process number; a started program's number is the count after the
// start. A nonzero stdout_ collects output, and a nonzero detach leaves the program running when
// the context is released.
ZENTREL_EXPORT int PROCESS_START(const char* arg, const char* wdir, int stdout_, int detach) {
  trace("zentrel.dll:PROCESS_START: arg = `%s', wdir = `%s', stdout = `%d'", arg, wdir, stdout_);
  return runExport<ProcessContext>(0, {arg, wdir}, [&](ProcessContext& processes) {
    return processes.start(arg, wdir, stdout_ != 0, detach != 0) ? 1 : 0;
  });
}

ZENTREL_EXPORT const char* PROCESS_GETOUTPUT(int handle) {
  trace("zentrel:PROCESS_GETOUTPUT: handle = `%d'", handle);
  return runExport<ProcessContext>(kEmptyText, {}, [&](ProcessContext& processes) -> const char* {
    ProcessContext::Entry* entry = processes.entry(handle);
    // Output accumulates only while PROCESS_WAITFOREXIT reads a collecting process's pipe. The
    // returned pointer belongs to the entry's string.
    return entry ? entry->output.c_str() : kEmptyText;
  });
}

ZENTREL_EXPORT int PROCESS_WAITFOREXIT(int handle) {
  trace("zentrel:PROCESS_WAITFOREXIT: handle = `%d'", handle);
  return runExport<ProcessContext>(0, {}, [&](ProcessContext& processes) {
    ProcessContext::Entry* entry = processes.entry(handle);
    // For a collecting process this blocks in the read loop until the program has ended and its
    // pipe is drained.
    return entry && processes.waitForExit(*entry) ? 1 : 0;
  });
}

ZENTREL_EXPORT int PROCESS_WAITFORINPUTIDLE(int handle) {
  trace("zentrel:PROCESS_WAITFORINPUTIDLE: handle = `%d'", handle);
  return runExport<ProcessContext>(0, {}, [&](ProcessContext& processes) {
    ProcessContext::Entry* entry = processes.entry(handle);
    if (!entry) return 0;
    // A killed program has no handle left to wait on.
    if (!entry->child.hasProcess()) {
      lastError().setWin32(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Waits without limit. WaitForInputIdle returns 0 when the program is idle; any other result
    // is reported with GetLastError.
    if (WaitForInputIdle(entry->child.processHandle(), INFINITE) != 0) {
      lastError().setWin32(GetLastError());
      return 0;
    }
    return 1;
  });
}

ZENTREL_EXPORT int PROCESS_ISEXITED(int handle) {
  trace("zentrel:PROCESS_ISEXITED: handle = `%d'", handle);
  return runExport<ProcessContext>(-1, {}, [&](ProcessContext& processes) {
    ProcessContext::Entry* entry = processes.entry(handle);
    // -1 marks a bad process number, apart from 0 (still running) and 1 (ended).
    if (!entry) return -1;
    return entry->child.isEnded() ? 1 : 0;
  });
}

ZENTREL_EXPORT int PROCESS_KILL(int handle) {
  trace("zentrel:PROCESS_KILL: handle = `%d'", handle);
  return runExport<ProcessContext>(0, {}, [&](ProcessContext& processes) {
    ProcessContext::Entry* entry = processes.entry(handle);
    if (!entry) return 0;
    // The entry stays in the table, so its number stays valid; afterwards the program reads as
    // ended.
    entry->child.terminate();
    return 1;
  });
}
