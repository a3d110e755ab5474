// ANALYZE_START, ANALYZE_NEXT, ANALYZE_FINISH.
#include "zentrel/frame/Frame.h"
#include "zentrel/texproject/Analyze.h"

using namespace zentrel;

// The Analyze object persists between calls: start resets it and returns "latex\n" plus mainfile,
// and each ANALYZE_NEXT then names the next tool until it returns the empty text.
ZENTREL_EXPORT const char* ANALYZE_START(const char* mainfile) {
  trace("zentrel.dll:ANALYZE_START: mainfile = `%s'", mainfile);
  return runExport<Analyze, const char*>(kEmptyText, {mainfile}, [&](Analyze& analyze) {
    return sharedResult().set(analyze.start(mainfile));
  });
}

ZENTREL_EXPORT const char* ANALYZE_NEXT() {
  trace("zentrel.dll:ANALYZE_NEXT:");
  return runExport<Analyze, const char*>(kEmptyText, {},
                                         [](Analyze& analyze) { return sharedResult().set(analyze.next()); });
}

ZENTREL_EXPORT int ANALYZE_FINISH() {
  trace("zentrel.dll:ANALYZE_FINISH:");
  // The lambda does no work on the analysis and returns 1.
  return runExport<Analyze>(0, {}, [](Analyze&) { return 1; });
}
