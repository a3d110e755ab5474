// The search dialog of the BibTeX dialogs: search text with its history, the options, the fuzzy
// search settings of the regular-expression component.
#pragma once

#include <string>

#include "rulib/window/SubClassDlg.h"
#include "zentrel/texproject/BibTeX.h"

namespace zentrel {

class BibTeX::SearchDialog : public rulib::window::BaseModalDlg {
 public:
  // The search field: the arrow keys open the history list, every other key closes it.
  class SearchStr : public rulib::window::SubClassDlg {
   public:
    bool OnKey(rulib::window::Dialog& ctl, bool down, WPARAM key, int repeat) override;
  };

  // narrowing: opened from the result dialog (template 119, with the 絞り込み検索 box).
  SearchDialog(const BibSearchProfile& profile, bool narrowing) : profile_(profile), narrowingMode_(narrowing) {}

  // The dialog modally; 1 for OK, 0 for Cancel, -1 when it could not be shown.
  INT_PTR run(HWND owner);

  const BibSearchOptions& options() const noexcept { return options_; }
  const std::string& text() const noexcept { return text_; }
  bool narrowing() const noexcept { return narrowing_; }

  bool OnInitDialog(rulib::window::Dialog& dlg) override;
  bool OnCommand(rulib::window::Dialog& dlg, int id, int code) override;

 private:
  void accept(rulib::window::Dialog& dlg);

  const BibSearchProfile& profile_;
  bool narrowingMode_;
  BibSearchOptions options_;
  bool narrowing_ = false;
  std::string text_;
  SearchStr searchStr_;
};

}  // namespace zentrel
