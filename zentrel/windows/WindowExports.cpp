// WINDOW_SHOWWINDOW, WINDOW_ISICONIC, WINDOW_ISZOOMED, WINDOW_GETWINDOWTEXT,
// WINDOW_SETACTIVEWINDOW, WINDOW_GETACTIVEWINDOW, WINDOW_GETCARETPOSX, WINDOW_GETCARETPOSY,
// WINDOW_GETFONTWIDTH, WINDOW_GETFONTHEIGHT, WINDOW_CLIENTTOSCREENX, WINDOW_CLIENTTOSCREENY,
// WINDOW_ENUMWINDOW, WINDOW_GETENUMWINDOWS, WINDOW_GETWINDOWLEFT, WINDOW_GETWINDOWRIGHT,
// WINDOW_GETWINDOWTOP, WINDOW_GETWINDOWBOTTOM, WINDOW_MOVEWINDOW, WINDOW_GETCLASSNAME.
#include <windows.h>

#include "rulib/Scoped.h"
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/WindowHandle.h"
#include "zentrel/windows/WindowQuery.h"

using namespace zentrel;

namespace {

// The caret of the calling thread in screen coordinates of the target; -1 without a target.
int caretOnScreen(HWND window, const char* wclass, bool wantX) {
  // The context is the one WINDOW_ENUMWINDOW fills. A class pattern makes target() run a search,
  // which replaces the list that WINDOW_GETENUMWINDOWS reads. A pattern that fails to compile
  // leaves that list as it was.
  return runExport<WindowContext>(-1, {}, [&](WindowContext& w) {
    HWND target = w.target(window, wclass);
    if (!target) return -1;
    POINT p{};
    // The caret position is read first and then shifted by the target's client origin. For a
    // client origin at screen (100, 50), a caret at (3, 4) gives 103 for X and 54 for Y.
    GetCaretPos(&p);
    ClientToScreen(target, &p);
    return wantX ? static_cast<int>(p.x) : static_cast<int>(p.y);
  });
}

// tmAveCharWidth or tmHeight of the target's DC; -1 without a target or when the DC gives none.
int fontMetric(HWND window, const char* wclass, bool wantWidth) {
  return runExport<WindowContext>(-1, {}, [&](WindowContext& w) {
    HWND target = w.target(window, wclass);
    if (!target) return -1;
    const rulib::WindowDC dc(target);
    TEXTMETRICA tm{};
    // A DC that cannot be obtained and a failed GetTextMetricsA both give -1, the same as having
    // no target.
    if (!dc || !GetTextMetricsA(dc.get(), &tm)) return -1;
    // tmAveCharWidth is the average character width and tmHeight is ascent plus descent, both in
    // the logical units of this DC.
    return static_cast<int>(wantWidth ? tm.tmAveCharWidth : tm.tmHeight);
  });
}

// x and y are client coordinates of the target. The X and Y exports convert the same point and
// keep one coordinate each: with the client origin at (200, 100), the point (10, 20) gives 210 and
// 120.
int clientToScreen(HWND window, const char* wclass, int x, int y, bool wantX) {
  return runExport<WindowContext>(-1, {}, [&](WindowContext& w) {
    HWND target = w.target(window, wclass);
    if (!target) return -1;
    POINT p{x, y};
    ClientToScreen(target, &p);
    return wantX ? static_cast<int>(p.x) : static_cast<int>(p.y);
  });
}

enum class Edge { Left, Right, Top, Bottom };

// GetWindowRect gives the whole window, frame included, in screen coordinates. A failed call gives
// 0, the same default runExport falls back to.
int windowEdge(HWND window, Edge edge) {
  return runExport<NoContext>(0, {}, [&] {
    RECT r{};
    if (!GetWindowRect(window, &r)) return 0;
    switch (edge) {
      case Edge::Left: return static_cast<int>(r.left);
      case Edge::Right: return static_cast<int>(r.right);
      case Edge::Top: return static_cast<int>(r.top);
      case Edge::Bottom: return static_cast<int>(r.bottom);
    }
    // This is reached only when edge holds a value outside the four enumerators, so every path
    // still returns an int.
    return 0;
  });
}

}  // namespace

ZENTREL_EXPORT int WINDOW_SHOWWINDOW(int hwnd, int show) {
  trace("zentrel.dll:WINDOW_SHOWWINDOW: hwnd = %d, show = %d", hwnd, show);
  // The result is ShowWindow's: whether the window was visible before the call. It does not tell
  // whether the call succeeded. show is passed on unchanged as the SW_ command.
  return runExport<NoContext>(0, {}, [&] { return static_cast<int>(ShowWindow(windowOf(hwnd), show)); });
}

ZENTREL_EXPORT int WINDOW_ISICONIC(int hwnd) {
  trace("zentrel.dll:WINDOW_ISICONIC: hwnd = %d", hwnd);
  return runExport<NoContext>(0, {}, [&] { return static_cast<int>(IsIconic(windowOf(hwnd))); });
}

ZENTREL_EXPORT int WINDOW_ISZOOMED(int hwnd) {
  trace("zentrel.dll:WINDOW_ISZOOMED: hwnd = %d", hwnd);
  return runExport<NoContext>(0, {}, [&] { return static_cast<int>(IsZoomed(windowOf(hwnd))); });
}

ZENTREL_EXPORT const char* WINDOW_GETWINDOWTEXT(int hwnd) {
  trace("zentrel.dll:WINDOW_GETWINDOWTEXT: hwnd = %d", hwnd);
  // windowText reads with its default capacity of 4095 bytes, so at most 4094 bytes of text come
  // back. The text is stored in the shared result and its pointer is returned.
  return runExport<NoContext>(kEmptyText, {}, [&] { return sharedResult().set(windowText(windowOf(hwnd))); });
}

ZENTREL_EXPORT int WINDOW_SETACTIVEWINDOW(int hwnd) {
  trace("zentrel.dll:WINDOW_SETACTIVEWINDOW: hwnd = %d", hwnd);
  return runExport<NoContext>(0, {}, [&] {
    HWND window = windowOf(hwnd);
    // The window is restored first so that a minimized window comes back before it is raised.
    // SetWindowPos with SWP_NOSIZE and SWP_NOMOVE only moves it to the top of the Z order, and its
    // result is what the export returns.
    ShowWindow(window, SW_RESTORE);
    return static_cast<int>(SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
  });
}

ZENTREL_EXPORT int WINDOW_GETACTIVEWINDOW() {
  trace("zentrel.dll:WINDOW_GETACTIVEWINDOW");
  // GetActiveWindow answers for the calling thread's message queue only, giving 0 when that thread
  // has no active window.
  return runExport<NoContext>(0, {}, [] { return intOf(GetActiveWindow()); });
}

ZENTREL_EXPORT int WINDOW_GETCARETPOSX(int hwnd, const char* wclass) {
  trace("zentrel.dll:WINDOW_GETCARETPOSX: hwnd = %d, wclass = `%s'", hwnd, wclass);
  // With a null wclass the window itself is the target, and no search is run.
  return caretOnScreen(windowOf(hwnd), wclass, true);
}

ZENTREL_EXPORT int WINDOW_GETCARETPOSY(int hwnd, const char* wclass) {
  trace("zentrel.dll:WINDOW_GETCARETPOSY: hwnd = %d, wclass = `%s'", hwnd, wclass);
  return caretOnScreen(windowOf(hwnd), wclass, false);
}

ZENTREL_EXPORT int WINDOW_GETFONTWIDTH(int hwnd, const char* wclass) {
  trace("zentrel.dll:WINDOW_GETFONTWIDTH: hwnd = %d, wclass = `%s'", hwnd, wclass);
  return fontMetric(windowOf(hwnd), wclass, true);
}

ZENTREL_EXPORT int WINDOW_GETFONTHEIGHT(int hwnd, const char* wclass) {
  trace("zentrel.dll:WINDOW_GETFONTHEIGHT: hwnd = %d, wclass = `%s'", hwnd, wclass);
  return fontMetric(windowOf(hwnd), wclass, false);
}

ZENTREL_EXPORT int WINDOW_CLIENTTOSCREENX(int hwnd, const char* wclass, int x, int y) {
  trace("zentrel.dll:WINDOW_CLIENTTOSCREENX: hwnd = %d, wclass = `%s', x = %d, y = %d", hwnd, wclass, x, y);
  return clientToScreen(windowOf(hwnd), wclass, x, y, true);
}

ZENTREL_EXPORT int WINDOW_CLIENTTOSCREENY(int hwnd, const char* wclass, int x, int y) {
  trace("zentrel.dll:WINDOW_CLIENTTOSCREENY: hwnd = %d, wclass = `%s', x = %d, y = %d", hwnd, wclass, x, y);
  return clientToScreen(windowOf(hwnd), wclass, x, y, false);
}

ZENTREL_EXPORT int WINDOW_ENUMWINDOW(const char* wclassreg, int hwnd) {
  trace("zentrel.dll:WINDOW_ENUMWINDOW: wclassreg = `%s', hwnd = %d", wclassreg, hwnd);
  // A null handle (0) searches the top-level windows, anything else searches that window's
  // descendants. For example, three matching children return 3, and WINDOW_GETENUMWINDOWS with 0,
  // 1 and 2 then reads them.
  return runExport<WindowContext>(-1, {wclassreg}, [&](WindowContext& w) { return w.search(wclassreg, windowOf(hwnd)); },
                                  kCreateAfterCheck);
}

ZENTREL_EXPORT int WINDOW_GETENUMWINDOWS(int i) {
  trace("zentrel.dll:WINDOW_GETENUMWINDOWS: i = %d", i);
  // An index outside the last search's list gives a null handle, which is returned as 0.
  return runExport<WindowContext>(0, {}, [&](WindowContext& w) { return intOf(w.found(i)); });
}

ZENTREL_EXPORT int WINDOW_GETWINDOWLEFT(int hwnd) {
  trace("zentrel.dll:WINDOW_GETWINDOWLEFT: hwnd = %d", hwnd);
  return windowEdge(windowOf(hwnd), Edge::Left);
}

ZENTREL_EXPORT int WINDOW_GETWINDOWRIGHT(int hwnd) {
  trace("zentrel.dll:WINDOW_GETWINDOWRIGHT: hwnd = %d", hwnd);
  return windowEdge(windowOf(hwnd), Edge::Right);
}

ZENTREL_EXPORT int WINDOW_GETWINDOWTOP(int hwnd) {
  trace("zentrel.dll:WINDOW_GETWINDOWTOP: hwnd = %d", hwnd);
  return windowEdge(windowOf(hwnd), Edge::Top);
}

ZENTREL_EXPORT int WINDOW_GETWINDOWBOTTOM(int hwnd) {
  trace("zentrel.dll:WINDOW_GETWINDOWBOTTOM: hwnd = %d", hwnd);
  return windowEdge(windowOf(hwnd), Edge::Bottom);
}

ZENTREL_EXPORT int WINDOW_MOVEWINDOW(int hwnd, int x, int y, int width, int height) {
  trace("zentrel.dll:WINDOW_MOVEWINDOW: hwnd = %d, x = %d, y = %d, width = %d, height = %d", hwnd, x, y, width,
        height);
  // MoveWindow sets the whole window's position and size and repaints it (TRUE).
  return runExport<NoContext>(
      0, {}, [&] { return static_cast<int>(MoveWindow(windowOf(hwnd), x, y, width, height, TRUE)); });
}

ZENTREL_EXPORT const char* WINDOW_GETCLASSNAME(int hwnd) {
  trace("zentrel.dll:WINDOW_GETCLASSNAME: hwnd = %d", hwnd);
  return runExport<NoContext>(kEmptyText, {}, [&]() -> const char* {
    std::string chain;
    // Each level's class name is read with a capacity of 1023. An edit control inside a dialog
    // gives "#32770\nEdit".
    const bool whole = classChain(windowOf(hwnd), chain);
    const char* text = sharedResult().set(std::move(chain));
    // When a level cannot be read, the partial chain is still stored, but the caller gets
    // kEmptyText.
    return whole ? text : kEmptyText;
  });
}
