// The MENU_ family: a popup menu of named items that a macro builds item by item over a window
// it names as owner, and shows at a screen point.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rulib/window/Window.h"
#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

struct MenuContext : FamilyContext {
  static constexpr Family family = Family::Menu;

  MenuContext();
  void release() noexcept override { owner.reset(); }

  // A new owner context (with an empty tree) for the window; the names stay taken.
  void setParent(HWND window);
  // Adds an item under the item named parent ("" for the top level); "" as id adds a separator.
  // 0 with the last error set when there is no owner, the id is taken or the parent is not in
  // the menu.
  int add(const std::string& parent, const std::string& id, const std::string& text);
  // Removes the first item named id with its submenu.
  int remove(const std::string& id);
  // Shows the menu at the screen point and returns the chosen item's name ("" for none).
  std::string show(int x, int y);
  // Empties the tree and the names; 0 without an owner.
  int clear();

  std::unique_ptr<rulib::window::WndContext> owner;
  std::vector<std::string> names;  // identifier -> name; entry 0 is "", a deleted item's entry too
  std::map<std::string, int> ids;  // name -> identifier

 private:
  void resetNames();
};

}  // namespace zentrel
