// MENU_SETPARENT, MENU_ADDMENU, MENU_DELETEMENU, MENU_CREATEPOPUPMENU, MENU_CLEAR.
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/Menu.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

ZENTREL_EXPORT int MENU_SETPARENT(int hwnd) {
  trace("zentrel.dll:MENU_SETPARENT: hwnd = %d", hwnd);
  // Any handle is stored as given, and the answer is always 1.
  return runExport<MenuContext>(0, {}, [&](MenuContext& m) {
    m.setParent(windowOf(hwnd));
    return 1;
  });
}

ZENTREL_EXPORT int MENU_ADDMENU(const char* parent, const char* id, const char* str) {
  trace("zentrel.dll:MENU_ADDMENU: parent = `%s', id = `%s', str = `%s'", parent, id, str);
  // Add and delete pass kCreateAfterCheck to the frame, unlike the other menu exports.
  return runExport<MenuContext>(0, {parent, id, str}, [&](MenuContext& m) { return m.add(parent, id, str); },
                                kCreateAfterCheck);
}

ZENTREL_EXPORT int MENU_DELETEMENU(const char* id) {
  trace("zentrel.dll:MENU_DELETEMENU: id = `%s'", id);
  return runExport<MenuContext>(0, {id}, [&](MenuContext& m) { return m.remove(id); }, kCreateAfterCheck);
}

ZENTREL_EXPORT const char* MENU_CREATEPOPUPMENU(int x, int y) {
  trace("zentrel.dll:MENU_CREATEPOPUPMENU: x = %d, y = %d", x, y);
  // The chosen name is copied into the shared result; the empty text when nothing was chosen or no
  // owner is set.
  return runExport<MenuContext>(kEmptyText, {}, [&](MenuContext& m) { return sharedResult().set(m.show(x, y)); });
}

ZENTREL_EXPORT int MENU_CLEAR() {
  trace("zentrel.dll:MENU_CLEAR:");
  // 0 when no owner was ever set or it was released.
  return runExport<MenuContext>(0, {}, [](MenuContext& m) { return m.clear(); });
}
