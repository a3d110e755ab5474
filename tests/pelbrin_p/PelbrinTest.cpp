// pelbrin_p.exe as the editor's macro meets it: started on a settings file, driven over DDE and
// through its windows, judged by its exit code, the announced texts and the saved file.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/macrodde/MacroDde.h"
#include "support/SystemMessage.h"
#include "Files.h"
#include "support/TestPaths.h"

namespace {

using namespace orivel::macro;
using orivel::test::TempDir;
using orivel::test::profile;
using orivel::test::readBytes;
using orivel::test::systemMessage;
using Strings = std::vector<std::string>;

// Main dialog title that Session and the tests wait for through waitWindow; the next three name
// the command, menu and argument dialogs that waitWindow and waitGone look for, and
// kSettingsCaption is the caption of the message boxes that answerMessageBox answers.
const char kMain[] = "Orivel：プログラム及びメニューの設定";
const char kCommandDlg[] = "コマンドの設定";
const char kMenuDlg[] = "メニューの設定";
const char kArgumentDlg[] = "引数";
const char kSettingsCaption[] = "Orivel設定";

// Japanese titles, a quoted value, a gap in the numbering and a macro's own section.
const char kSample[] =
    "[Program]\r\nCommandNum=4\r\nMenuNum=2\r\n"
    "[Command0]\r\nTitle=platex\r\nExecType=compile\r\nProgram=platex.exe\r\nArgument=\"%B\"\r\nDir=%D\r\n"
    "[Command1]\r\nTitle=表示\r\nExecType=run\r\nProgram=C:\\ソース\\dviout.exe\r\nArgument=%B.dvi\r\n"
    "[Command2]\r\nTitle=\r\n"
    "[Command3]\r\nTitle=整形\r\nExecType=execmacro\r\nMacro=seikei.mac\r\nSet=width=72\r\n"
    "[Menu0]\r\nTitle=ビルド\r\nCommandNum=2\r\nCommand0=platex\r\nCommandArg0=-x\r\nCommand1=表示\r\n"
    "[Menu1]\r\nTitle=道具\r\nCommandNum=1\r\nCommand0=整形\r\n"
    "[Macro]\r\nState=kept\r\n";

// One expected entry of the saved file; value is a std::string so that computed values, such as
// the 4000-byte argument, can be compared.
struct Key {
  const char* section;
  const char* key;
  std::string value;
};

// The saved file, key by key, as the macros read it.
void expectKeys(const std::string& path, std::initializer_list<Key> keys) {
  // profile passes "" as the default, so an absent key and an empty value read alike: {"Menu1",
  // "CommandArg0", ""} passes either way. A failure names its section and key.
  for (const Key& k : keys) EXPECT_EQ(k.value, profile(path, k.section, k.key)) << "[" << k.section << "] " << k.key;
}

// One run: the program on a file, the macro connected with its advise loop, the main dialog up.
struct Session {
  // EXPECT rather than ASSERT because a constructor cannot end the test; on a failed start main
  // stays null and the checks that follow fail. The main dialog is awaited before the macro
  // connects and starts its advise loop, and the later texts are announced to this client.
  explicit Session(const std::string& path) : program(PELBRIN_EXE, path) {
    EXPECT_TRUE(program.started());
    main = program.waitWindow(kMain);
    EXPECT_TRUE(main);
    EXPECT_TRUE(macro.connect());
    EXPECT_TRUE(macro.startAdvise());
  }
  // Controls of the main dialog; 1010 is the command list and 1006 the menu list, as their items
  // show.
  HWND item(int id) const { return GetDlgItem(main, id); }
  Pelbrin program;
  MacroClient macro;
  HWND main = nullptr;
};

// Each case starts its own program; the quoted-path case writes a file that exists, yet the
// program looks for the name with its quotes and reports it missing with exit code 1.
TEST(PelbrinStart, BadCommandLinesEndWithTheirCodes) {
  TempDir dir;
  const std::string missing = dir.file("nothing.ini");
  struct Case {
    const char* name;
    std::string commandLine;
    DWORD code;
    std::string message;  // "" : no message box
  } cases[] = {
      {"empty command line", "", 0, ""},
      {"missing file", missing, 1, missing + "は存在しないみたいです．"},
      {"quoted path is taken with its quotes", "\"" + dir.write("s.ini", kSample) + "\"", 1,
       "\"" + dir.file("s.ini") + "\"は存在しないみたいです．"},
  };
  // A case with a message expects an error box, answered with IDOK before the exit code is read;
  // the empty command line expects no box and code 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pelbrin program(PELBRIN_EXE, c.commandLine);
    ASSERT_TRUE(program.started());
    if (!c.message.empty()) {
      const MessageBoxSeen box = answerMessageBox(program, "エラー", IDOK);
      EXPECT_TRUE(box.found);
      EXPECT_EQ(c.message, box.text);
    }
    EXPECT_EQ(c.code, program.exitCode());
  }
}

// Menu0 names the command "latex" while the only command is titled "tex", so the check fails on
// menu 0, entry 0.
TEST(PelbrinStart, AFileThatFailsTheCheckIsAnnouncedAndLeftAlone) {
  TempDir dir;
  const std::string file =
      "[Program]\r\nCommandNum=1\r\nMenuNum=1\r\n[Command0]\r\nTitle=tex\r\n"
      "[Menu0]\r\nTitle=m\r\nCommandNum=1\r\nCommand0=latex\r\n";
  const std::string path = dir.write("s.ini", file);
  Pelbrin program(PELBRIN_EXE, path);
  // The check's message is up while the macro connects and starts its loop.
  MacroClient macro;
  ASSERT_TRUE(macro.connect());
  ASSERT_TRUE(macro.startAdvise());
  // Order expected: the check's box, then "AppError" announced to the macro, then a second box;
  // the run ends with code 0 and the file's bytes unchanged.
  const MessageBoxSeen check = answerMessageBox(program, "Orivel", IDOK);
  EXPECT_EQ("0番目のメニューの0番目のCommandが見つかりません．", check.text);
  ASSERT_TRUE(macro.waitAnnounced(1));
  EXPECT_EQ(Strings{"AppError"}, macro.announced());
  const MessageBoxSeen sorry = answerMessageBox(program, kSettingsCaption, IDOK);
  EXPECT_EQ("設定ファイルにエラーがあるようです．何もしてないならプログラムのバグかもしれません．\n"
            "とりあえず終了します．ごめんなさい．",
            sorry.text);
  EXPECT_EQ(0u, program.exitCode());
  EXPECT_EQ(file, readBytes(path));
}

// Loading, showing and hiding, the DDE rules, and a cancelled change, all without a write to the
// file.
TEST(PelbrinDde, ShowHideAndCancelLeaveTheFileUntouched) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  Session s(path);
  // Command2 has an empty title and is not listed: four sections, three entries, in file order.
  EXPECT_EQ((Strings{"platex", "表示", "整形"}), listItems(s.item(1010)));
  EXPECT_EQ((Strings{"ビルド", "道具"}), listItems(s.item(1006)));
  EXPECT_TRUE(IsWindowVisible(s.main));
  // Each list is as wide as its longest entry plus a scroll bar.
  const LRESULT extent = SendMessageA(s.item(1010), LB_GETHORIZONTALEXTENT, 0, 0);
  EXPECT_GT(extent, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_GT(SendMessageA(s.item(1006), LB_GETHORIZONTALEXTENT, 0, 0), GetSystemMetrics(SM_CXVSCROLL));

  EXPECT_TRUE(s.macro.execute("AppHide"));
  EXPECT_FALSE(IsWindowVisible(s.main));
  EXPECT_TRUE(s.macro.execute("AppShow"));
  EXPECT_TRUE(IsWindowVisible(s.main));
  // An unregistered execute command fails with DMLERR_NOTPROCESSED rather than being ignored.
  EXPECT_FALSE(s.macro.execute("AppRestart"));  // not registered
  EXPECT_EQ(static_cast<UINT>(DMLERR_NOTPROCESSED), s.macro.lastError());
  EXPECT_FALSE(s.macro.poke("SetSet", "x"));  // no command dialog is open
  EXPECT_FALSE(s.macro.startAdvise());        // one loop at a time

  // Connecting with a wrong topic must fail within 1000 ms.
  for (const char* topic : {"pelbrin_p", "system"}) {  // only the one topic is served
    MacroClient stranger;
    EXPECT_FALSE(stranger.connect(1000, topic)) << topic;
  }
  {  // a second client may talk to it too, without disturbing the first one's loop
    // A second client can execute but cannot start an advise loop while the first holds one.
    MacroClient other;
    ASSERT_TRUE(other.connect());
    EXPECT_FALSE(other.startAdvise());
    EXPECT_TRUE(other.execute("AppShow"));
  }

  // A copy made and then cancelled: nothing is written.
  ASSERT_TRUE(chooseFromPopup(s.item(1010), 0, 4));
  // The copy is appended last with the suffix "_コピー"; its longer title widens the extent measured
  // before.
  EXPECT_EQ((Strings{"platex", "表示", "整形", "platex_コピー"}), listItems(s.item(1010)));
  EXPECT_GT(SendMessageA(s.item(1010), LB_GETHORIZONTALEXTENT, 0, 0), extent);  // refitted
  // Cancel ends with exit code 0, and the macro sees AppClose twice.
  click(s.main, IDCANCEL);
  EXPECT_EQ(0u, s.program.exitCode());
  EXPECT_EQ((Strings{"AppClose", "AppClose"}), s.macro.announced());
  EXPECT_EQ(kSample, readBytes(path));
}

// Each case uses a fresh directory and session; the copy is a real change, so any save would alter
// the file's bytes.
TEST(PelbrinDde, EveryWayOutButOkSavesNothing) {
  struct Case {
    const char* name;
    void (*end)(Session&);
  } cases[] = {
      {"キャンセル", [](Session& s) { click(s.main, IDCANCEL); }},
      {"the close box", [](Session& s) { PostMessageA(s.main, WM_CLOSE, 0, 0); }},
      {"AppClose", [](Session& s) { EXPECT_TRUE(s.macro.execute("AppClose")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.write("s.ini", kSample);
    Session s(path);
    ASSERT_TRUE(chooseFromPopup(s.item(1010), 0, 4));  // a change: a copy of platex
    ASSERT_EQ(4u, listItems(s.item(1010)).size());
    c.end(s);
    EXPECT_EQ(0u, s.program.exitCode());
    // Not asserted: if the announcements do not come, the comparison below reports what did.
    s.macro.waitAnnounced(2, 3000);
    EXPECT_EQ((Strings{"AppClose", "AppClose"}), s.macro.announced());
    EXPECT_EQ(kSample, readBytes(path));
  }
}

// The command 整形 is edited through its detailed settings, which go over DDE, and the result is
// saved.
TEST(PelbrinDde, DetailedSettingsGoThroughTheMacroAndAreSaved) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  Session s(path);
  // Row 2 is 整形 because the untitled Command2 is not listed; on save the commands are renumbered,
  // so 整形, read from Command3, is expected in Command2 and CommandNum becomes 3.
  clickItem(s.item(1010), 2, true);  // double-click 整形
  HWND cmd = s.program.waitWindow(kCommandDlg);
  ASSERT_TRUE(cmd);
  EXPECT_EQ("整形", textOf(GetDlgItem(cmd, 1062)));
  EXPECT_EQ("seikei.mac", textOf(GetDlgItem(cmd, 1049)));
  EXPECT_EQ(BST_CHECKED, SendDlgItemMessageA(cmd, 1048, BM_GETCHECK, 0, 0));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(cmd, 1065)));
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(cmd, 1063), GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(cmd, 1046), GWL_STYLE) & ES_READONLY);
  EXPECT_FALSE(GetWindowLongA(GetDlgItem(cmd, 1049), GWL_STYLE) & ES_READONLY);

  click(cmd, 1065);  // 詳細設定
  ASSERT_TRUE(s.macro.waitAnnounced(1));
  // The announced text is the macro name and the Set value, joined by a newline.
  EXPECT_EQ("seikei.mac\nwidth=72", s.macro.announced()[0]);
  // Only the SetSet item is taken while the command dialog is open; SetOther is refused.
  EXPECT_TRUE(s.macro.poke("SetSet", "width=80 \"quoted\""));
  EXPECT_FALSE(s.macro.poke("SetOther", "x"));

  // AppHide and AppShow act on the open command dialog as well as on the main dialog.
  EXPECT_TRUE(s.macro.execute("AppHide"));
  EXPECT_FALSE(IsWindowVisible(cmd));
  EXPECT_FALSE(IsWindowVisible(s.main));
  EXPECT_TRUE(s.macro.execute("AppShow"));
  EXPECT_TRUE(IsWindowVisible(cmd));
  EXPECT_TRUE(IsWindowVisible(s.main));

  click(cmd, IDOK);
  ASSERT_TRUE(s.program.waitGone(kCommandDlg));
  EXPECT_EQ((Strings{"platex", "表示", "整形"}), listItems(s.item(1010)));
  // After OK the edited command is selected again in the list.
  EXPECT_EQ(2, SendMessageA(s.item(1010), LB_GETCURSEL, 0, 0));  // selected again
  EXPECT_FALSE(s.macro.poke("SetSet", "late"));  // the dialog has ended
  click(s.main, IDOK);
  // OK ends with exit code 1, every other way out with 0.
  EXPECT_EQ(1u, s.program.exitCode());
  EXPECT_EQ((Strings{"seikei.mac\nwidth=72", "AppClose", "AppClose"}), s.macro.announced());
  // GetPrivateProfileStringA drops a pair of quotes around a whole value, so {"Command0",
  // "Argument", "%B"} holds whether the quotes of kSample were written back or not.
  expectKeys(path, {
      {"Command2", "Set", "width=80 \"quoted\""},
      {"Command2", "ExecType", "execmacro"},
      {"Program", "CommandNum", "3"},
      {"Command0", "Argument", "%B"},
      {"Menu0", "Command1", "表示"},
      {"Macro", "State", "kept"},
  });
}

TEST(PelbrinDde, AppCloseEndsAnOpenCommandDialogWithoutSaving) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  Session s(path);
  // 表示 has ExecType=run, and 1045 is the box the dialog checks for it.
  ASSERT_TRUE(chooseFromPopup(s.item(1010), 1, 3));  // 編集 on 表示
  HWND cmd = s.program.waitWindow(kCommandDlg);
  ASSERT_TRUE(cmd);
  EXPECT_EQ(BST_CHECKED, SendDlgItemMessageA(cmd, 1045, BM_GETCHECK, 0, 0));
  setText(GetDlgItem(cmd, 1062), "changed");
  // AppClose ends both dialogs; the changed title is never saved and the exit code is 0.
  EXPECT_TRUE(s.macro.execute("AppClose"));
  EXPECT_EQ(0u, s.program.exitCode());
  EXPECT_EQ(kSample, readBytes(path));
}

TEST(PelbrinDialogs, NewCommandsAndTheTitleChecks) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  Session s(path);
  // Nothing selected: the popup offers only 追加, so a second step down lands on it again.
  ASSERT_TRUE(chooseFromPopup(s.item(1010), -1, 2));
  HWND cmd = s.program.waitWindow(kCommandDlg);
  ASSERT_TRUE(cmd);
  // A new command starts with Argument %B, Dir %D, box 1044 checked, the macro field read-only and
  // the detail button 1065 disabled.
  EXPECT_EQ("%B", textOf(GetDlgItem(cmd, 1069)));
  EXPECT_EQ("%D", textOf(GetDlgItem(cmd, 1046)));
  EXPECT_EQ(BST_CHECKED, SendDlgItemMessageA(cmd, 1044, BM_GETCHECK, 0, 0));
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(cmd, 1049), GWL_STYLE) & ES_READONLY);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(cmd, 1065)));

  struct Case {
    const char* title;
    const char* message;
  } refused[] = {
      {"a b", "タイトルに空白を使わないでください．"},
      {"", "タイトルが入力されていません．"},
      {"表示", "すでに使われているタイトルです．"},
  };
  // Each refused title brings a box and leaves the dialog open for the next attempt.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.title);
    setText(GetDlgItem(cmd, 1062), c.title);
    click(cmd, IDOK);
    EXPECT_EQ(c.message, answerMessageBox(s.program, kSettingsCaption, IDOK).text);
    EXPECT_TRUE(IsWindow(cmd));
  }
  // The GUI kind: the directory becomes read-only.
  SendDlgItemMessageA(cmd, 1044, BM_SETCHECK, BST_UNCHECKED, 0);
  // BM_SETCHECK sends no notification, so the click makes the dialog react; pumpFor gives it time.
  SendDlgItemMessageA(cmd, 1045, BM_SETCHECK, BST_CHECKED, 0);
  click(cmd, 1045);
  pumpFor(200);
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(cmd, 1046), GWL_STYLE) & ES_READONLY);
  EXPECT_FALSE(GetWindowLongA(GetDlgItem(cmd, 1063), GWL_STYLE) & ES_READONLY);
  // A full-width space is accepted, unlike the ASCII space of "a b".
  setText(GetDlgItem(cmd, 1062), "全角　空白");
  setText(GetDlgItem(cmd, 1063), "'viewer.exe'");
  click(cmd, IDOK);
  ASSERT_TRUE(s.program.waitGone(kCommandDlg));
  EXPECT_EQ((Strings{"platex", "表示", "整形", "全角　空白"}), listItems(s.item(1010)));

  // Deleting: refused while a menu uses the command, asked otherwise.
  ASSERT_TRUE(chooseFromPopup(s.item(1010), 0, 2));
  EXPECT_EQ("platexを使っているメニューがあります．\nそちらを消してから消してください．",
            answerMessageBox(s.program, kSettingsCaption, IDOK).text);
  // Answering IDNO keeps the command: four entries remain.
  ASSERT_TRUE(chooseFromPopup(s.item(1010), 3, 2));
  EXPECT_EQ("全角　空白を消します．よろしいですか？", answerMessageBox(s.program, kSettingsCaption, IDNO).text);
  EXPECT_EQ(4u, listItems(s.item(1010)).size());
  // Two copies of platex.
  ASSERT_TRUE(chooseFromPopup(s.item(1010), 0, 4));
  // A second copy of the same command gets "(2)" after the suffix.
  ASSERT_TRUE(chooseFromPopup(s.item(1010), 0, 4));
  EXPECT_EQ((Strings{"platex", "表示", "整形", "全角　空白", "platex_コピー", "platex_コピー(2)"}),
            listItems(s.item(1010)));
  click(s.main, IDOK);
  EXPECT_EQ(1u, s.program.exitCode());
  // Six commands: three loaded, one new in Command3, and the two copies in Command4 and Command5.
  expectKeys(path, {
      {"Program", "CommandNum", "6"},
      {"Command3", "Title", "全角　空白"},
      {"Command3", "ExecType", "run"},
      {"Command3", "Program", "'viewer.exe'"},  // its quotes survive
      {"Command3", "Argument", "%B"},
      {"Command5", "Title", "platex_コピー(2)"},
      {"Command5", "Argument", "%B"},
  });
}

// The menu entry that named platex follows the rename; the restart passes the check that rejected
// the file of the test above.
TEST(PelbrinDialogs, RenamingACommandKeepsTheFileLoadable) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  {
    Session s(path);
    clickItem(s.item(1010), 0, true);
    HWND cmd = s.program.waitWindow(kCommandDlg);
    ASSERT_TRUE(cmd);
    setText(GetDlgItem(cmd, 1062), "uplatex");
    click(cmd, IDOK);
    ASSERT_TRUE(s.program.waitGone(kCommandDlg));
    click(s.main, IDOK);
    EXPECT_EQ(1u, s.program.exitCode());
  }
  EXPECT_EQ("uplatex", profile(path, "Menu0", "Command0"));
  Session again(path);  // the saved file passes the check at the next start
  ASSERT_TRUE(again.main);
  EXPECT_TRUE(again.macro.execute("AppClose"));
  EXPECT_EQ(0u, again.program.exitCode());
}

TEST(PelbrinDialogs, MenusTheirItemsAndArguments) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  Session s(path);
  // ↑ on the first menu does nothing; ↓ moves it below 道具.
  clickItem(s.item(1006), 0);
  pumpFor(200);
  click(s.main, 1034);
  pumpFor(200);
  EXPECT_EQ((Strings{"ビルド", "道具"}), listItems(s.item(1006)));
  click(s.main, 1035);
  pumpFor(200);
  EXPECT_EQ((Strings{"道具", "ビルド"}), listItems(s.item(1006)));
  EXPECT_EQ(1, SendMessageA(s.item(1006), LB_GETCURSEL, 0, 0));
  EXPECT_EQ(LB_ERR, SendMessageA(s.item(1010), LB_GETCURSEL, 0, 0));

  ASSERT_TRUE(chooseFromPopup(s.item(1006), 1, 3));  // 編集 on ビルド
  HWND menu = s.program.waitWindow(kMenuDlg);
  ASSERT_TRUE(menu);
  HWND items = GetDlgItem(menu, 1036);
  EXPECT_EQ("ビルド", textOf(GetDlgItem(menu, 1062)));
  // A menu entry with an argument is shown as its title followed by the argument in full-width
  // parentheses.
  EXPECT_EQ((Strings{"platex （-x）", "表示"}), listItems(items));
  EXPECT_EQ((Strings{"platex", "表示", "整形"}), listItems(GetDlgItem(menu, 1032)));
  // ← appends 整形, ↑ moves it up, → removes 表示.
  SendDlgItemMessageA(menu, 1032, LB_SETCURSEL, 2, 0);
  click(menu, 1030);
  pumpFor(200);
  SendMessageA(items, LB_SETCURSEL, 2, 0);
  click(menu, 1034);
  pumpFor(200);
  EXPECT_EQ((Strings{"platex （-x）", "整形", "表示"}), listItems(items));
  SendMessageA(items, LB_SETCURSEL, 2, 0);
  click(menu, 1033);
  pumpFor(200);
  EXPECT_EQ((Strings{"platex （-x）", "整形"}), listItems(items));
  // The argument of 整形 through its popup, the one of platex by double-click.
  ASSERT_TRUE(chooseFromPopup(items, 1, 1));
  HWND arg = s.program.waitWindow(kArgumentDlg);
  ASSERT_TRUE(arg);
  EXPECT_EQ("", textOf(GetDlgItem(arg, 1000)));
  setText(GetDlgItem(arg, 1000), "--all");
  click(arg, IDOK);
  ASSERT_TRUE(s.program.waitGone(kArgumentDlg));
  clickItem(items, 0, true);
  arg = s.program.waitWindow(kArgumentDlg);
  ASSERT_TRUE(arg);
  EXPECT_EQ("-x", textOf(GetDlgItem(arg, 1000)));
  // An emptied argument drops the parentheses from the entry.
  setText(GetDlgItem(arg, 1000), "");
  click(arg, IDOK);
  ASSERT_TRUE(s.program.waitGone(kArgumentDlg));
  EXPECT_EQ((Strings{"platex", "整形 （--all）"}), listItems(items));
  // A title another menu has is refused.
  setText(GetDlgItem(menu, 1062), "道具");
  click(menu, IDOK);
  EXPECT_EQ("すでに使われているタイトルです．", answerMessageBox(s.program, kSettingsCaption, IDOK).text);
  setText(GetDlgItem(menu, 1062), "作る");
  click(menu, IDOK);
  ASSERT_TRUE(s.program.waitGone(kMenuDlg));
  EXPECT_EQ((Strings{"道具", "作る"}), listItems(s.item(1006)));

  click(s.main, IDOK);
  EXPECT_EQ(1u, s.program.exitCode());
  // Menus are saved in list order, so 道具 becomes Menu0 and the renamed ビルド Menu1.
  expectKeys(path, {
      {"Menu0", "Title", "道具"},
      {"Menu1", "Title", "作る"},
      {"Menu1", "CommandNum", "2"},
      {"Menu1", "Command0", "platex"},
      {"Menu1", "CommandArg0", ""},
      {"Menu1", "Command1", "整形"},
      {"Menu1", "CommandArg1", "--all"},
  });
}

TEST(PelbrinDialogs, ANewMenuShownAndHiddenWithTheMainDialog) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  Session s(path);
  ASSERT_TRUE(chooseFromPopup(s.item(1006), -1, 1));  // 追加
  HWND menu = s.program.waitWindow(kMenuDlg);
  ASSERT_TRUE(menu);
  EXPECT_EQ("", textOf(GetDlgItem(menu, 1062)));
  EXPECT_TRUE(listItems(GetDlgItem(menu, 1036)).empty());
  // With nothing selected in 1032 the button adds nothing; after selecting row 1, 表示, one click
  // adds it.
  click(menu, 1030);  // ← without a selection adds nothing
  pumpFor(200);
  EXPECT_TRUE(listItems(GetDlgItem(menu, 1036)).empty());
  SendDlgItemMessageA(menu, 1032, LB_SETCURSEL, 1, 0);
  click(menu, 1030);
  // The title is still empty, so OK is refused and the dialog stays for the hide and show below.
  click(menu, IDOK);
  EXPECT_EQ("タイトルが入力されていません．", answerMessageBox(s.program, kSettingsCaption, IDOK).text);

  EXPECT_TRUE(s.macro.execute("AppHide"));
  EXPECT_FALSE(IsWindowVisible(menu));
  EXPECT_FALSE(IsWindowVisible(s.main));
  EXPECT_TRUE(s.macro.execute("AppShow"));
  EXPECT_TRUE(IsWindowVisible(menu));
  EXPECT_TRUE(IsWindowVisible(s.main));

  setText(GetDlgItem(menu, 1062), "見る");
  click(menu, IDOK);
  ASSERT_TRUE(s.program.waitGone(kMenuDlg));
  EXPECT_EQ((Strings{"ビルド", "道具", "見る"}), listItems(s.item(1006)));
  click(s.main, IDOK);
  EXPECT_EQ(1u, s.program.exitCode());
  // Menu2 is the new menu; Command1 checks that a non-ASCII path is written back unchanged.
  expectKeys(path, {
      {"Program", "MenuNum", "3"},
      {"Menu2", "Title", "見る"},
      {"Menu2", "CommandNum", "1"},
      {"Menu2", "Command0", "表示"},
      {"Menu2", "CommandArg0", ""},
      {"Command1", "Program", "C:\\ソース\\dviout.exe"},
  });
}

// The read-only file makes the save fail with access denied.
TEST(PelbrinDialogs, AFailedSaveKeepsTheDialogAndTheFile) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kSample);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  {
    Session s(path);
    ASSERT_TRUE(chooseFromPopup(s.item(1010), 0, 4));
    click(s.main, IDOK);
    const MessageBoxSeen box = answerMessageBox(s.program, kSettingsCaption, IDOK);
    // The box names the path and the system's text for the error, the main dialog stays and
    // nothing is announced; Cancel then ends with code 0.
    EXPECT_NE(std::string::npos, box.text.find(path)) << box.text;
    EXPECT_NE(std::string::npos, box.text.find(systemMessage(ERROR_ACCESS_DENIED))) << box.text;
    EXPECT_TRUE(IsWindow(s.main));
    EXPECT_EQ(kMain, textOf(s.main));
    EXPECT_TRUE(s.macro.announced().empty());
    click(s.main, IDCANCEL);
    EXPECT_EQ(0u, s.program.exitCode());
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(kSample, readBytes(path));
}

TEST(PelbrinDialogs, LongValuesAndHugeCountsSurviveASave) {
  TempDir dir;
  // The file wraps longSet in double quotes; profile drops them, so longSet with its single quotes
  // is what the read returns. profile's 65536-byte buffer holds these values.
  const std::string longSet = "'" + std::string(6000, 's') + "表'";
  const std::string file = "[Program]\r\nCommandNum=2147483647\r\nMenuNum=-1\r\n[Command0]\r\nTitle=m\r\nExecType=execmacro\r\nSet=\"" +
                           longSet + "\"\r\nArgument=" + std::string(4000, 'a') + "\r\n";
  const std::string path = dir.write("s.ini", file);
  Session s(path);
  EXPECT_EQ(Strings{"m"}, listItems(s.item(1010)));
  click(s.main, IDOK);
  // Only Command0 exists, so the saved counts are the real ones, 1 and 0, whatever the file
  // claimed (2147483647 and -1).
  EXPECT_EQ(1u, s.program.exitCode());
  expectKeys(path, {
      {"Command0", "Set", longSet},
      {"Command0", "Argument", std::string(4000, 'a')},
      {"Program", "CommandNum", "1"},
      {"Program", "MenuNum", "0"},
  });
}

}  // namespace
