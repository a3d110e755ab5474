/*
 * Turns an automation date into "yyyy/mm/dd hh:mm:ss". formatOleDate splits the value into whole
 * days and a time fraction and rounds the time to the nearest second. Any overflow carries into
 * minutes, hours and then the day. The day count, shifted to a Julian day number, then goes to
 * fromJulianDay for the Gregorian year, month and day. The range is checked before rounding and
 * again after it, because a carry can move the day.
 */
#include "zentrel/bridges/OleDate.h"

#include <cmath>
#include <cstdio>

namespace zentrel {

namespace {

// The automation range: 0100/01/01 00:00:00 to 9999/12/31 23:59:59.
constexpr double kFirstDate = -657434.0;
constexpr double kEndDate = 2958466.0;

struct Civil {
  long year, month, day;
};

// Julian day number to the Gregorian calendar (the classical algorithm).
Civil fromJulianDay(long jd) {
  const long alpha = static_cast<long>((jd - 1867216.25) / 36524.25);
  const long a = jd + 1 + alpha - alpha / 4;
  const long b = a + 1524;
  const long c = static_cast<long>((b - 122.1) / 365.25);
  const long d = static_cast<long>(365.25 * c);
  const long e = static_cast<long>((b - d) / 30.6001);
  Civil civil;
  civil.day = b - d - static_cast<long>(30.6001 * e);
  if (e > 13) {
    civil.month = e - 13;
    civil.year = c - 4715;
  } else {
    civil.month = e - 1;
    civil.year = c - 4716;
  }
  return civil;
}

}  // namespace

std::optional<std::string> formatOleDate(double date) {
  // The negated form also rejects NaN, since every comparison with it is false. The lower bound is
  // one day below kFirstDate because truncation toward zero lifts the day: -657434.5 truncates to
  // -657434, which is still in range.
  if (!(date > kFirstDate - 1.0 && date < kEndDate)) return std::nullopt;
  // Days toward zero; the fraction is the time of that day, counted forward also before 1899-12-30.
  double days = std::trunc(date);
  // fabs makes the fraction count forward for negative dates: -1.25 gives days -1 and 0.25 * 86400
  // = 21600 seconds, that is 06:00:00.
  const double seconds = std::fabs(date - days) * 86400.0;
  long hour = static_cast<long>(seconds / 3600.0);
  const double rest = seconds - hour * 3600.0;
  long minute = static_cast<long>(rest / 60.0);
  const double remaining = rest - minute * 60.0;
  // Rounds half up to whole seconds. A remaining 59.6 gives (596 + 5) / 10 = 60, which the carries
  // below turn into one more minute.
  long second = static_cast<long>(10.0 * remaining + 5.0) / 10;
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  if (hour >= 24) {
    hour -= 24;
    days += 1.0;
  }
  // Checked again because the carries can push a time just before the end of 9999/12/31 onto
  // kEndDate.
  if (days < kFirstDate || days >= kEndDate) return std::nullopt;
  const Civil civil = fromJulianDay(static_cast<long>(days) + 2415019L);
  char text[64];
  std::snprintf(text, sizeof text, "%04ld/%02ld/%02ld %02ld:%02ld:%02ld", civil.year, civil.month,
                civil.day, hour, minute, second);
  return std::string(text);
}

}  // namespace zentrel
