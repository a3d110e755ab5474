// Automation dates (days since 1899-12-30, the time of day as fraction) as text.
// Window-free: builds on any host.
#pragma once

#include <optional>
#include <string>

namespace zentrel {

// "yyyy/mm/dd hh:mm:ss". The time is rounded to the nearest second and a rounded time of
// 24:00:00 opens the next day. Before 1899-12-30 the integer part counts the days and the
// fraction the time forward from midnight (-1.25 is 1899/12/29 06:00:00), as in automation.
// Nothing for values outside the automation range (years 100 to 9999) and non-numbers.
std::optional<std::string> formatOleDate(double date);

}  // namespace zentrel
