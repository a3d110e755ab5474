/*
 * Implements the settings dialogs: a main dialog listing the commands and menus of a Settings
 * object, and nested dialogs that edit one command, one menu or one menu item's argument. Each
 * dialog records its window in the shared session while it is open and clears it on destroy, so
 * the execute commands AppShow, AppHide and AppClose that MainDlg registers with the DDE server
 * can reach every open window. The editors work on a copy in working_ and write it back to the
 * caller only when the dialog ends with 1; MainDlg then puts the result into Settings and its list
 * box at the same index. The main dialog announces AppClose over DDE whenever it ends.
 */
#include "pelbrin_p/Dialogs.h"

#include <boost/bind/bind.hpp>

#include <initializer_list>

#include "pelbrin_p/resource.h"
#include "rulib/Scoped.h"
#include "rulib/window/Menu.h"

namespace pelbrin {

using rulib::window::CheckBox;
using rulib::window::Edit;
using rulib::window::List;
using rulib::window::PopupMenu;
using rulib::window::Wnd;

const char kCaption[] = "Orivel設定";

namespace {

enum Answer { kOk = 0, kYes = 1 };
enum Kind { kMbOk = 0, kMbYesNo = 3 };

int message(HWND owner, const std::string& text, int kind) { return Wnd(owner).messageBox(text.c_str(), kCaption, kind); }

// LB_GETCURSEL gives -1 when nothing is selected, and every caller treats a negative result as no
// selection.
int selection(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)); }
int selection(const Dialog& dlg, int id) { return selection(GetDlgItem(dlg.handle(), id)); }
void select(HWND list, int index) { SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

// Replaces the entry at index with text.
void replaceEntry(const List& list, int index, const std::string& text) {
  // Delete and insert at the same index keep the entry's place; callers that want it selected
  // select it again.
  SendMessageA(list.handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  list.insert(index, text);
}

// Moves entry `from` of a list box to `to` and selects it there.
void moveEntry(const List& list, int from, int to) {
  // The text is read before the delete, since afterwards the index names another entry; `to`
  // counts in the list without the removed entry, which for the one-step moves here is the target
  // slot.
  const std::string text = list.itemText(from);
  SendMessageA(list.handle(), LB_DELETESTRING, static_cast<WPARAM>(from), 0);
  list.insert(to, text);
  select(list.handle(), to);
}

// A right-button press selects the entry under the pointer as a left press would.
void pressLeft(const Dialog& ctl, const MousePos& pos) {
  // The coordinates are packed as 16-bit words, as in the list box's own mouse messages.
  const LPARAM at = MAKELPARAM(static_cast<WORD>(pos.x), static_cast<WORD>(pos.y));
  SendMessageA(ctl.handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(ctl.handle(), WM_LBUTTONUP, 0, at);
}

std::string systemReason(unsigned long code) {
  // The scoped holder takes the buffer that FormatMessageA allocates.
  rulib::ScopedLocal<char*> text;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(text.put()), 0, nullptr);
  // When the system has no text for the code, the fixed label followed by the number is used, e.g.
  // code 5 gives the label and "5".
  return n && text ? std::string(text.get(), n) : "エラーコード " + std::to_string(code);
}

}  // namespace

// ---- Input -------------------------------------------------------------------------------

bool Input::run(const Dialog& owner, std::string& text) {
  // The caller's text changes only when the dialog ends with 1; cancel or close leaves it
  // untouched.
  text_ = text;
  if (DoModal(&owner, IDD_PELBRIN_ARGUMENT) != 1) return false;
  text = text_;
  return true;
}

bool Input::OnInitDialog(Dialog& dlg) {
  // Recorded so that appShow, appHide and appClose reach this window while it is open.
  session_.argument = dlg.handle();
  Edit(dlg, IDC_ARGUMENT_EDIT).setText(text_);
  return true;
}

bool Input::OnCommand(Dialog& dlg, int id, int) {
  if (id == IDOK) {
    text_ = Edit(dlg, IDC_ARGUMENT_EDIT).text();
    EndDialog(dlg.handle(), 1);
    return true;
  }
  if (id == IDCANCEL) {
    EndDialog(dlg.handle(), 0);
    return true;
  }
  return false;
}

bool Input::OnDestroy(Dialog&) {
  // Cleared so that DDE commands stop reaching the window once it is gone.
  session_.argument = nullptr;
  return false;
}

// ---- EditProgram -------------------------------------------------------------------------

bool EditProgram::runNew(const Dialog& owner, CommandData& command) {
  // A fresh CommandData: its empty Title makes OnInitDialog show defaults, and a cancelled dialog
  // leaves `command` untouched.
  CommandData fresh;
  if (!run(owner, fresh)) return false;
  command = fresh;
  return true;
}

bool EditProgram::runEdit(const Dialog& owner, CommandData& command) { return run(owner, command); }

bool EditProgram::run(const Dialog& owner, CommandData& command) {
  working_ = command;
  // The SetSet poke is registered only while this dialog runs; a client's poke replaces
  // working_.Set, which the detail button sends back out and OK keeps.
  session_.dde.addPoke("SetSet", boost::bind(&EditProgram::onSetSet, this, boost::placeholders::_1));
  const INT_PTR result = DoModal(&owner, IDD_PELBRIN_COMMAND);
  session_.dde.removePoke("SetSet");
  // On cancel the poked Set is discarded with the rest of working_.
  if (result != 1) return false;
  command = working_;
  return true;
}

bool EditProgram::onSetSet(const std::string& text) {
  working_.Set = text;
  return true;
}

bool EditProgram::OnInitDialog(Dialog& dlg) {
  session_.command = dlg.handle();
  int kind = IDC_COMMAND_COMPILE;
  // An empty Title marks a new command: only argument and directory get their default text, and
  // compile stays chosen.
  if (working_.Title.empty()) {
    Edit(dlg, IDC_COMMAND_ARGUMENT).setText("%B");
    Edit(dlg, IDC_COMMAND_DIR).setText("%D");
  } else {
    Edit(dlg, IDC_TITLE).setText(working_.Title);
    Edit(dlg, IDC_COMMAND_PROGRAM).setText(working_.Program);
    Edit(dlg, IDC_COMMAND_ARGUMENT).setText(working_.Argument);
    Edit(dlg, IDC_COMMAND_DIR).setText(working_.Dir);
    Edit(dlg, IDC_COMMAND_MACRO).setText(working_.Macro);
    // Any stored type other than run or compile, the empty one included, selects the macro button.
    if (working_.ExecType == "run")
      kind = IDC_COMMAND_RUN;
    else if (working_.ExecType != "compile")
      kind = IDC_COMMAND_MACRO_KIND;
  }
  // Checks `kind` and clears the other buttons of the range from compile to macro kind.
  CheckRadioButton(dlg.handle(), IDC_COMMAND_COMPILE, IDC_COMMAND_MACRO_KIND, kind);
  applyStates(dlg);
  return true;
}

void EditProgram::applyStates(Dialog& dlg) const {
  // Macro kind makes program and argument read-only and the macro edit writable; the directory is
  // editable only for compile, and the detail button works only for macro.
  const bool macro = CheckBox(dlg, IDC_COMMAND_MACRO_KIND).isChecked();
  const bool compile = CheckBox(dlg, IDC_COMMAND_COMPILE).isChecked();
  const auto readOnly = [&](int id, bool on) { SendDlgItemMessageA(dlg.handle(), id, EM_SETREADONLY, on, 0); };
  readOnly(IDC_COMMAND_PROGRAM, macro);
  readOnly(IDC_COMMAND_ARGUMENT, macro);
  readOnly(IDC_COMMAND_DIR, !compile);
  readOnly(IDC_COMMAND_MACRO, !macro);
  EnableWindow(GetDlgItem(dlg.handle(), IDC_COMMAND_DETAIL), macro);
}

bool EditProgram::OnCommand(Dialog& dlg, int id, int) {
  switch (id) {
    case IDC_COMMAND_COMPILE:
    case IDC_COMMAND_RUN:
    case IDC_COMMAND_MACRO_KIND: applyStates(dlg); return true;
    case IDC_COMMAND_DETAIL:
      // The macro text, a newline and the current Set go to the advising DDE client as the
      // announce text.
      if (CheckBox(dlg, IDC_COMMAND_MACRO_KIND).isChecked())
        session_.dde.announce(Edit(dlg, IDC_COMMAND_MACRO).text() + "\n" + working_.Set);
      return true;
    case IDOK: {
      const std::string title = Edit(dlg, IDC_TITLE).text();
      // A non-empty problem text is shown and the dialog stays open for another try.
      const std::string problem = titleProblem(title, working_.Title, [this](const std::string& t) {
        return settings_->commandTitleExists(t);
      });
      if (!problem.empty()) {
        message(dlg.handle(), problem, kMbOk);
        return true;
      }
      working_.Title = title;
      working_.Program = Edit(dlg, IDC_COMMAND_PROGRAM).text();
      working_.Argument = Edit(dlg, IDC_COMMAND_ARGUMENT).text();
      working_.Dir = Edit(dlg, IDC_COMMAND_DIR).text();
      working_.Macro = Edit(dlg, IDC_COMMAND_MACRO).text();
      // The buttons map back to an ExecType; since OnInitDialog shows any unknown stored type as
      // macro, OK saves such a command as execmacro.
      if (CheckBox(dlg, IDC_COMMAND_COMPILE).isChecked())
        working_.ExecType = "compile";
      else if (CheckBox(dlg, IDC_COMMAND_RUN).isChecked())
        working_.ExecType = "run";
      else
        working_.ExecType = "execmacro";
      EndDialog(dlg.handle(), 1);
      return true;
    }
    case IDCANCEL: EndDialog(dlg.handle(), 0); return true;
    default: return false;
  }
}

bool EditProgram::OnDestroy(Dialog&) {
  session_.command = nullptr;
  return false;
}

// ---- EditMenu ----------------------------------------------------------------------------

bool EditMenu::runNew(const Dialog& owner, MenuData& menu, const std::vector<std::string>& commandTitles) {
  // As for commands, a cancelled new menu leaves `menu` untouched.
  MenuData fresh;
  if (!run(owner, fresh, commandTitles)) return false;
  menu = fresh;
  return true;
}

bool EditMenu::runEdit(const Dialog& owner, MenuData& menu, const std::vector<std::string>& commandTitles) {
  return run(owner, menu, commandTitles);
}

bool EditMenu::run(const Dialog& owner, MenuData& menu, const std::vector<std::string>& commandTitles) {
  working_ = menu;
  titles_ = commandTitles;
  // The item list is given its MenuList handler before the dialog runs.
  addSubclass(IDC_MENU_ITEMS, itemList_);
  if (DoModal(&owner, IDD_PELBRIN_MENU) != 1) return false;
  menu = working_;
  return true;
}

bool EditMenu::OnInitDialog(Dialog& dlg) {
  session_.menu = dlg.handle();
  const List items(dlg, IDC_MENU_ITEMS);
  // The item list holds one entry per working_.items element in the same order; each change below
  // alters both at the same index.
  for (const MenuItemData& item : working_.items) items.add(itemDisplayText(item));
  const List all(dlg, IDC_MENU_ALL_COMMANDS);
  for (const std::string& title : titles_) all.add(title);
  if (!working_.Title.empty()) Edit(dlg, IDC_TITLE).setText(working_.Title);
  items.fitHorizontalExtent();
  all.fitHorizontalExtent();
  return true;
}

void EditMenu::editArgument(int index) {
  // Indexes out of range, and a dialog already closed, are ignored.
  if (index < 0 || index >= static_cast<int>(working_.items.size()) || !dialog()) return;
  Input input(session_);
  std::string argument = working_.items[index].CommandArg;
  if (!input.run(*dialog(), argument)) return;
  // The nested dialog runs its own loop, and a DDE AppClose can end this dialog meanwhile; then
  // its list no longer exists.
  if (!dialog()) return;  // closed meanwhile
  working_.items[index].CommandArg = argument;
  const List items(*dialog(), IDC_MENU_ITEMS);
  replaceEntry(items, index, itemDisplayText(working_.items[index]));
  select(items.handle(), index);
  items.fitHorizontalExtent();
}

bool EditMenu::OnCommand(Dialog& dlg, int id, int) {
  const List items(dlg, IDC_MENU_ITEMS);
  switch (id) {
    case IDC_MENU_ADD: {
      // The chosen command's title becomes a new item; its other fields keep their MenuItemData
      // defaults.
      const int chosen = selection(dlg, IDC_MENU_ALL_COMMANDS);
      if (chosen < 0) return true;
      MenuItemData item;
      item.Command = List(dlg, IDC_MENU_ALL_COMMANDS).itemText(chosen);
      working_.items.push_back(item);
      items.add(itemDisplayText(item));
      items.fitHorizontalExtent();
      return true;
    }
    case IDC_MENU_REMOVE: {
      const int chosen = selection(items.handle());
      // Checked against working_.items as well, so list and items stay aligned.
      if (chosen < 0 || chosen >= static_cast<int>(working_.items.size())) return true;
      SendMessageA(items.handle(), LB_DELETESTRING, static_cast<WPARAM>(chosen), 0);
      working_.items.erase(working_.items.begin() + chosen);
      return true;
    }
    case IDC_UP:
    case IDC_DOWN: {
      const int chosen = selection(items.handle());
      // Up targets chosen - 1 and down chosen + 1; e.g. up on the first entry gives -1 and nothing
      // moves.
      const int target = chosen + (id == IDC_UP ? -1 : 1);
      if (chosen < 0 || target < 0 || target >= static_cast<int>(working_.items.size())) return true;
      // A copy, since erase would leave a reference to the removed element.
      const MenuItemData item = working_.items[chosen];
      working_.items.erase(working_.items.begin() + chosen);
      working_.items.insert(working_.items.begin() + target, item);
      moveEntry(items, chosen, target);
      return true;
    }
    case IDOK: {
      const std::string title = Edit(dlg, IDC_TITLE).text();
      const std::string problem =
          titleProblem(title, working_.Title, [this](const std::string& t) { return settings_->menuTitleExists(t); });
      if (!problem.empty()) {
        message(dlg.handle(), problem, kMbOk);
        return true;
      }
      working_.Title = title;
      EndDialog(dlg.handle(), 1);
      return true;
    }
    case IDCANCEL: EndDialog(dlg.handle(), 0); return true;
    default: return false;
  }
}

bool EditMenu::OnDestroy(Dialog&) {
  session_.menu = nullptr;
  return false;
}

bool EditMenu::MenuList::OnLButtonDown(Dialog& ctl, const MousePos&, bool doubleClick) {
  // A single press is left to the list box's normal handling; a double-click edits the selected
  // item's argument.
  if (!doubleClick) return false;
  const int chosen = selection(ctl.handle());
  if (chosen >= 0) owner_.editArgument(chosen);
  return true;
}

bool EditMenu::MenuList::OnRButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) {
  // A double right-click is taken without showing the menu.
  if (doubleClick) return true;
  // The entry under the pointer is selected first, so the menu acts on it.
  pressLeft(ctl, pos);
  PopupMenu menu(ctl.handle());
  menu.add(1, "引数を編集");
  // 1 is the only entry's id; any other result leaves the item as it is.
  if (menu.track(pos.x, pos.y) == 1) {
    const int chosen = selection(ctl.handle());
    if (chosen >= 0) owner_.editArgument(chosen);
  }
  return true;
}

// ---- MainDlg -----------------------------------------------------------------------------

MainDlg::MainDlg(DdeServer& dde)
    : session_(dde), commandList_(*this, &settings_), menuList_(*this, &settings_) {
  // The three execute commands act on the windows recorded in session_ and call into this object.
  dde.addExecute("AppShow", boost::bind(&MainDlg::appShow, this));
  dde.addExecute("AppHide", boost::bind(&MainDlg::appHide, this));
  dde.addExecute("AppClose", boost::bind(&MainDlg::appClose, this));
}

bool MainDlg::load(const std::string& path) {
  // The path is kept for save even when loading fails.
  path_ = path;
  return settings_.load(path);
}

int MainDlg::run() {
  // Both lists get their mouse handlers before the dialog runs.
  addSubclass(IDC_MAIN_COMMANDS, commandList_);
  addSubclass(IDC_MAIN_MENUS, menuList_);
  // Any end code other than 1 is reported as 0.
  return DoModal(nullptr, IDD_PELBRIN_MAIN) == 1 ? 1 : 0;
}

bool MainDlg::appShow() {
  // Shown outermost first and hidden innermost first; a null entry is a dialog that is not open.
  for (HWND w : {session_.main, session_.menu, session_.command, session_.argument}) {
    if (!w) continue;
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
  }
  return true;
}

bool MainDlg::appHide() {
  for (HWND w : {session_.argument, session_.menu, session_.command, session_.main}) {
    if (!w) continue;
    ShowWindow(w, SW_HIDE);
    UpdateWindow(w);
  }
  return true;
}

bool MainDlg::appClose() {
  // Innermost first: each sub-dialog's loop must end before the one it was opened from. Posted,
  // so that the macro has its acknowledgment before the dialogs announce their end and the
  // program shuts its service down.
  for (HWND w : {session_.argument, session_.menu, session_.command, session_.main})
    if (w) PostMessageA(w, WM_CLOSE, 0, 0);
  return true;
}

bool MainDlg::OnInitDialog(Dialog& dlg) {
  // Recorded so the DDE commands can show, hide and close the main window.
  session_.main = dlg.handle();
  const List commands(dlg, IDC_MAIN_COMMANDS);
  // List indexes match Settings indexes, which every handler below relies on.
  for (const CommandData& c : settings_.commands()) commands.add(c.Title);
  const List menus(dlg, IDC_MAIN_MENUS);
  for (const MenuData& m : settings_.menus()) menus.add(m.Title);
  commands.fitHorizontalExtent();
  menus.fitHorizontalExtent();
  return true;
}

void MainDlg::save(Dialog& dlg) {
  const std::string caption = dlg.text();
  // The caption shows a busy text during the write and is restored only on failure.
  dlg.setText("Orivel：データを書き込み中……");
  const SaveResult saved = settings_.save(path_);
  if (!saved.ok) {
    dlg.setText(caption);
    // A reason text from Settings is preferred; otherwise the system text for the error code is
    // shown.
    const std::string why = saved.reason.empty() ? systemReason(saved.error) : saved.reason;
    message(dlg.handle(), path_ + " に書き込めませんでした．ファイルは元のままです．\n" + why, kMbOk);
    return;  // the dialog stays open: the user may retry or cancel
  }
  // Clients hear AppClose before the dialog ends.
  session_.dde.announce("AppClose");
  EndDialog(dlg.handle(), 1);
}

bool MainDlg::OnCommand(Dialog& dlg, int id, int) {
  switch (id) {
    case IDOK: save(dlg); return true;
    case IDCANCEL:
      session_.dde.announce("AppClose");
      EndDialog(dlg.handle(), 0);
      return true;
    case IDC_UP: moveMenu(-1); return true;
    case IDC_DOWN: moveMenu(1); return true;
    default: return false;
  }
}

bool MainDlg::OnClose(Dialog& dlg) {
  // Closing the window counts as cancel: clients are told, and the end code is 0.
  session_.dde.announce("AppClose");
  EndDialog(dlg.handle(), 0);
  return true;
}

bool MainDlg::OnDestroy(Dialog&) {
  session_.main = nullptr;
  // Announced on every destroy, so clients hear it however the dialog ended, even after save,
  // cancel or close have announced it.
  session_.dde.announce("AppClose");
  return false;
}

void MainDlg::moveMenu(int step) {
  const List menus(window(), IDC_MAIN_MENUS);
  const int chosen = selection(menus.handle());
  const int target = chosen + step;
  // A move past either end is ignored, as in the menu editor.
  if (chosen < 0 || target < 0 || target >= settings_.menuCount()) return;
  const MenuData menu = settings_.menu(chosen);
  // Settings is changed by removing and inserting at the target, matching what moveEntry does to
  // the list.
  settings_.removeMenu(chosen);
  settings_.insertMenu(target, menu);
  moveEntry(menus, chosen, target);
}

void MainDlg::addCommand() {
  EditProgram edit(session_, settings_);
  CommandData c;
  // Nothing is added when the editor was cancelled or the main dialog closed while it ran.
  if (!edit.runNew(window(), c) || !dialog()) return;
  settings_.addCommand(c);
  const List commands(window(), IDC_MAIN_COMMANDS);
  commands.add(c.Title);
  commands.fitHorizontalExtent();
}

void MainDlg::editCommand(bool reselect) {
  const int chosen = selection(window(), IDC_MAIN_COMMANDS);
  if (chosen < 0 || chosen >= settings_.commandCount()) return;
  CommandData c = settings_.command(chosen);
  // The old title is kept for renaming the menu items that run this command.
  const std::string before = c.Title;
  EditProgram edit(session_, settings_);
  if (!edit.runEdit(window(), c) || !dialog()) return;
  settings_.removeCommand(chosen);
  // Replaced at the same index, so list and Settings stay aligned.
  settings_.insertCommand(chosen, c);
  // The menu items that ran the command follow it, so that the file passes the next check.
  if (c.Title != before) settings_.renameCommandInMenus(before, c.Title);
  const List commands(window(), IDC_MAIN_COMMANDS);
  replaceEntry(commands, chosen, c.Title);
  if (reselect) select(commands.handle(), chosen);
  commands.fitHorizontalExtent();
}

void MainDlg::deleteCommand() {
  const int chosen = selection(window(), IDC_MAIN_COMMANDS);
  if (chosen < 0 || chosen >= settings_.commandCount()) return;
  const std::string title = settings_.command(chosen).Title;
  // A command that a menu still uses is not deleted; the user must delete that menu first.
  if (settings_.commandUsed(title)) {
    message(window().handle(), title + "を使っているメニューがあります．\nそちらを消してから消してください．", kMbOk);
    return;
  }
  // A DDE AppClose can close the dialog while the question is open; then nothing is deleted.
  if (message(window().handle(), title + "を消します．よろしいですか？", kMbYesNo) != kYes || !dialog()) return;
  SendDlgItemMessageA(window().handle(), IDC_MAIN_COMMANDS, LB_DELETESTRING, static_cast<WPARAM>(chosen), 0);
  settings_.removeCommand(chosen);
}

void MainDlg::copyCommand() {
  const int chosen = selection(window(), IDC_MAIN_COMMANDS);
  if (chosen < 0 || chosen >= settings_.commandCount()) return;
  CommandData c = settings_.command(chosen);
  // copyTitle is given a check against the existing command titles to pick the copy's name.
  c.Title = copyTitle(c.Title, [this](const std::string& t) { return settings_.commandTitleExists(t); });
  settings_.addCommand(c);
  const List commands(window(), IDC_MAIN_COMMANDS);
  commands.add(c.Title);
  commands.fitHorizontalExtent();
}

namespace {
std::vector<std::string> commandTitles(const Settings& settings) {
  // The titles in Settings order, for the menu editor's list of all commands.
  std::vector<std::string> titles;
  for (const CommandData& c : settings.commands()) titles.push_back(c.Title);
  return titles;
}
}  // namespace

void MainDlg::addMenu() {
  EditMenu edit(session_, settings_);
  MenuData m;
  // Nothing is added when the editor was cancelled or the main dialog closed meanwhile.
  if (!edit.runNew(window(), m, commandTitles(settings_)) || !dialog()) return;
  settings_.addMenu(m);
  const List menus(window(), IDC_MAIN_MENUS);
  menus.add(m.Title);
  menus.fitHorizontalExtent();
}

void MainDlg::editMenu(bool reselect) {
  const int chosen = selection(window(), IDC_MAIN_MENUS);
  if (chosen < 0 || chosen >= settings_.menuCount()) return;
  MenuData m = settings_.menu(chosen);
  EditMenu edit(session_, settings_);
  if (!edit.runEdit(window(), m, commandTitles(settings_)) || !dialog()) return;
  settings_.removeMenu(chosen);
  settings_.insertMenu(chosen, m);
  const List menus(window(), IDC_MAIN_MENUS);
  replaceEntry(menus, chosen, m.Title);
  if (reselect) select(menus.handle(), chosen);
  menus.fitHorizontalExtent();
}

void MainDlg::deleteMenu() {
  const int chosen = selection(window(), IDC_MAIN_MENUS);
  if (chosen < 0 || chosen >= settings_.menuCount()) return;
  const std::string title = settings_.menu(chosen).Title;
  if (message(window().handle(), title + "を消します．よろしいですか？", kMbYesNo) != kYes || !dialog()) return;
  SendDlgItemMessageA(window().handle(), IDC_MAIN_MENUS, LB_DELETESTRING, static_cast<WPARAM>(chosen), 0);
  settings_.removeMenu(chosen);
}

// ---- the two lists of the main dialog ----------------------------------------------------

namespace {

// A press on one list clears the selection of the other; a double-click edits the selection.
template <class Edit>
bool leftPress(const Dialog& ctl, int otherId, bool doubleClick, Edit edit) {
  // Index -1 clears the other list's selection, so at most one of the two lists shows a selection.
  SendDlgItemMessageA(GetParent(ctl.handle()), otherId, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  if (!doubleClick) return false;
  // The editor opens only when the double-click left an entry selected.
  if (selection(ctl.handle()) >= 0) edit();
  return true;
}

// A right press selects the entry under the pointer, clears the other list's selection and
// offers 追加 and, for a selected entry of `count`, the other actions. The chosen identifier.
int rightPress(const Dialog& ctl, const MousePos& pos, int otherId, bool doubleClick, int count,
               std::initializer_list<const char*> actions) {
  pressLeft(ctl, pos);
  SendDlgItemMessageA(GetParent(ctl.handle()), otherId, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // A double right-click gives 0, which callers treat as no action.
  if (doubleClick) return 0;
  PopupMenu menu(ctl.handle());
  menu.add(1, "追加(&A)");
  const int chosen = selection(ctl.handle());
  // The other actions appear only for a selection that is a valid index below `count`, with ids 2,
  // 3 and on in the given order.
  if (chosen >= 0 && chosen < count) {
    int id = 2;
    for (const char* text : actions) menu.add(id++, text);
  }
  return menu.track(pos.x, pos.y);
}

}  // namespace

bool MainDlg::Command::OnLButtonDown(Dialog& ctl, const MousePos&, bool doubleClick) {
  return leftPress(ctl, IDC_MAIN_MENUS, doubleClick, [this] { owner_.editCommand(true); });
}

bool MainDlg::Command::OnRButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) {
  switch (rightPress(ctl, pos, IDC_MAIN_MENUS, doubleClick, settings_->commandCount(),
                     {"削除(&D)", "編集(&E)", "複製(&C)"})) {
    // Ids follow rightPress: 1 add, then the actions in order, 2 delete, 3 edit and 4 copy.
    case 1: owner_.addCommand(); break;
    case 2: owner_.deleteCommand(); break;
    // After an edit chosen from the menu, the entry is not selected again.
    case 3: owner_.editCommand(false); break;
    case 4: owner_.copyCommand(); break;
    default: break;
  }
  return true;
}

bool MainDlg::Menu::OnLButtonDown(Dialog& ctl, const MousePos&, bool doubleClick) {
  return leftPress(ctl, IDC_MAIN_COMMANDS, doubleClick, [this] { owner_.editMenu(true); });
}

bool MainDlg::Menu::OnRButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) {
  // The same ids without copy: 1 add, 2 delete, 3 edit.
  switch (rightPress(ctl, pos, IDC_MAIN_COMMANDS, doubleClick, settings_->menuCount(), {"削除(&D)", "編集(&E)"})) {
    case 1: owner_.addMenu(); break;
    case 2: owner_.deleteMenu(); break;
    case 3: owner_.editMenu(false); break;
    default: break;
  }
  return true;
}

}  // namespace pelbrin
