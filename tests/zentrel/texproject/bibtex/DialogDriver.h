// Drives the modal dialogs of zentrel.dll from inside their own message loops: a thread timer
// runs one step per dialog that comes up, each step waiting for the innermost enabled dialog of
// this thread with its caption. Buttons are posted, so that a nested dialog starts only after the
// step returned. A script that stalls for 20 seconds cancels what is open, so a failing check
// cannot hang the test.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace bibtex_test {

inline std::string windowText(HWND w) {
  const int n = GetWindowTextLengthA(w);
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0) + 2, '\0');
  const int got = GetWindowTextA(w, &text[0], static_cast<int>(text.size()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

inline std::string className(HWND w) {
  char buffer[64] = {};
  GetClassNameA(w, buffer, sizeof buffer);
  return buffer;
}

inline void press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline void setChecked(HWND dialog, int id, bool on) {
  SendDlgItemMessageA(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

inline bool isChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The message box text (its static control).
inline std::string messageText(HWND box) { return windowText(GetDlgItem(box, 0xFFFF)); }

// The rows of a list view: the cells of each row.
inline std::vector<std::vector<std::string>> listRows(HWND list) {
  std::vector<std::vector<std::string>> rows;
  const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  const HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  const int columns = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  std::vector<char> buffer(8192);
  for (int r = 0; r < count; ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < columns; ++c) {
      LVITEMA item{};
      item.iSubItem = c;
      item.pszText = buffer.data();
      item.cchTextMax = static_cast<int>(buffer.size());
      const LRESULT n = SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
      cells.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Selects exactly the given rows (all rows for {-1}).
inline void selectRows(HWND list, const std::vector<int>& rows) {
  LVITEMA none{};
  none.stateMask = LVIS_SELECTED;
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  for (int row : rows) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
}

class DialogDriver {
 public:
  struct Step {
    std::string caption;                // the dialog the step waits for
    std::function<void(HWND)> action;   // works it; must post, never send, a button press
  };

  DialogDriver() = default;
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  DialogDriver& on(const std::string& caption, std::function<void(HWND)> action) {
    steps_.push_back({caption, std::move(action)});
    return *this;
  }

  // Runs call (an export that shows dialogs) with the steps that have not run yet; its result.
  template <class Call>
  auto run(Call&& call) {
    current() = this;
    waited_ = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &DialogDriver::tick);
    auto result = call();
    KillTimer(nullptr, timer);
    current() = nullptr;
    return result;
  }

  std::size_t stepsRun() const { return next_; }
  bool complete() const { return next_ == steps_.size(); }
  bool stalled() const { return stalled_; }
  // Captions of the dialogs seen while no step was waiting for them, or after the script ended.
  const std::vector<std::string>& unexpected() const { return unexpected_; }

 private:
  static DialogDriver*& current() {
    static DialogDriver* driver = nullptr;
    return driver;
  }

  static BOOL CALLBACK findActive(HWND w, LPARAM p) {
    if (IsWindowVisible(w) && IsWindowEnabled(w) && className(w) == "#32770") {
      *reinterpret_cast<HWND*>(p) = w;
      return FALSE;
    }
    return TRUE;
  }

  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* self = current();
    if (!self || self->busy_) return;
    self->busy_ = true;
    self->step();
    self->busy_ = false;
  }

  void step() {
    HWND active = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findActive, reinterpret_cast<LPARAM>(&active));
    if (!active) return;
    // Posted messages come before the next timer message, so what a step posted has been
    // handled by now.
    const std::string caption = windowText(active);
    if (next_ < steps_.size() && caption == steps_[next_].caption) {
      const Step& s = steps_[next_++];
      s.action(active);
      waited_ = 0;
      return;
    }
    if (++waited_ < 1000) return;
    // Nothing the script expects for 20 seconds: close the dialog.
    stalled_ = true;
    unexpected_.push_back(caption);
    waited_ = 0;
    PostMessageA(active, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  unsigned waited_ = 0;
  bool busy_ = false;
  bool stalled_ = false;
  std::vector<std::string> unexpected_;
};

}  // namespace bibtex_test
