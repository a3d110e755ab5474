// LISTBOX_CREATE, LISTBOX_SET, LISTBOX_DESTROY, LISTBOX_GETTEXT, LISTBOX_GETSELTEXT,
// LISTBOX_GETSEL, LISTBOX_SELECTFROMTEXT, LISTBOX_SETSEL, LISTBOX_ISCREATED, LISTBOX_UP,
// LISTBOX_GETCOMMONSTR, LISTBOX_GETCOUNT, LISTBOX_SETFONT, LISTBOX_SETSIZE, LISTBOX_SETPOS,
// LISTBOX_SETSHOW, LISTBOX_REDRAW, LISTBOX_GETWINDOWHEIGHT, LISTBOX_GETCOMMENTWINDOWHEIGHT.
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/ListBoxWnd.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

namespace {

// Row texts out of range come back as the empty text, never as a null pointer.
const char* orEmpty(const char* text) noexcept { return text ? text : kEmptyText; }

}  // namespace

ZENTREL_EXPORT int LISTBOX_CREATE(int hwnd, int x, int y, const char* listfile, const char* comment) {
  trace("zentrel.dll:LISTBOX_CREATE: hwnd = %d, x = %d, y = %d, listfile = `%s', comment = `%s'", hwnd, x, y, listfile,
        comment);
  // The context's options and collation go along, so LISTBOX_SET calls made before creation decide
  // how the list file is loaded; 0 when no window could be created.
  return runExport<ListBoxContext>(0, {listfile}, [&](ListBoxContext& l) {
    return l.wnd.create(windowOf(hwnd), x, y, listfile, comment, l.options, l.collation);
  });
}

ZENTREL_EXPORT int LISTBOX_SET(const char* set, int val) {
  trace("zentrel.dll:LISTBOX_SET: set = `%s',val = %d", set, val);
  return runExport<ListBoxContext>(0, {set}, [&](ListBoxContext& l) {
    // Any nonzero val turns the option on; an unknown name changes no option, yet the collation is
    // rebuilt and 1 comes back all the same.
    l.setOption(set, val != 0);
    return 1;
  });
}

ZENTREL_EXPORT int LISTBOX_DESTROY() {
  trace("zentrel.dll:LISTBOX_DESTROY:");
  return runExport<ListBoxContext>(0, {}, [](ListBoxContext& l) {
    // Does nothing when no window exists, and still answers 1.
    l.wnd.destroy();
    return 1;
  });
}

ZENTREL_EXPORT const char* LISTBOX_GETTEXT(int n) {
  trace("zentrel.dll:LISTBOX_GETTEXT: n = %d", n);
  // The row is copied into the window's result string, so the pointer holds until the next row
  // query; an out-of-range n yields the empty text.
  return runExport<ListBoxContext>(kEmptyText, {}, [&](ListBoxContext& l) { return orEmpty(l.wnd.text(n)); });
}

ZENTREL_EXPORT const char* LISTBOX_GETSELTEXT() {
  trace("zentrel.dll:LISTBOX_GETSELTEXT:");
  // With nothing selected the answer is the empty text rather than null.
  return runExport<ListBoxContext>(kEmptyText, {}, [](ListBoxContext& l) { return orEmpty(l.wnd.selectedText()); });
}

ZENTREL_EXPORT int LISTBOX_GETSEL() {
  trace("zentrel.dll:LISTBOX_GETSEL");
  return runExport<ListBoxContext>(-1, {}, [](ListBoxContext& l) { return l.wnd.list().selection(); });
}

ZENTREL_EXPORT int LISTBOX_SELECTFROMTEXT(const char* text) {
  trace("zentrel.dll:LISTBOX_SELECTFROMTEXT: text = `%s'", text);
  // Matches with the same options and collation the list was loaded with.
  return runExport<ListBoxContext>(-1, {text},
                                   [&](ListBoxContext& l) { return l.wnd.list().selectFromText(text, l.options, l.collation); });
}

ZENTREL_EXPORT int LISTBOX_SETSEL(int n, int sel) {
  trace("zentrel.dll:LISTBOX_SETSEL: n = %d,sel = %d", n, sel);
  return runExport<ListBoxContext>(0, {}, [&](ListBoxContext& l) {
    // Any nonzero sel selects; the window is then redrawn, which recentres the view on the current
    // row.
    l.wnd.setSelection(n, sel != 0);
    return 1;
  });
}

ZENTREL_EXPORT int LISTBOX_ISCREATED() {
  trace("zentrel.dll:LISTBOX_ISCREATED: ");
  return runExport<ListBoxContext>(0, {}, [](ListBoxContext& l) { return l.wnd.exists() ? 1 : 0; });
}

ZENTREL_EXPORT int LISTBOX_UP(int i, int sel) {
  trace("zentrel.dll:LISTBOX_UP: i = %d, sel = %d", i, sel);
  // 1 only when the list moved its position; the view then scrolls just far enough to show the new
  // row.
  return runExport<ListBoxContext>(0, {}, [&](ListBoxContext& l) { return l.wnd.up(i, sel != 0); });
}

ZENTREL_EXPORT const char* LISTBOX_GETCOMMONSTR(const char* text) {
  trace("zentrel.dll:LISTBOX_GETCOMMONSTR: text = `%s'", text);
  return runExport<ListBoxContext>(kEmptyText, {text}, [&](ListBoxContext& l) {
    // The prefix, computed with the context's collation, is copied into the shared result.
    return sharedResult().set(l.wnd.list().commonPrefix(text, l.collation));
  });
}

ZENTREL_EXPORT int LISTBOX_GETCOUNT() {
  trace("zentrel.dll:LISTBOX_GETCOUNT:");
  return runExport<ListBoxContext>(0, {}, [](ListBoxContext& l) { return l.wnd.list().count(); });
}

ZENTREL_EXPORT int LISTBOX_SETFONT(const char* fontname, int size) {
  trace("zentrel.dll:LISTBOX_SETFONT: fontname  =`%s', size = %d", fontname, size);
  return runExport<ListBoxContext>(0, {fontname}, [&](ListBoxContext& l) {
    l.wnd.setFont(fontname, size);
    return 1;
  });
}

ZENTREL_EXPORT int LISTBOX_SETSIZE(int v, int h) {
  trace("zentrel.dll:LISTBOX_SETSIZE: v = %d, h = %d", v, h);
  return runExport<ListBoxContext>(0, {}, [&](ListBoxContext& l) {
    // v is the row count and h the width in pixels, both clamped to 0..65535; the window takes
    // them at its next redraw.
    l.wnd.setSize(v, h);
    return 1;
  });
}

ZENTREL_EXPORT int LISTBOX_SETPOS(int x, int y) {
  trace("zentrel.dll:LISTBOX_SETPOS: x = %d, y = %d", x, y);
  return runExport<ListBoxContext>(0, {}, [&](ListBoxContext& l) {
    // Moves only an existing window and sets its size to zero; the next LISTBOX_REDRAW restores
    // the size from rows and width.
    l.wnd.setPos(x, y);
    return 1;
  });
}

ZENTREL_EXPORT int LISTBOX_SETSHOW(int show) {
  trace("zentrel.dll:LISTBOX_SETSHOW: show = %d", show);
  return runExport<ListBoxContext>(0, {}, [&](ListBoxContext& l) {
    // Only records the flag; the windows appear or hide at the next redraw or paint.
    l.wnd.setShow(show != 0);
    return 1;
  });
}

ZENTREL_EXPORT int LISTBOX_REDRAW() {
  trace("zentrel.dll:LISTBOX_REDRAW:");
  // 0 when no window exists.
  return runExport<ListBoxContext>(0, {}, [](ListBoxContext& l) { return l.wnd.redraw() ? 1 : 0; });
}

ZENTREL_EXPORT int LISTBOX_GETWINDOWHEIGHT() {
  trace("zentrel.dll:LISTBOX_GETWINDOWHEIGHT:");
  // Computed from the font and rows alone, with no window needed: each row is the font height plus
  // 2, plus 2 for the border, so a 16-pixel font over 6 rows gives 110.
  return runExport<ListBoxContext>(0, {}, [](ListBoxContext& l) { return l.wnd.windowHeight(); });
}

ZENTREL_EXPORT int LISTBOX_GETCOMMENTWINDOWHEIGHT() {
  trace("zentrel.dll:LISTBOX_GETCOMMENTWINDOWHEIGHT:");
  // One comment line: the font height plus 3.
  return runExport<ListBoxContext>(0, {}, [](ListBoxContext& l) { return l.wnd.commentWindowHeight(); });
}
