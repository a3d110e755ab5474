// Links the dialog half of the window library alone (as the settings program does): building
// this program fails when that half comes to need BaseWnd.
#include "rulib/window/BaseModalDlg.h"
#include "rulib/window/Menu.h"

int main() {
  rulib::window::BaseModalDlg dialog;
  rulib::window::PopupMenu menu;
  menu.add(1, "item");
  return dialog.instance() && menu.contains(1) ? 0 : 1;
}
