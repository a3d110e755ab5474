// The settings model on real profile files: loading with its check, saving through a copy, the
// value quoting, long values and what a save must leave alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pelbrin_p/IniFile.h"
#include "pelbrin_p/Settings.h"
#include "support/SystemMessage.h"
#include "Files.h"
#include "support/TestPaths.h"

namespace {

using pelbrin::CommandData;
using pelbrin::MenuData;
using pelbrin::MenuItemData;
using pelbrin::Settings;
using orivel::test::TempDir;
using orivel::test::profile;
using orivel::test::readBytes;

// Loads with the reporter collecting messages.
struct Loaded {
  bool ok = false;
  std::vector<std::string> messages;
  Settings settings;
};

// The reporter lambda appends to the returned object's messages, so every report made during load
// ends up in l.messages in the order it was given.
Loaded load(const std::string& path) {
  Loaded l;
  l.settings.setReporter([&l](const std::string& m) { l.messages.push_back(m); });
  l.ok = l.settings.load(path);
  return l;
}

// Fills every field with fixed compile values, so a test varies only the title and Set. Set
// defaults to empty.
CommandData command(const std::string& title, const std::string& set = "") {
  CommandData c;
  c.Title = title;
  c.ExecType = "compile";
  c.Program = "platex";
  c.Argument = "%B";
  c.Dir = "%D";
  c.Set = set;
  return c;
}

// Uses CRLF lines. Command1 has an empty title, Menu0 names its commands by title and gives one
// argument, Command2's Argument is wrapped in double quotes, and [Macros] holds a section the
// settings model does not read.
const char kThreeCommands[] =
    "[Program]\r\nCommandNum=3\r\nMenuNum=1\r\n"
    "[Command0]\r\nTitle=platex\r\nExecType=compile\r\nProgram=platex.exe\r\nArgument=%B\r\nDir=%D\r\n"
    "[Command1]\r\nTitle=\r\nExecType=run\r\n"
    "[Command2]\r\nTitle=表示\r\nExecType=run\r\nProgram=C:\\ソース\\dviout.exe\r\nArgument=\"%B.dvi\"\r\n"
    "[Menu0]\r\nTitle=ビルド\r\nCommandNum=2\r\nCommand0=platex\r\nCommandArg0=-x\r\nCommand1=表示\r\n"
    "[Macros]\r\nKeep=this\r\n";

// Three command sections are read, but Command1 is dropped for its empty title. So 表示 moves from
// index 2 to index 1, and the save writes it back as [Command1] with CommandNum=2.
TEST(SettingsLoad, SkipsEmptyTitlesAndSavesWithoutTheGap) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kThreeCommands);
  Loaded l = load(path);
  ASSERT_TRUE(l.ok);
  EXPECT_TRUE(l.messages.empty());
  ASSERT_EQ(2, l.settings.commandCount());
  EXPECT_EQ("platex", l.settings.command(0).Title);
  EXPECT_EQ("表示", l.settings.command(1).Title);
  EXPECT_EQ("C:\\ソース\\dviout.exe", l.settings.command(1).Program);
  EXPECT_EQ("%B.dvi", l.settings.command(1).Argument);  // one pair of quotes removed on reading
  ASSERT_EQ(1, l.settings.menuCount());
  ASSERT_EQ(2u, l.settings.menu(0).items.size());
  EXPECT_EQ("-x", l.settings.menu(0).items[0].CommandArg);
  // A menu item with no CommandArg key reads as an empty argument.
  EXPECT_EQ("", l.settings.menu(0).items[1].CommandArg);

  // The save rewrites the loaded file in place, and the section the model never read is expected
  // to survive it.
  ASSERT_TRUE(l.settings.save(path).ok);
  EXPECT_EQ("2", profile(path, "Program", "CommandNum"));
  EXPECT_EQ("表示", profile(path, "Command1", "Title"));
  EXPECT_EQ("run", profile(path, "Command1", "ExecType"));
  EXPECT_EQ("this", profile(path, "Macros", "Keep"));  // a macro's own section stays
  Loaded again = load(path);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(2, again.settings.commandCount());
  EXPECT_EQ("表示", again.settings.command(1).Title);
}

// Each file holds one or more faults, but load must return false with exactly one message, the
// first problem found.
TEST(SettingsLoad, ReportsTheFirstProblemOnly) {
  struct Case {
    const char* name;
    const char* file;
    const char* message;
  } cases[] = {
      {"duplicate commands",
       "[Program]\nCommandNum=2\nMenuNum=2\n[Command0]\nTitle=tex\n[Command1]\nTitle=tex\n"
       "[Menu0]\nTitle=m\n[Menu1]\nTitle=m\n",
       "Command達の中に重複があります．"},
      {"duplicate menus", "[Program]\nCommandNum=1\nMenuNum=2\n[Command0]\nTitle=tex\n[Menu0]\nTitle=m\n[Menu1]\nTitle=m\n",
       "Menu達の中に重複があります．"},
      {"missing command, counted from 0 in the loaded lists",
       "[Program]\nCommandNum=1\nMenuNum=3\n[Command0]\nTitle=tex\n[Menu0]\nTitle=\n"
       "[Menu1]\nTitle=a\nCommandNum=1\nCommand0=tex\n"
       "[Menu2]\nTitle=b\nCommandNum=3\nCommand0=tex\nCommand1=tex\nCommand2=TEX\n",
       "1番目のメニューの2番目のCommandが見つかりません．"},
      {"item without a command", "[Program]\nCommandNum=1\nMenuNum=1\n[Command0]\nTitle=tex\n[Menu0]\nTitle=a\nCommandNum=2\nCommand0=tex\n",
       "0番目のメニューの1番目のCommandが見つかりません．"},
  };
  // For the missing-command case, Menu0 is dropped for its empty title, so [Menu2] becomes menu 1.
  // Its item 2 names TEX, and the lookup is expected to fail against tex. In the last case,
  // CommandNum=2 with only Command0 leaves item 1 without a command.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Loaded l = load(dir.write("s.ini", c.file));
    EXPECT_FALSE(l.ok);
    ASSERT_EQ(1u, l.messages.size());
    EXPECT_EQ(c.message, l.messages[0]);
  }
}

// None of these files is expected to produce a load error. The counts come out as the sections the
// file really has: with both counts at 2147483647, Command0 and Command7 give 2 commands and Menu3
// gives 1 menu. Without CommandNum, or with -1, no command is read even though [Command0] exists.
TEST(SettingsLoad, OddCountsAndFilesReadAsWhatTheyHold) {
  const std::string big(4000, 'v');
  struct Case {
    const char* name;
    std::string file;
    int commands;
    int menus;
  } cases[] = {
      {"no CommandNum", "[Program]\nMenuNum=0\n[Command0]\nTitle=tex\n", 0, 0},
      {"count -1", "[Program]\nCommandNum=-1\nMenuNum=-1\n[Command0]\nTitle=tex\n[Menu0]\nTitle=m\n", 0, 0},
      {"count 2147483647 with 4000-byte values",
       "[Program]\nCommandNum=2147483647\nMenuNum=2147483647\n[Command0]\nTitle=tex\nSet=" + big +
           "\n[Command7]\nTitle=b\nSet=" + big + "\n[Menu3]\nTitle=m\nCommandNum=2147483647\nCommand0=tex\n",
       2, 1},
      {"a file that is not INI", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0, 0},
      {"an empty file", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Loaded l = load(dir.write("s.ini", c.file));
    EXPECT_EQ(c.commands, l.settings.commandCount());
    EXPECT_EQ(c.menus, l.settings.menuCount());
  }
  // A path inside a folder that does not exist loads as success with empty lists.
  Loaded missing = load("Z:\\no\\such\\folder\\s.ini");
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(0, missing.settings.commandCount());
}

// Every value must survive save and load, both as a command's Set and as a menu item's argument.
// The list includes a value wrapped in one pair of quotes, which the reader strips (see the load
// test). It also has lone and mismatched quotes, edge whitespace, an empty value, and values of
// 5000 and over 9000 bytes.
TEST(SettingsSave, EveryValueReadsBackAsSaved) {
  const std::vector<std::string> values = {
      "\"a b\"", "'x'", "\"", "'", "\"\"", "''", "\"a'", " lead", "trail ", "\ttab", "\vlead", "trail\f", "plain", "", "表示ソース",
      "a \"quoted\" middle", std::string(5000, 'L'), "長" + std::string(9000, 'x') + "表"};
  Settings s;
  // The titles c0 to c17 are distinct, and the menu items below name them, so the check on reload
  // finds every item's command.
  for (std::size_t i = 0; i < values.size(); ++i) s.addCommand(command("c" + std::to_string(i), values[i]));
  MenuData m;
  m.Title = "'menu'";
  for (std::size_t i = 0; i < values.size(); ++i) m.items.push_back({"c" + std::to_string(i), values[i]});
  s.addMenu(m);
  TempDir dir;
  // The file starts empty, so everything read back comes from the save.
  const std::string path = dir.write("s.ini", "");
  ASSERT_TRUE(s.save(path).ok);
  Loaded l = load(path);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(static_cast<int>(values.size()), l.settings.commandCount());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The trace shows only the first 20 bytes, so the long values do not flood a failure message.
    SCOPED_TRACE(values[i].substr(0, 20));
    EXPECT_EQ(values[i], l.settings.command(static_cast<int>(i)).Set);
    EXPECT_EQ(values[i], l.settings.menu(0).items[i].CommandArg);
  }
  // A menu title in single quotes must come back with its quotes.
  EXPECT_EQ("'menu'", l.settings.menu(0).Title);
}

// The counts written shrink to 1 and 0, but the sections past them stay in the file. The reload
// honours the counts, so the stale [Command2] is not read.
TEST(SettingsSave, ShorterListsLeaveOldSectionsThatTheCountsHide) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kThreeCommands);
  Loaded l = load(path);
  ASSERT_TRUE(l.ok);
  // The menu goes first, so no menu item still names 表示 when its command is removed.
  l.settings.removeMenu(0);
  l.settings.removeCommand(1);
  ASSERT_TRUE(l.settings.save(path).ok);
  EXPECT_EQ("1", profile(path, "Program", "CommandNum"));
  EXPECT_EQ("0", profile(path, "Program", "MenuNum"));
  EXPECT_EQ("表示", profile(path, "Command2", "Title"));  // left from the file as it was
  Loaded again = load(path);
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(1, again.settings.commandCount());
  EXPECT_EQ("platex", again.settings.command(0).Title);
  EXPECT_EQ(0, again.settings.menuCount());
}

TEST(SettingsSave, RenamingACommandCarriesIntoItsMenuItems) {
  TempDir dir;
  const std::string path = dir.write("s.ini", kThreeCommands);
  Loaded l = load(path);
  ASSERT_TRUE(l.ok);
  // The title changes by removing the command and inserting its edited copy at the same index. The
  // menu items are then renamed separately, so the load check still finds a command for each item.
  CommandData c = l.settings.command(0);
  c.Title = "uplatex";
  l.settings.removeCommand(0);
  l.settings.insertCommand(0, c);
  l.settings.renameCommandInMenus("platex", "uplatex");
  EXPECT_FALSE(l.settings.commandUsed("platex"));
  ASSERT_TRUE(l.settings.save(path).ok);
  EXPECT_EQ("uplatex", profile(path, "Menu0", "Command0"));
  EXPECT_TRUE(load(path).ok);
}

TEST(SettingsSave, FailuresLeaveTheFileAsItWas) {
  // The one command here serves the first two cases.
  Settings s;
  s.addCommand(command("tex"));
  {
    SCOPED_TRACE("read-only file");
    TempDir dir;
    const std::string path = dir.write("s.ini", kThreeCommands);
    // The read-only attribute makes the save fail with ERROR_ACCESS_DENIED, and the original bytes
    // must still be there afterwards.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const pelbrin::SaveResult r = s.save(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(static_cast<unsigned long>(ERROR_ACCESS_DENIED), r.error);
    // The error code must map to a non-empty system message, so it can be shown to a user.
    EXPECT_FALSE(orivel::test::systemMessage(r.error).empty());
    EXPECT_EQ(kThreeCommands, readBytes(path));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Nothing but the file itself is left in the folder.
    WIN32_FIND_DATAA data;
    // Only non-directory entries are counted, which excludes "." and "..". A count of 1 means the
    // copy used for saving did not stay behind beside s.ini.
    HANDLE find = FindFirstFileA((dir.path() + "\\*").c_str(), &data);
    int files = 0;
    // The do/while counts the entry FindFirstFileA already returned before asking for the next
    // one.
    do files += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(1, files);
  }
  {
    SCOPED_TRACE("folder that does not exist");
    TempDir dir;
    // The parent folder is missing, so the save fails with a nonzero error code.
    const pelbrin::SaveResult r = s.save(dir.path() + "\\gone\\s.ini");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(0u, r.error);
  }
  {
    SCOPED_TRACE("a value no profile file can hold");
    TempDir dir;
    const std::string path = dir.write("s.ini", kThreeCommands);
    Settings broken;
    // A newline inside a value cannot fit on one profile line. The save must refuse, name the
    // section and key in its reason, and leave the file untouched.
    broken.addCommand(command("tex", "line one\nline two"));
    const pelbrin::SaveResult r = broken.save(path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.reason.find("[Command0] Set")) << r.reason;
    EXPECT_EQ(kThreeCommands, readBytes(path));
  }
}

// The file is read as the system's profile functions read it, and a write changes one line.
const char kTricky[] =
    "loose=before any section\r\n"
    "[Program]\r\n"
    "  CommandNum = 12 \r\n"
    "menunum=-1\r\n"
    "Big=2147483647\r\n"
    "Wrapped=4294967297\r\n"
    "Word=abc\r\n"
    "Lead=  7x\r\n"
    "\r\n"
    "[ spaced ]\r\n"
    "key with space = value with space \r\n"
    "novalue\r\n"
    "empty=\r\n"
    "dq=\"quoted\"\r\n"
    "sq='single'\r\n"
    "one=\"\r\n"
    "mixed=\"a'\r\n"
    "inner=a \"b\" c\r\n"
    "eq=a=b\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "; comment=not special\r\n"
    "[PROGRAM]\r\n"
    "Only=in the second one\r\n"
    "[表示]\r\n"
    "ソース=表示\r\n"
    "[Broken\r\n"
    "after=broken header\r\n";

// Each lookup is compared with what GetPrivateProfileStringA returns for the same file. IniFile
// must therefore agree on case-insensitive names, spaces around names and values, quote stripping,
// duplicate keys, a section repeated in another case, lines before any section, and an unclosed
// header.
TEST(IniFile, ReadsAsTheProfileFunctions) {
  TempDir dir;
  const std::string path = dir.write("t.ini", kTricky);
  pelbrin::IniFile ini;
  ASSERT_TRUE(ini.load(path));
  const std::pair<const char*, const char*> texts[] = {
      {"Program", "CommandNum"}, {"program", "MENUNUM"}, {"Program", "Word"}, {"Program", "missing"},
      {"spaced", "key with space"}, {"spaced", "novalue"}, {"spaced", "empty"}, {"spaced", "dq"}, {"spaced", "sq"},
      {"spaced", "one"}, {"spaced", "mixed"}, {"spaced", "inner"}, {"spaced", "eq"}, {"spaced", "dup"},
      {"spaced", "; comment"}, {"Program", "Only"}, {"表示", "ソース"}, {"Nothing", "x"}, {"Broken", "after"},
      {"spaced", "after"}};
  for (const auto& [section, key] : texts) {
    SCOPED_TRACE(std::string(section) + "/" + key);
    char expected[256];
    // The empty default makes a missing key compare as an empty string. 256 bytes hold every value
    // in kTricky.
    GetPrivateProfileStringA(section, key, "", expected, sizeof expected, path.c_str());
    EXPECT_EQ(expected, ini.text(section, key));
  }
  for (const char* key : {"CommandNum", "menunum", "Big", "Wrapped", "Word", "Lead", "missing"}) {
    SCOPED_TRACE(key);
    // The Windows result is cast to int before comparing. The keys cover a negative count,
    // INT_MAX, a value beyond 32 bits, non-digits and leading spaces.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("Program", key, 0, path.c_str())), ini.number("Program", key));
  }
  char names[1024];
  const DWORD n = GetPrivateProfileSectionNamesA(names, sizeof names, path.c_str());
  std::vector<std::string> expected;
  // The names come back as a run of null-terminated strings. The loop steps past each terminator
  // until it reaches an empty name or the n bytes returned.
  for (const char* p = names; p < names + n && *p; p += std::strlen(p) + 1) expected.push_back(p);
  EXPECT_EQ(expected, ini.sectionNames());
}

// The expected bytes are kTricky with exactly the three edits applied by hand, so any other
// changed byte fails the comparison.
TEST(IniFile, WritesChangeOnlyTheirLines) {
  pelbrin::IniFile ini;
  ini.parse(kTricky);
  ASSERT_TRUE(ini.write("program", "commandnum", "3"));  // the existing key keeps its spelling
  ASSERT_TRUE(ini.write("Program", "MenuNum2", "x"));     // a new key at the end of its section
  ASSERT_TRUE(ini.write("Menu0", "Title", "新しい"));     // a new section at the end of the file
  std::string expected = kTricky;
  // The rewritten line drops the padding of the old one.
  expected.replace(expected.find("  CommandNum = 12 "), std::strlen("  CommandNum = 12 "), "CommandNum=3");
  // The new key goes right after the section's last key line, before the blank line that ends
  // [Program].
  expected.replace(expected.find("Lead=  7x\r\n") + std::strlen("Lead=  7x\r\n"), 0, "MenuNum2=x\r\n");
  // A new section is appended after a blank line.
  expected += "\r\n[Menu0]\r\nTitle=新しい\r\n";
  EXPECT_EQ(expected, ini.bytes());
  // What the profile functions read from those bytes.
  TempDir dir;
  const std::string path = dir.write("t.ini", ini.bytes());
  // Reading the written bytes through the Windows functions shows they are readable as a normal
  // profile.
  EXPECT_EQ(3u, GetPrivateProfileIntA("Program", "CommandNum", 0, path.c_str()));
  EXPECT_EQ("新しい", profile(path, "Menu0", "Title"));
  EXPECT_EQ("x", profile(path, "Program", "MenuNum2"));
}

TEST(IniFile, KeepsAUnicodeFileUnicode) {
  // "[Program]\r\nCommandNum=1\r\n[Command0]\r\nTitle=表示\r\n" in UTF-16LE with its BOM.
  const std::wstring wide = L"[Program]\r\nCommandNum=1\r\n[Command0]\r\nTitle=\x8868\x793a\r\n";
  std::string bytes = "\xFF\xFE";
  // Each UTF-16 unit is appended low byte first. For example, 0x8868 becomes 0x68 then 0x88.
  for (wchar_t c : wide) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  TempDir dir;
  const std::string path = dir.write("u.ini", bytes);
  Loaded l = load(path);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(1, l.settings.commandCount());
  EXPECT_EQ("表示", l.settings.command(0).Title);
  l.settings.addCommand(command("ソース"));
  ASSERT_TRUE(l.settings.save(path).ok);
  // The save must keep the BOM, and a title added after loading must also be readable by the
  // profile functions.
  EXPECT_EQ("\xFF\xFE", readBytes(path).substr(0, 2));
  EXPECT_EQ("ソース", profile(path, "Command1", "Title"));
  EXPECT_EQ("表示", profile(path, "Command0", "Title"));
}

TEST(SettingsHelpers, CopyTitlesAndTitleChecks) {
  std::vector<std::string> taken = {"tex"};
  const auto isTaken = [&](const std::string& t) { return std::find(taken.begin(), taken.end(), t) != taken.end(); };
  // Each result is added to taken, so the next call must skip it. The suffix is appended first,
  // then a number from (2) upward while isTaken says the title is used.
  for (const char* expected : {"tex_コピー", "tex_コピー(2)", "tex_コピー(3)"}) {
    const std::string t = pelbrin::copyTitle("tex", isTaken);
    EXPECT_EQ(expected, t);
    taken.push_back(t);
  }
  struct Case {
    const char* title;
    const char* current;
    const char* problem;
  } cases[] = {
      {"a b", "", "タイトルに空白を使わないでください．"},
      {" ", "", "タイトルに空白を使わないでください．"},
      {"", "", "タイトルが入力されていません．"},
      {"tex", "", "すでに使われているタイトルです．"},
      {"tex", "tex", ""},             // editing without renaming
      {"全角　空白", "", ""},          // a full-width space is no byte 32
      {"ソ ", "", "タイトルに空白を使わないでください．"},
      {"表示", "", ""},                // its second byte is no space either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // An empty string means the title is acceptable. A title equal to current passes even though
    // isTaken reports it, and only the byte value 32 counts as a space.
    EXPECT_EQ(c.problem, pelbrin::titleProblem(c.title, c.current, isTaken));
  }
  // The argument follows after a space inside full-width parentheses. An empty argument leaves the
  // title alone.
  EXPECT_EQ("latex （-x）", pelbrin::itemDisplayText({"latex", "-x"}));
  EXPECT_EQ("latex", pelbrin::itemDisplayText({"latex", ""}));
}

}  // namespace
