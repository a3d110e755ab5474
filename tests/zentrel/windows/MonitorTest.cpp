// The monitor list of zentrel.dll through its exports, on the one monitor of the session's display.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/SystemMessage.h"
#include "tests/zentrel/windows/DeskExports.h"

using namespace desk;

namespace {

// Each successful call hands out a new number, one above the last; 0 means no monitor was found.
int fromPoint(int x, int y) { return fn<int(int, int)>("MONITOR_GETMONITORFROMPOINT")(x, y); }

// The order matches expected[] below: x, y, width, height, indexed together by q.
const char* const kQueries[] = {"MONITOR_GETMONITORX", "MONITOR_GETMONITORY", "MONITOR_GETMONITORWIDTH",
                                "MONITOR_GETMONITORHEIGHT"};

TEST(Monitor, NumbersGrowAndNameTheWholeMonitor) {
  const int first = fromPoint(0, 0);
  ASSERT_GE(first, 1);
  EXPECT_EQ("", lastError());
  // The opposite corner of the same monitor still gets a fresh number, so numbers count lookups
  // rather than name monitors.
  const int second = fromPoint(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  EXPECT_EQ(first + 1, second);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL), &info));
  const RECT& r = info.rcMonitor;
  // The display has one monitor, as large as the screen.
  const int expected[] = {static_cast<int>(r.left), static_cast<int>(r.top), GetSystemMetrics(SM_CXSCREEN),
                          GetSystemMetrics(SM_CYSCREEN)};
  // Both numbers must give the same rectangle, since both refer to the one monitor.
  for (int number : {first, second}) {
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(expected[q], fn<int(int)>(kQueries[q])(number)) << kQueries[q] << " " << number;
      EXPECT_EQ("", lastError());
    }
  }
}

TEST(Monitor, NumbersOutsideTheListAndPointsOutsideEveryMonitor) {
  const int known = fromPoint(0, 0);
  ASSERT_GE(known, 1);
  // Zero, negatives, the next number not yet issued and both int extremes all fall outside the
  // list.
  for (int number : {0, -1, known + 1, INT_MIN, INT_MAX}) {
    for (const char* query : kQueries) {
      EXPECT_EQ(-1, fn<int(int)>(query)(number)) << query << " " << number;
      EXPECT_EQ("有効なハンドルではありません．", lastError());
    }
  }
  SetLastError(ERROR_ACCESS_DENIED);  // an older code that must not be reported
  // Cleared just before the system call, so the code read next is only what MonitorFromPoint set.
  SetLastError(ERROR_SUCCESS);
  ASSERT_EQ(nullptr, MonitorFromPoint(POINT{-100000, -100000}, MONITOR_DEFAULTTONULL));
  const DWORD code = GetLastError();
  // Left on the thread so that a message built from this stale code would fail the check.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(0, fromPoint(-100000, -100000));
  EXPECT_EQ(orivel::test::systemMessage(code), lastError());
  // The failure added nothing.
  EXPECT_EQ(known + 1, fromPoint(0, 0));
}

}  // namespace
