// TEXTWINDOW_CREATE, TEXTWINDOW_DESTROY, TEXTWINDOW_SETSHOW, TEXTWINDOW_SETSIZE,
// TEXTWINDOW_SETPOS, TEXTWINDOW_SETTEXT, TEXTWINDOW_SETFONT, TEXTWINDOW_UPDATE,
// TEXTWINDOW_GETWINDOWHEIGHT, TEXTWINDOW_GETWINDOWWIDTH.
#include <climits>

#include "zentrel/frame/Frame.h"
#include "zentrel/windows/TextWindow.h"
#include "zentrel/windows/TextWindowText.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

// The hwnd number goes through windowOf; a null text keeps the text already stored, and any other
// text is passed through escapeTextWindowText before it is stored.
ZENTREL_EXPORT int TEXTWINDOW_CREATE(int hwnd, int x, int y, const char* text) {
  // A text that cannot be read to its end is traced as null, then refused.
  const bool bad = text && IsBadStringPtrA(text, UINT_MAX);
  trace("zentrel.dll:TEXTWINDOW_CREATE: hwnd = %d, x = %d, y = %d, text = `%s'", hwnd, x, y, bad ? nullptr : text);
  return runExport<TextWindow>(0, {}, [&](TextWindow& w) {
    if (bad) {
      lastError().set(kBadTextPointer);
      return 0;
    }
    if (text) w.setText(escapeTextWindowText(text));
    // The result is 1 when the window exists, and 0 with the system's message in the last error
    // otherwise.
    return w.create(windowOf(hwnd), x, y) ? 1 : 0;
  });
}

ZENTREL_EXPORT int TEXTWINDOW_DESTROY() {
  trace("zentrel.dll:TEXTWINDOW_DESTROY:");
  return runExport<TextWindow>(0, {}, [](TextWindow& w) { return w.destroy() ? 1 : 0; });
}

// Only stores the setting; nothing on screen changes until TEXTWINDOW_UPDATE or the next paint.
ZENTREL_EXPORT int TEXTWINDOW_SETSHOW(int b) {
  trace("zentrel.dll:TEXTWINDOW_SETSHOW: b = %d", b);
  return runExport<TextWindow>(0, {}, [&](TextWindow& w) {
    w.setShow(b != 0);
    return 1;
  });
}

// Height comes before width; -1 for a side leaves it unset, and the window is sized to its text
// only when both sides are unset.
ZENTREL_EXPORT int TEXTWINDOW_SETSIZE(int height, int width) {
  trace("zentrel.dll:TEXTWINDOW_SETSIZE: height = %d, width = %d", height, width);
  return runExport<TextWindow>(0, {}, [&](TextWindow& w) {
    w.setSize(height, width);
    return 1;
  });
}

// Only stores the position, which update or the next paint uses to move the window.
ZENTREL_EXPORT int TEXTWINDOW_SETPOS(int x, int y) {
  trace("zentrel.dll:TEXTWINDOW_SETPOS: x = %d, y = %d", x, y);
  return runExport<TextWindow>(0, {}, [&](TextWindow& w) {
    w.setPosition(x, y);
    return 1;
  });
}

ZENTREL_EXPORT int TEXTWINDOW_SETTEXT(const char* text) {
  trace("zentrel.dll:TEXTWINDOW_SETTEXT: text = `%s'", text);
  return runExport<TextWindow>(0, {text}, [&](TextWindow& w) {
    // The text is stored as it is given, without the escaping that TEXTWINDOW_CREATE applies.
    w.setText(text);
    return 1;
  });
}

ZENTREL_EXPORT int TEXTWINDOW_SETFONT(const char* fontname, int fontsize) {
  trace("zentrel.dll:TEXTWINDOW_SETFONT: fontname = `%s', fontsize = %d", fontname, fontsize);
  return runExport<TextWindow>(0, {fontname}, [&](TextWindow& w) {
    // The fonts are made again at once when the window exists, but the window is redrawn only on
    // update or the next paint.
    w.setFont(fontname, fontsize);
    return 1;
  });
}

ZENTREL_EXPORT int TEXTWINDOW_UPDATE() {
  trace("zentrel.dll:TEXTWINDOW_UPDATE:");
  return runExport<TextWindow>(0, {}, [](TextWindow& w) { return w.update() ? 1 : 0; });
}

ZENTREL_EXPORT int TEXTWINDOW_GETWINDOWHEIGHT() {
  trace("zentrel.dll:TEXTWINDOW_GETWINDOWHEIGHT:");
  // Returns the stored height if either side has been set, otherwise the height measured from the
  // text.
  return runExport<TextWindow>(0, {}, [](TextWindow& w) { return w.windowHeight(); });
}

ZENTREL_EXPORT int TEXTWINDOW_GETWINDOWWIDTH() {
  trace("zentrel.dll:TEXTWINDOW_GETWINDOWWIDTH:");
  return runExport<TextWindow>(0, {}, [](TextWindow& w) { return w.windowWidth(); });
}
