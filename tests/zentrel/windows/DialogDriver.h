// Drives a modal dialog from inside its own loop: a thread timer runs one step per tick against
// the dialog of this thread that is showing, so every posted key passes the dialog manager as
// typed keys do.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace orivel::test {

class DialogDriver {
 public:
  using Step = std::function<void(HWND dialog)>;

  // Runs call() (which opens a modal dialog) while the steps act on that dialog. When the
  // dialog is still open some ticks after the last step, it is closed (and closedByDriver set).
  template <class Call>
  static auto run(std::vector<Step> steps, Call call) {
    state() = State{};
    state().steps = std::move(steps);
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, &tick);
    auto result = call();
    KillTimer(nullptr, timer);
    return result;
  }

  static HWND dialog() { return state().dialog; }
  static bool closedByDriver() { return state().closedByDriver; }
  static bool sawDialog() { return state().dialog != nullptr; }

  // ---- steps
  static HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
  static std::string text(HWND window) {
    const int n = GetWindowTextLengthA(window);
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    s.resize(static_cast<std::size_t>(GetWindowTextA(window, s.data(), n + 1)));
    return s;
  }
  static std::vector<std::string> listItems(HWND list) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      std::string s(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)) + 1, '\0');
      s.resize(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()))));
      out.push_back(s);
    }
    return out;
  }
  static int selection(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)); }

  // Posts the key press (and release) to the focused control of the dialog.
  static Step key(WPARAM vk) {
    return [vk](HWND) {
      HWND target = GetFocus();
      PostMessageA(target, WM_KEYDOWN, vk, 1);
      PostMessageA(target, WM_KEYUP, vk, 0xC0000001);
    };
  }
  // Posts the characters to the focused control, one WM_CHAR each (single-byte texts).
  static Step chars(std::string text) {
    return [text](HWND) {
      for (unsigned char c : text) PostMessageA(GetFocus(), WM_CHAR, c, 1);
    };
  }
  // The text inserted at the caret as typing does (any text, Japanese too).
  static Step type(std::string text) {
    return [text](HWND) { SendMessageA(GetFocus(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str())); };
  }
  // Holds (or releases) a modifier key in this thread's key state.
  static Step hold(int vk, bool down) {
    return [vk, down](HWND) {
      BYTE keys[256];
      GetKeyboardState(keys);
      keys[vk] = down ? 0x80 : 0;
      SetKeyboardState(keys);
    };
  }
  static Step command(int id) {
    return [id](HWND dialog) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  }
  static Step close() {
    return [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); };
  }

 private:
  struct State {
    std::vector<Step> steps;
    std::size_t next = 0;
    int idle = 0;
    HWND dialog = nullptr;
    bool closedByDriver = false;
  };
  static State& state() {
    static State s;
    return s;
  }
  static BOOL CALLBACK findDialog(HWND window, LPARAM found) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "#32770" && IsWindowVisible(window)) {
      *reinterpret_cast<HWND*>(found) = window;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    State& s = state();
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    s.dialog = dialog;
    if (s.next < s.steps.size()) {
      s.steps[s.next++](dialog);
    } else if (++s.idle > 10) {
      s.closedByDriver = true;
      EndDialog(dialog, 0);
    }
  }
};

}  // namespace orivel::test
