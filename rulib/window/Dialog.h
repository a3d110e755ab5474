// Wrappers of existing windows, usually controls of a dialog. A wrapper never destroys the
// window it wraps; build one on the stack per use.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "rulib/Scoped.h"
#include "rulib/window/Window.h"

namespace rulib::window {

class Dialog : public Wnd {
 public:
  explicit Dialog(HWND handle = nullptr) : Wnd(handle) {}
  explicit Dialog(const Wnd& other) : Wnd(other.handle()) {}
  Dialog(const Wnd& parent, int id) : Wnd(GetDlgItem(parent.handle(), id)) {}
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  bool setText(const std::string& text) const { return SetWindowTextA(handle_, text.c_str()) != FALSE; }
  std::string text() const;
  // The text read into a fixed buffer of 65535 characters.
  std::string textFixed() const;

  // Takes ownership of a font (deleted with the wrapper) and sets it on the window.
  void setOwnedFont(HFONT font);

 private:
  ScopedFont font_;
};

class Edit : public Dialog {
 public:
  using Dialog::Dialog;
};

class StaticText : public Dialog {
 public:
  using Dialog::Dialog;
};

class CheckBox : public Dialog {
 public:
  using Dialog::Dialog;
  bool isChecked() const { return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void setChecked(bool on) const { SendMessageA(handle_, BM_SETCHECK, on ? 1 : 0, 0); }
};

class List : public Dialog {
 public:
  using Dialog::Dialog;
  bool add(const std::string& text) const;
  bool insert(int index, const std::string& text) const;
  std::string itemText(int index) const;
  // Horizontal extent wide enough for the longest item (by characters) plus a scroll bar.
  void fitHorizontalExtent() const;
};

class Combo : public Dialog {
 public:
  using Dialog::Dialog;
  bool add(const std::string& text) const;
  // The combo's edit box (a null handle when it has none).
  HWND editHandle() const;
};

class Header : public Dialog {
 public:
  using Dialog::Dialog;
  int itemCount() const { return static_cast<int>(SendMessageA(handle_, 0x1200 /*HDM_GETITEMCOUNT*/, 0, 0)); }
};

class ListView : public Dialog {
 public:
  using Dialog::Dialog;
  HWND headerHandle() const;
  std::vector<std::string> row(int index) const;
  bool addRow(const std::vector<std::string>& cells) const;
  // One column per (width, title), in order.
  bool insertColumns(const std::vector<std::pair<int, std::string>>& columns) const;
};

}  // namespace rulib::window
