// The MONITOR_ family: the monitors found by point, named by their 1-based place in the list.
#pragma once

#include <windows.h>

#include <vector>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

struct MonitorContext : FamilyContext {
  static constexpr Family family = Family::Monitor;

  // Appends the monitor that holds the point and returns its number; 0 when none holds it
  // (the last error is the system's text for the code).
  int addFromPoint(int x, int y);
  // The whole rectangle of monitor `number`; false with the last error set when the number
  // names no monitor of the list or the system cannot describe it.
  bool rectangle(int number, RECT& rect) const;

  std::vector<HMONITOR> monitors;  // only grows
};

}  // namespace zentrel
