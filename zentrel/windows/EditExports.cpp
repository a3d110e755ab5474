// EDIT_CREATE, EDIT_SETPOS.
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/Edit.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

// The owner arrives as an int that windowOf turns into a window. The returned text stays valid
// until the next run.
ZENTREL_EXPORT const char* EDIT_CREATE(int hwnd, const char* listfile, const char* title, const char* str) {
  trace("zentrel.dll:EDIT_CREATE: hwnd = %d, listfile = `%s', title = `%s', str = `%s'", hwnd, listfile, title, str);
  return runExport<Edit>(kEmptyText, {listfile, title}, [&](Edit& edit) {
    return edit.run(windowOf(hwnd), listfile, title, str);
  });
}

// Stores a position that the next OnInitDialog uses, only when both values are non-negative. The
// lambda gives 1.
ZENTREL_EXPORT int EDIT_SETPOS(int x, int y) {
  trace("zentrel.dll:EDIT_SETPOS: x = %d, y = %d", x, y);
  return runExport<Edit>(0, {}, [&](Edit& edit) {
    edit.setPosition(x, y);
    return 1;
  });
}
