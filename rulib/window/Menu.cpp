/*
 * Keeps menu entries as a tree in which an item with a submenu owns a nested PopupMenu, and turns
 * that tree into a Win32 popup menu only for the duration of track. Searches go depth first, each
 * item's submenu before the item itself, so the first match can lie below an earlier item with the
 * same identifier.
 */
#include "rulib/window/Menu.h"

#include "rulib/Scoped.h"
#include "rulib/window/Window.h"

namespace rulib::window {


bool PopupMenu::contains(int id) const {
  // Separators all carry 0, so 0 never counts as present and any number of separators can be
  // added.
  if (id == 0) return false;
  for (const MenuItem& item : items_) {
    if (item.submenu && item.submenu->contains(id)) return true;
    if (item.id == id) return true;
  }
  return false;
}

MenuItem* PopupMenu::findFirst(int id) {
  for (MenuItem& item : items_) {
    if (item.submenu) {
      if (MenuItem* found = item.submenu->findFirst(id)) return found;
    }
    if (item.id == id) return &item;
  }
  return nullptr;
}

bool PopupMenu::add(int id, const std::string& text) {
  if (id != 0 && contains(id)) return false;
  MenuItem item;
  item.text = text;
  item.id = id;
  items_.push_back(std::move(item));
  return true;
}

bool PopupMenu::add(int parentId, int id, const std::string& text) {
  // The parent may be any item, including a separator when parentId is 0, and the new identifier
  // is not checked against the tree.
  MenuItem* parent = findFirst(parentId);
  if (!parent) return false;
  if (!parent->submenu) parent->submenu = std::make_unique<PopupMenu>(owner_);
  MenuItem item;
  item.text = text;
  item.id = id;
  parent->submenu->items_.push_back(std::move(item));
  return true;
}

bool PopupMenu::remove(int id) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].submenu && items_[i].submenu->remove(id)) return true;
    if (items_[i].id == id) {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool PopupMenu::build(HMENU menu, int defaultId) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const MenuItem& item = items_[i];
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE;
    info.wID = static_cast<UINT>(item.id);
    if (item.id == 0) {
      info.fType = MFT_SEPARATOR;
    } else {
      info.fType = MFT_STRING;
      info.dwTypeData = const_cast<char*>(item.text.c_str());
      info.cch = static_cast<UINT>(item.text.size());
    }
    // DestroyMenu takes a submenu's own submenus with it.
    ScopedMenu sub;
    if (item.submenu) {
      sub.reset(CreateMenu());
      // On failure sub still owns the new menu, so it is destroyed together with whatever was
      // built into it.
      if (!sub || !item.submenu->build(sub.get(), defaultId)) return false;
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub.get();
    }
    if (!InsertMenuItemA(menu, static_cast<UINT>(i), TRUE, &info)) return false;
    sub.release();  // the menu holds it now
    // Each level compares against defaultId, so every level containing that identifier gets its
    // own default item.
    if (item.id != 0 && item.id == defaultId) SetMenuDefaultItem(menu, static_cast<UINT>(i), TRUE);
  }
  return true;
}

int PopupMenu::track(int x, int y, int defaultId, DWORD* error) const {
  DWORD failure = 0;
  // The code given for a failure is this call's own: a refused build need not set one.
  SetLastError(ERROR_SUCCESS);
  const ScopedMenu menu(CreatePopupMenu());
  if (!menu) {
    if (error) *error = GetLastError();
    return 0;
  }
  int chosen = 0;
  if (build(menu.get(), defaultId)) {
    POINT p{x, y};
    // TrackPopupMenu takes a screen point, so the client-area point is converted first.
    ClientToScreen(owner_, &p);
    // A dismissed menu need not set an error; the code given then is this call's, not an older one.
    SetLastError(ERROR_SUCCESS);
    // TPM_RETURNCMD makes the call return the chosen identifier instead of posting WM_COMMAND, and
    // TPM_NONOTIFY keeps notification messages from the owner.
    chosen = static_cast<int>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY, p.x, p.y, 0, owner_, nullptr));
    if (chosen == 0) failure = GetLastError();
  } else {
    failure = GetLastError();
  }
  // A non-zero choice leaves *error untouched.
  if (error && chosen == 0) *error = failure;
  return chosen;
}

}  // namespace rulib::window
