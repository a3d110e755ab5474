// The BibTeX result dialog over the project's database: it lists the hits of the last search,
// gives back the chosen keys and searches again within them. BibTeX::SearchDialog takes the
// search text and options. Both keep their settings in the profile file the macro names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "rulib/window/BaseModalDlg.h"
#include "zentrel/texproject/BibDatabase.h"
#include "zentrel/texproject/BibSearch.h"
#include "zentrel/texproject/BibSearchProfile.h"

namespace zentrel {

class BibTeX : public rulib::window::BaseModalDlg {
 public:
  class SearchDialog;

  // The result list lives in the project beside the database and survives between calls.
  BibTeX(const BibDatabase& database, std::vector<BibEntry>& results)
      : database_(database), results_(results), profile_(std::string()) {}

  // BIBTEX_SEARCHDLG: the search dialog, then the search over all entries. The size of the
  // result list; 0 when cancelled (the list unchanged) or when the dialog could not be shown
  // (the system's message in the last error).
  int searchDialog(HWND owner, const std::string& profile);

  // BIBTEX_SHOWRESULT: the result dialog. True with the chosen keys joined by "," when it was
  // ended with OK or a double-click.
  bool showResult(HWND owner, const std::string& profile, std::string& keys);

  bool OnInitDialog(rulib::window::Dialog& dlg) override;
  bool OnDestroy(rulib::window::Dialog& dlg) override;
  bool OnCommand(rulib::window::Dialog& dlg, int id, int code) override;
  bool OnSize(rulib::window::Dialog& dlg, WPARAM type, int width, int height) override;
  INT_PTR OnMessage(rulib::window::Dialog& dlg, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Smallest size of the result dialog and smallest widths of its columns.
  static constexpr int kMinWidth = 400;
  static constexpr int kMinHeight = 200;
  static constexpr int kMinColumn[3] = {80, 180, 600};

 private:
  void fillList(HWND list) const;
  void cellText(NMHDR* header) const;
  LRESULT findKey(const NMHDR* header) const;
  void layout(HWND dlg, int width, int height) const;
  void narrow(rulib::window::Dialog& dlg);
  std::string selectedKeys(HWND list, bool firstOnly) const;

  const BibDatabase& database_;
  std::vector<BibEntry>& results_;
  BibSearchProfile profile_;
  std::string resultText_;
};

// Runs DialogBoxParamA through the object; -1 (the system's message in the last error) when
// owner is neither null nor a window or the dialog cannot be created.
INT_PTR runModal(rulib::window::BaseModalDlg& dialog, HWND owner, int templateId);

}  // namespace zentrel
