// A tree of popup-menu entries, built into a Win32 menu and tracked on demand.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace rulib::window {

class PopupMenu;

// Identifier 0 is a separator.
struct MenuItem {
  std::string text;
  int id = 0;
  std::unique_ptr<PopupMenu> submenu;
};

class PopupMenu {
 public:
  explicit PopupMenu(HWND owner = nullptr) : owner_(owner) {}
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  HWND owner() const noexcept { return owner_; }
  const std::vector<MenuItem>& items() const noexcept { return items_; }

  // False for 0; true when an item anywhere in the tree has the identifier.
  bool contains(int id) const;
  // Appends a top-level item; fails for a non-zero identifier already in the tree.
  bool add(int id, const std::string& text);
  // Appends under the first item with parentId (its submenu, created when it has none).
  // Fails when no such item exists; nothing changes then.
  bool add(int parentId, int id, const std::string& text);
  // Removes the first item with the identifier (depth first) with its submenu tree.
  bool remove(int id);
  void clear() noexcept { items_.clear(); }

  // Inserts the items into a Win32 menu; the item with defaultId is made the default.
  // False when a call fails (what was inserted stays).
  bool build(HMENU menu, int defaultId) const;
  // Shows the menu at a point in the owner's client area and returns the chosen identifier, 0 for
  // none. With 0, *error (when given) receives the Win32 code of the failure (0 when the menu was
  // only dismissed).
  int track(int x, int y, int defaultId = -1, DWORD* error = nullptr) const;

 private:
  MenuItem* findFirst(int id);

  HWND owner_;
  std::vector<MenuItem> items_;
};

}  // namespace rulib::window
