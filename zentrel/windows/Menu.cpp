/*
 * Keeps the popup menu tree inside the owner's window context and maps macro names to numeric item
 * identifiers both ways. A new identifier is the current size of names, so identifiers only grow
 * until clear; a removed item's slot is emptied, not erased, keeping later indices valid. add and
 * remove fail, and show returns no name, until setParent has set an owner.
 */
#include "zentrel/windows/Menu.h"

#include "zentrel/frame/LastError.h"

namespace zentrel {
namespace {

const char kNoOwner[] = "親ウィンドウが指定されていません．";

void reportTaken(const std::string& name) { lastError().set("id：" + name + " は既に存在しています．"); }
void reportUnknown(const std::string& name) { lastError().set("id：" + name + " は存在しません．"); }

// Balances ShowCursor(TRUE) while a menu is up.
class CursorShown {
 public:
  CursorShown() noexcept { ShowCursor(TRUE); }
  ~CursorShown() { ShowCursor(FALSE); }
  CursorShown(const CursorShown&) = delete;
  CursorShown& operator=(const CursorShown&) = delete;
};

}  // namespace

MenuContext::MenuContext() { resetNames(); }

void MenuContext::resetNames() {
  // Slot 0 holds the empty name, so separators and an empty choice map to identifier 0 and the
  // name "".
  names.assign(1, std::string());
  ids.clear();
  ids.emplace(std::string(), 0);
}

void MenuContext::setParent(HWND window) {
  owner.reset();
  owner = std::make_unique<rulib::window::WndContext>(window);
}

int MenuContext::add(const std::string& parent, const std::string& id, const std::string& text) {
  if (!owner) {
    lastError().set(kNoOwner);
    return 0;
  }
  rulib::window::PopupMenu& tree = owner->menu();
  int parentId = 0;
  if (!parent.empty()) {
    const auto known = ids.find(parent);
    // A name whose item left the tree (inside a deleted submenu, or before the owner was set
    // again) has nothing that could take children.
    if (known == ids.end() || !tree.contains(known->second)) {
      reportUnknown(parent);
      return 0;
    }
    parentId = known->second;
  }
  auto addToTree = [&](int newId) { return parent.empty() ? tree.add(newId, text) : tree.add(parentId, newId, text); };
  // A separator gets identifier 0 and no name entry, so any number of them can be added.
  if (id.empty()) return addToTree(0) ? 1 : 0;
  if (ids.count(id)) {
    reportTaken(id);
    return 0;
  }
  const int newId = static_cast<int>(names.size());
  // Reserving first means push_back cannot throw once the item is in the tree; a failing map
  // insert undoes both.
  names.reserve(names.size() + 1);
  if (!addToTree(newId)) return 0;
  names.push_back(id);
  try {
    ids.emplace(id, newId);
  } catch (...) {
    names.pop_back();
    tree.remove(newId);
    throw;
  }
  return 1;
}

int MenuContext::remove(const std::string& id) {
  if (!owner) {
    lastError().set(kNoOwner);
    return 0;
  }
  const auto known = ids.find(id);
  if (known == ids.end()) {
    reportUnknown(id);
    return 0;
  }
  if (!owner->menu().remove(known->second)) return 0;
  names[static_cast<std::size_t>(known->second)].clear();
  ids.erase(known);
  return 1;
}

std::string MenuContext::show(int x, int y) {
  if (!owner) return {};
  CursorShown cursor;
  POINT p{x, y};
  ScreenToClient(owner->handle(), &p);
  DWORD error = 0;
  const int chosen = owner->menu().track(p.x, p.y, owner->defaultMenuItem(), &error);
  // Only an answer of 0 records track's error code.
  if (chosen == 0) lastError().setWin32(error);
  // Negative or out-of-range answers yield the empty name.
  if (chosen <= 0 || static_cast<std::size_t>(chosen) >= names.size()) return {};
  return names[static_cast<std::size_t>(chosen)];
}

int MenuContext::clear() {
  if (!owner) return 0;
  owner->menu().clear();
  resetNames();
  return 1;
}

}  // namespace zentrel
