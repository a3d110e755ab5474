#include "zentrel/windows/Monitor.h"

#include "zentrel/frame/LastError.h"

namespace zentrel {

int MonitorContext::addFromPoint(int x, int y) {
  const POINT p{x, y};
  // The call need not set a code when no monitor holds the point; an older one must not show.
  SetLastError(ERROR_SUCCESS);
  HMONITOR monitor = MonitorFromPoint(p, MONITOR_DEFAULTTONULL);
  if (!monitor) {
    lastError().setWin32(GetLastError());
    return 0;
  }
  monitors.push_back(monitor);
  return static_cast<int>(monitors.size());
}

bool MonitorContext::rectangle(int number, RECT& rect) const {
  if (number < 1 || static_cast<std::size_t>(number) > monitors.size() || !monitors[number - 1]) {
    lastError().set("有効なハンドルではありません．");
    return false;
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitors[number - 1], &info)) {
    lastError().setWin32(GetLastError());
    return false;
  }
  rect = info.rcMonitor;
  return true;
}

}  // namespace zentrel
