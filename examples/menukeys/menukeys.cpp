// Presses keys in the popup menu that another program of the session shows, the way a user
// would: waits for the menu to open, then posts each key to it, 300 ms apart.
//   menukeys KEY...     KEY: down, up, left, right, return, escape
// Exit code 0 when the keys went to a menu, 1 when no menu opened within 30 s, 2 for a bad key.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

BOOL CALLBACK findMenu(HWND window, LPARAM param) {
  char name[16] = {};
  if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) && std::strcmp(name, "#32768") == 0) {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  return TRUE;
}

HWND openMenu() {
  HWND menu = nullptr;
  EnumWindows(&findMenu, reinterpret_cast<LPARAM>(&menu));
  return menu;
}

}  // namespace

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    WPARAM key;
  } kKeys[] = {{"down", VK_DOWN},     {"up", VK_UP},         {"left", VK_LEFT},
               {"right", VK_RIGHT},   {"return", VK_RETURN}, {"escape", VK_ESCAPE}};
  std::vector<WPARAM> keys;
  for (int i = 1; i < argc; ++i) {
    WPARAM key = 0;
    for (const auto& k : kKeys) {
      if (std::strcmp(argv[i], k.name) == 0) key = k.key;
    }
    if (!key) {
      std::fprintf(stderr, "menukeys: unknown key %s\n", argv[i]);
      return 2;
    }
    keys.push_back(key);
  }
  HWND menu = nullptr;
  for (int wait = 0; wait < 300 && !(menu = openMenu()); ++wait) Sleep(100);
  if (!menu) {
    std::fprintf(stderr, "menukeys: no popup menu opened\n");
    return 1;
  }
  for (WPARAM key : keys) {
    Sleep(300);
    if (HWND current = openMenu()) menu = current;
    PostMessageA(menu, WM_KEYDOWN, key, 0);
  }
  return 0;
}
