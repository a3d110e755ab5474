// MONITOR_GETMONITORFROMPOINT, MONITOR_GETMONITORX, MONITOR_GETMONITORY,
// MONITOR_GETMONITORWIDTH, MONITOR_GETMONITORHEIGHT.
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/Monitor.h"

using namespace zentrel;

namespace {

// Selects which side of the monitor rectangle monitorMeasure turns into a number.
enum class Measure { X, Y, Width, Height };

// One measure of the whole monitor rectangle; -1 on failure.
int monitorMeasure(int number, Measure measure) {
  return runExport<MonitorContext>(-1, {}, [&](MonitorContext& m) {
    RECT r{};
    if (!m.rectangle(number, r)) return -1;
    switch (measure) {
      // For a monitor placed left of the main one, with left -1920 and right 0, X is -1920 and the
      // width below is 1920.
      case Measure::X: return static_cast<int>(r.left);
      case Measure::Y: return static_cast<int>(r.top);
      case Measure::Width: return static_cast<int>(r.right - r.left);
      case Measure::Height: return static_cast<int>(r.bottom - r.top);
    }
    // Reached only for a value outside the four measures, and keeps every path of the lambda
    // returning a number.
    return -1;
  });
}

}  // namespace

// The number returned is the 1-based place in MonitorContext::monitors that the four getters below
// take as their handle.
ZENTREL_EXPORT int MONITOR_GETMONITORFROMPOINT(int x, int y) {
  trace("zentrel.dll:MONITOR_GETMONITORFROMPOINT: x = %d, y = %d", x, y);
  return runExport<MonitorContext>(0, {}, [&](MonitorContext& m) { return m.addFromPoint(x, y); });
}

// The handle is the number given by MONITOR_GETMONITORFROMPOINT, not a system monitor handle, so 0
// or a number past the list makes the getter fail.
ZENTREL_EXPORT int MONITOR_GETMONITORX(int handle) {
  trace("zentrel.dll:MONITOR_GETMONITORX: handle = %d", handle);
  return monitorMeasure(handle, Measure::X);
}

ZENTREL_EXPORT int MONITOR_GETMONITORY(int handle) {
  trace("zentrel.dll:MONITOR_GETMONITORY: handle = %d", handle);
  return monitorMeasure(handle, Measure::Y);
}

ZENTREL_EXPORT int MONITOR_GETMONITORWIDTH(int handle) {
  trace("zentrel.dll:MONITOR_GETMONITORWIDTH: handle = %d", handle);
  return monitorMeasure(handle, Measure::Width);
}

ZENTREL_EXPORT int MONITOR_GETMONITORHEIGHT(int handle) {
  trace("zentrel.dll:MONITOR_GETMONITORHEIGHT: handle = %d", handle);
  return monitorMeasure(handle, Measure::Height);
}
