/*
 * Shows the modal search dialog of the BibTeX dialogs and hands its choices back to the caller.
 * run picks the template by narrowingMode_. OnInitDialog fills the text combo from the profile's
 * history and the check boxes from the profile's "Search" section, then subclasses the combo's
 * edit field. Only OK runs accept, which copies the boxes into options_, writes them back to the
 * profile and records the text in the history. After run the caller reads options(), text() and
 * narrowing().
 */
#include "zentrel/texproject/BibTeXSearchDialog.h"

#include <cstdio>

#include "zentrel/regex/Component.h"
#include "zentrel/regex/RegEx.h"
#include "zentrel/texproject/BibTeXDialogIds.h"

namespace zentrel {

using rulib::window::CheckBox;
using rulib::window::Combo;
using rulib::window::Dialog;

namespace {

constexpr char kSearch[] = "Search";
constexpr char kCaption[] = "BibTeXデータベースの検索";

// The check boxes and the profile keys they are kept under.
struct OptionBox {
  int id;
  const char* key;
  bool BibSearchOptions::*flag;
};
// This one table drives both OnInitDialog and accept, so each box, its profile key and its option
// flag stay paired. Values are written as "1" or "0" and read back as integer != 0.
constexpr OptionBox kOptionBoxes[] = {
    {IDC_BIBTEX_CASE, "CaseSense", &BibSearchOptions::caseSense},
    {IDC_BIBTEX_WORD, "word", &BibSearchOptions::word},
    {IDC_BIBTEX_FUZZY, "Fuzzy", &BibSearchOptions::fuzzy},
    {IDC_BIBTEX_REGEX, "RegEx", &BibSearchOptions::regular},
};

}  // namespace

bool BibTeX::SearchDialog::SearchStr::OnKey(Dialog& ctl, bool, WPARAM key, int) {
  // The combo is the parent of its edit field. Up or Down sends TRUE and opens the history list;
  // any other key sends FALSE and closes it.
  const BOOL open = key == VK_UP || key == VK_DOWN;
  SendMessageA(GetParent(ctl.handle()), CB_SHOWDROPDOWN, open, 0);
  return false;
}

INT_PTR BibTeX::SearchDialog::run(HWND owner) {
  return runModal(*this, owner, narrowingMode_ ? IDD_BIBTEX_NARROW : IDD_BIBTEX_SEARCH);
}

bool BibTeX::SearchDialog::OnInitDialog(Dialog& dlg) {
  dlg.setText(kCaption);
  const int v = HmJre::componentVersion();
  char version[64];
  std::snprintf(version, sizeof version, "HmJre.dll Version %d.%d", HmJre::versionMajor(v), HmJre::versionMinor(v));
  Dialog(dlg, IDC_BIBTEX_VERSION).setText(version);

  const Combo combo(dlg, IDC_BIBTEX_TEXT);
  // Sets no length limit, so long history texts stay whole.
  SendMessageA(combo.handle(), CB_LIMITTEXT, 0, 0);  // no limit: long history texts stay whole
  for (const std::string& text : profile_.history()) combo.add(text);
  for (const OptionBox& box : kOptionBoxes) CheckBox(dlg, box.id).setChecked(profile_.integer(kSearch, box.key) != 0);
  if (narrowingMode_) CheckBox(dlg, IDC_BIBTEX_NARROWING).setChecked(true);
  // The subclass is attached only when the combo has an edit field.
  if (HWND edit = combo.editHandle()) addSubclass(searchStr_, edit);
  return true;
}

bool BibTeX::SearchDialog::OnCommand(Dialog& dlg, int id, int) {
  switch (id) {
    case IDOK:
      // accept runs before EndDialog so the controls can still be read.
      accept(dlg);
      EndDialog(dlg.handle(), 1);
      return true;
    case IDCANCEL:
      EndDialog(dlg.handle(), 0);
      return true;
    case IDC_BIBTEX_YOPTION: {
      // A fresh object loads the component for its option dialog.
      HmJre::RegEx re;
      if (re.component().load(HmJre::componentPath())) {
        using OptionDialog = BOOL(WINAPI*)(HWND, int);
        if (auto show = reinterpret_cast<OptionDialog>(reinterpret_cast<void*>(re.component().proc("Fuzzy_OptionDialog")))) show(dlg.handle(), 0);
      }
      return true;
    }
    default: return false;
  }
}

void BibTeX::SearchDialog::accept(Dialog& dlg) {
  for (const OptionBox& box : kOptionBoxes) {
    const bool on = CheckBox(dlg, box.id).isChecked();
    options_.*box.flag = on;
    profile_.write(kSearch, box.key, on ? "1" : "0");
  }
  text_ = Dialog(dlg, IDC_BIBTEX_TEXT).text();
  // An empty text is not added to the history.
  if (!text_.empty()) profile_.recordHistory(text_);
  // Outside narrowing mode narrowing_ keeps its false default.
  if (narrowingMode_) narrowing_ = CheckBox(dlg, IDC_BIBTEX_NARROWING).isChecked();
}

}  // namespace zentrel
