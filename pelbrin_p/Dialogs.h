// The settings program's dialogs: the main dialog with its command and menu lists, the command
// dialog, the menu dialog and the argument dialog. They change the Settings in memory; the file
// is written only when the main dialog is confirmed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "pelbrin_p/DdeServer.h"
#include "pelbrin_p/Settings.h"
#include "rulib/window/BaseModalDlg.h"
#include "rulib/window/SubClassDlg.h"

namespace pelbrin {

using rulib::window::BaseModalDlg;
using rulib::window::Dialog;
using rulib::window::MousePos;
using rulib::window::SubClassDlg;

// What the DDE service reaches: the service itself and the dialogs that are open.
struct Session {
  explicit Session(DdeServer& server) : dde(server) {}
  DdeServer& dde;
  HWND main = nullptr;
  HWND command = nullptr;
  HWND menu = nullptr;
  HWND argument = nullptr;
};

// The argument dialog (template 119).
class Input : public BaseModalDlg {
 public:
  explicit Input(Session& session) : session_(session) {}
  bool run(const Dialog& owner, std::string& text);

  bool OnInitDialog(Dialog& dlg) override;
  bool OnCommand(Dialog& dlg, int id, int code) override;
  bool OnDestroy(Dialog& dlg) override;

 private:
  Session& session_;
  std::string text_;
};

// The command dialog (template 110).
class EditProgram : public BaseModalDlg {
 public:
  EditProgram(Session& session, const Settings& settings) : session_(session), settings_(&settings) {}
  bool runNew(const Dialog& owner, CommandData& command);
  bool runEdit(const Dialog& owner, CommandData& command);

  bool OnInitDialog(Dialog& dlg) override;
  bool OnCommand(Dialog& dlg, int id, int code) override;
  bool OnDestroy(Dialog& dlg) override;

 private:
  bool run(const Dialog& owner, CommandData& command);
  void applyStates(Dialog& dlg) const;
  bool onSetSet(const std::string& text);

  Session& session_;
  CommandData working_;
  const Settings* settings_;
};

// The menu dialog (template 112).
class EditMenu : public BaseModalDlg {
 public:
  // The menu's item list: a double-click or its popup edits an item's argument.
  class MenuList : public SubClassDlg {
   public:
    explicit MenuList(EditMenu& owner) : owner_(owner) {}
    bool OnLButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) override;
    bool OnRButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) override;

   private:
    EditMenu& owner_;
  };

  EditMenu(Session& session, const Settings& settings)
      : session_(session), settings_(&settings), itemList_(*this) {}
  bool runNew(const Dialog& owner, MenuData& menu, const std::vector<std::string>& commandTitles);
  bool runEdit(const Dialog& owner, MenuData& menu, const std::vector<std::string>& commandTitles);

  bool OnInitDialog(Dialog& dlg) override;
  bool OnCommand(Dialog& dlg, int id, int code) override;
  bool OnDestroy(Dialog& dlg) override;

 private:
  bool run(const Dialog& owner, MenuData& menu, const std::vector<std::string>& commandTitles);
  void editArgument(int index);

  Session& session_;
  const Settings* settings_;
  MenuList itemList_;
  MenuData working_;
  std::vector<std::string> titles_;
};

// The main dialog (template 107).
class MainDlg : public BaseModalDlg {
 public:
  // The list of commands.
  class Command : public SubClassDlg {
   public:
    Command(MainDlg& owner, Settings* settings) : owner_(owner), settings_(settings) {}
    bool OnLButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) override;
    bool OnRButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) override;

   private:
    MainDlg& owner_;
    Settings* settings_;
  };
  // The list of menus.
  class Menu : public SubClassDlg {
   public:
    Menu(MainDlg& owner, Settings* settings) : owner_(owner), settings_(settings) {}
    bool OnLButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) override;
    bool OnRButtonDown(Dialog& ctl, const MousePos& pos, bool doubleClick) override;

   private:
    MainDlg& owner_;
    Settings* settings_;
  };

  // Registers "AppShow", "AppHide" and "AppClose" with the service.
  explicit MainDlg(DdeServer& dde);

  // Loads the file; problems are reported through the settings' reporter.
  bool load(const std::string& path);
  // Shows the dialog on the loaded settings: 1 after OK (the file was saved), 0 otherwise.
  int run();

  Settings& settings() { return settings_; }
  Session& session() { return session_; }

  bool OnInitDialog(Dialog& dlg) override;
  bool OnCommand(Dialog& dlg, int id, int code) override;
  bool OnClose(Dialog& dlg) override;
  bool OnDestroy(Dialog& dlg) override;

  // The actions of the lists' popup menus, on the selected entry.
  void addCommand();
  void editCommand(bool reselect);
  void deleteCommand();
  void copyCommand();
  void addMenu();
  void editMenu(bool reselect);
  void deleteMenu();

 private:
  bool appShow();
  bool appHide();
  bool appClose();
  void moveMenu(int step);
  void save(Dialog& dlg);
  Dialog& window() { return *dialog(); }

  Session session_;
  Settings settings_;
  std::string path_;
  Command commandList_;
  Menu menuList_;
};

// Message boxes of the dialogs.
extern const char kCaption[];

}  // namespace pelbrin
