// The prompt dialogs of zentrel.dll (INPUT_CREATE, EDIT_CREATE, EDIT_SETPOS, FILEOPEN_CREATE),
// called through the exports with an owner window of the test and driven from inside their
// modal loops.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/SystemMessage.h"
#include "support/TestPaths.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"
#include "tests/zentrel/windows/DialogDriver.h"
#include "tests/zentrel/windows/OwnerWindow.h"

using namespace orivel::test;
using Strings = std::vector<std::string>;
using D = DialogDriver;

namespace {

using Create4Fn = const char*(int, const char*, const char*, const char*);
using Int2Fn = int(int, int);
using TextFn = const char*();

// This is the text GETLASTERROR gives after an export refuses a null string argument.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";
// These are the control IDs of the edit and message of INPUT_CREATE, and of the edit box and list
// of EDIT_CREATE and FILEOPEN_CREATE. They are read through D::item.
constexpr int kInputEdit = 1055, kInputMessage = 1056, kEditText = 1002, kEditList = 1003;

class PromptTest : public ::testing::Test {
 protected:
  // One DLL and one owner window serve every test of a suite using this fixture, FileOpenTest
  // included. They are deleted in the reverse order.
  static void SetUpTestSuite() {
    dll = new Dll(zentrelPath());
    owner = new OwnerWindow();
  }
  static void TearDownTestSuite() {
    delete owner;
    delete dll;
  }
  // Running the hold steps directly, with no dialog, releases Shift and Control. A key held by an
  // earlier test therefore does not reach this one.
  void SetUp() override { D::hold(VK_SHIFT, false)(nullptr), D::hold(VK_CONTROL, false)(nullptr); }

  // Each helper hands its steps to D::run, which drives the dialog while the export's modal loop
  // runs. The returned C string is copied into a std::string.
  static std::string input(std::vector<D::Step> steps, const char* title = "題", const char* msg = "名前を入力",
                           const char* def = "既定") {
    return D::run(std::move(steps), [&] {
      return std::string(dll->fn<Create4Fn>("INPUT_CREATE")(asInt(owner->handle), title, msg, def));
    });
  }
  static std::string edit(std::vector<D::Step> steps, const char* list, const char* def = nullptr,
                          const char* title = "候補") {
    return D::run(std::move(steps), [&] {
      // EDIT_CREATE takes the list before the title, with the default last.
      return std::string(dll->fn<Create4Fn>("EDIT_CREATE")(asInt(owner->handle), list, title, def));
    });
  }
  static std::string fileOpen(std::vector<D::Step> steps, const std::string& dir, const char* def = "",
                              const char* title = "ファイル") {
    return D::run(std::move(steps), [&] {
      // FILEOPEN_CREATE takes the default name, then the title, then the folder.
      return std::string(dll->fn<Create4Fn>("FILEOPEN_CREATE")(asInt(owner->handle), def, title, dir.c_str()));
    });
  }
  static std::string lastError() { return dll->fn<TextFn>("GETLASTERROR")(); }

  // A step that records the edit text, the list items and the selection of the list prompts.
  struct Seen {
    std::string text;
    Strings items;
    // -2 is neither an index nor LB_ERR, so a look step that never ran shows up in the checks.
    int selection = -2;
  };
  static D::Step look(Seen& seen) {
    // The step holds a reference to seen, so the Seen must outlive the run, as the locals of each
    // test do.
    return [&seen](HWND dialog) {
      seen.text = D::text(D::item(dialog, kEditText));
      seen.items = D::listItems(D::item(dialog, kEditList));
      seen.selection = D::selection(D::item(dialog, kEditList));
    };
  }

  static Dll* dll;
  static OwnerWindow* owner;
};

Dll* PromptTest::dll = nullptr;
OwnerWindow* PromptTest::owner = nullptr;

// ---------------------------------------------------------------- INPUT_CREATE

TEST_F(PromptTest, InputShowsItsTextsAndAnswersByButton) {
  struct Case {
    const char* name;
    D::Step end;
    std::string expected;
  } cases[] = {
      {"OK", D::command(IDOK), "既定の値"},
      {"Enter", D::key(VK_RETURN), "既定の値"},
      {"Cancel", D::command(IDCANCEL), ""},
      {"Escape", D::key(VK_ESCAPE), ""},
      {"close", D::close(), ""},
  };
  // Every way of ending is checked. OK and Return give the edited text, while Cancel, Escape and
  // closing give "".
  for (const Case& c : cases) {
    std::string caption, message;
    // These start values cannot all end up equal, so the checks below fail if the first step never
    // ran.
    DWORD from = 1, to = 0, end = 2;
    // The first step reads the caption, the message, the focus, the selection and the line length.
    // Then "の値" is typed after the caret, so OK and Return give 既定の値.
    const std::string r = input({[&](HWND dialog) {
                                   caption = D::text(dialog);
                                   message = D::text(D::item(dialog, kInputMessage));
                                   EXPECT_EQ(D::item(dialog, kInputEdit), GetFocus());
                                   SendMessageA(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                                                reinterpret_cast<LPARAM>(&to));
                                   end = static_cast<DWORD>(SendMessageA(GetFocus(), EM_LINELENGTH, 0, 0));
                                 },
                                 D::type("の値"), c.end});
    EXPECT_EQ(c.expected, r) << c.name;
    // The dialog must end by its own response, not by the driver closing it.
    EXPECT_FALSE(D::closedByDriver()) << c.name;
    EXPECT_EQ("題", caption);
    EXPECT_EQ("名前を入力", message);
    EXPECT_EQ(end, from);  // the caret after 既定
    EXPECT_EQ(end, to);
  }
}

TEST_F(PromptTest, InputTemplateHasItsStylesAndLabels) {
  DWORD style = 0, listStyle = 0;
  std::string ok, cancel;
  input({[&](HWND dialog) {
           style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
           ok = D::text(D::item(dialog, IDOK));
           cancel = D::text(D::item(dialog, IDCANCEL));
           // Here listStyle holds the OK button's style, and its low four bits must be
           // BS_DEFPUSHBUTTON.
           listStyle = static_cast<DWORD>(GetWindowLongA(D::item(dialog, IDOK), GWL_STYLE));
           // The dialog is owned by the test's window passed as hwnd.
           EXPECT_EQ(owner->handle, GetWindow(dialog, GW_OWNER));
         },
         D::close()});
  // The system adds DS_3DLOOK to every dialog.
  EXPECT_EQ(0x80C800C0u, style & ~static_cast<DWORD>(WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK));
  EXPECT_EQ("OK", ok);
  EXPECT_EQ("ｷｬﾝｾﾙ", cancel);
  EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), listStyle & 0xF);
}

TEST_F(PromptTest, InputReturnsALongTextWhole) {
  // 40000 double-byte characters: 80000 bytes, more than any fixed buffer of 65535.
  std::string longText;
  for (int i = 0; i < 40000; ++i) longText += "表";
  // The long default goes straight to OK, so the answer is the default itself.
  const std::string r = input({D::command(IDOK)}, "t", "m", longText.c_str());
  EXPECT_EQ(longText.size(), r.size());
  EXPECT_EQ(longText, r);
}

TEST_F(PromptTest, InputRefusesNullTextsWithoutADialog) {
  const char* args[][3] = {{nullptr, "m", "d"}, {"t", nullptr, "d"}, {"t", "m", nullptr}};
  for (auto& a : args) {
    // The close step is given but never needed, because no dialog appears.
    const std::string r = input({D::close()}, a[0], a[1], a[2]);
    EXPECT_EQ("", r);
    EXPECT_EQ(kBadPointer, lastError());
    EXPECT_FALSE(D::sawDialog());
  }
}

TEST_F(PromptTest, InputTracesANullDefaultAsEmpty) {
  TraceCapture capture;
  // With no steps given, only the first trace line is checked.
  input({}, "t", "m", nullptr);
  ASSERT_FALSE(capture.lines().empty());
  EXPECT_EQ("zentrel.dll:INPUT_CREATE: hwnd = " + std::to_string(asInt(owner->handle)) +
                ", title = `t', msg = `m', def = `'",
            capture.lines()[0]);
}

TEST_F(PromptTest, PromptsOverAWindowThatIsGoneFailWithTheSystemMessage) {
  // A window created and destroyed at once gives a handle that no longer names a window.
  HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  const std::string r = D::run({D::close()}, [&] {
    return std::string(dll->fn<Create4Fn>("INPUT_CREATE")(asInt(gone), "t", "m", "d"));
  });
  EXPECT_EQ("", r);
  EXPECT_FALSE(D::sawDialog());
  EXPECT_EQ(systemMessage(ERROR_INVALID_WINDOW_HANDLE), lastError());
}

// ---------------------------------------------------------------- EDIT_CREATE

TEST_F(PromptTest, EditCommaListsBecomeSortedUniqueCandidates) {
  struct Case {
    const char* list;
    Strings items;
  } cases[] = {
      {"pear,apple,pear,fig", {"apple", "fig", "pear"}},
      {",,,b,a", {"a", "b"}},
      {"a,,b,", {"", "a", "b"}},
      {"only", {"only"}},
      {"表示,ソース,表現", {"ソース", "表現", "表示"}},
      {"b,A,a,-y,_x,Z,10,9,ｶ,カ", {"-y", "10", "9", "A", "Z", "_x", "a", "b", "カ", "ｶ"}},
  };
  // The cases show that duplicates are merged and that leading and trailing empty entries vanish.
  // An empty entry between two names stays as an item.
  for (const Case& c : cases) {
    Seen seen;
    EXPECT_EQ("", edit({look(seen), D::key(VK_ESCAPE)}, c.list)) << c.list;
    // In the list box's own order, the one its selection walk relies on.
    for (std::size_t i = 1; i < seen.items.size(); ++i) {
      EXPECT_LE(lstrcmpiA(seen.items[i - 1].c_str(), seen.items[i].c_str()), 0) << c.list;
    }
    // Both sides are sorted bytewise before the comparison. This checks the contents apart from
    // the list box order checked above.
    Strings expected = c.items;
    std::sort(expected.begin(), expected.end());
    std::sort(seen.items.begin(), seen.items.end());
    EXPECT_EQ(expected, seen.items) << c.list;
  }
}

TEST_F(PromptTest, EditReadsListFilesInAnyEncodingAndLinesOfAnyLength) {
  TempDir dir;
  const std::string longLine = "\\" + std::string(6000, 'x') + "表";
  // The first file has a BOM, both LF and CRLF endings, and a blank line that gives no item. The
  // second repeats \begin, which is merged. The third has a line of over 6000 bytes that must come
  // back whole.
  struct Case {
    const char* name;
    std::string bytes;
    Strings items;
  } cases[] = {
      {"utf8.txt", "\xEF\xBB\xBF\\section\n\n\\\xE8\xA1\xA8\xE7\xA4\xBA\r\n\\end", {"\\end", "\\section", "\\表示"}},
      {"sjis.txt", "\\begin\r\n\\end\r\n\\begin\r\n", {"\\begin", "\\end"}},
      {"long.txt", "\\a\n" + longLine + "\n\\b\n", {"\\a", "\\b", longLine}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    Seen seen;
    // Escape ends each prompt; only the list seen while it was open matters.
    edit({look(seen), D::key(VK_ESCAPE)}, path.c_str());
    std::sort(seen.items.begin(), seen.items.end());
    Strings expected = c.items;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, seen.items) << c.name;
  }
}

TEST_F(PromptTest, EditListNarrowsToTheCandidatesThatBeginWithTheText) {
  const char* list = "\\section,\\subsection,\\Section*,\\end,\\begin,\\subsubsection,\\s";
  Seen atStart, afterTyping, afterMore;
  // The default text arrives selected, as the dialog manager selects an edit box it focuses.
  edit({look(atStart), D::key(VK_END), D::chars("ub"), look(afterTyping), D::type("sub"), look(afterMore), D::key(VK_ESCAPE)}, list,
       "\\s");
  EXPECT_EQ("\\s", atStart.text);
  // Only items starting with "\s" are kept, compared with case, so \Section* is left out.
  EXPECT_EQ((Strings{"\\s", "\\section", "\\subsection", "\\subsubsection"}), atStart.items);
  EXPECT_EQ(0, atStart.selection);  // equal to the text
  // End collapses the selection of the default, so "ub" is appended, giving "\sub".
  EXPECT_EQ((Strings{"\\subsection", "\\subsubsection"}), afterTyping.items);
  // With "sub" added, only \subsubsection begins with the text.
  EXPECT_EQ((Strings{"\\subsubsection"}), afterMore.items);
  EXPECT_EQ(0, afterMore.selection);
}

TEST_F(PromptTest, EditEnterTakesTheSelectedItemElseTheText) {
  struct Case {
    const char* name;
    const char* list;
    std::vector<D::Step> keys;
    std::string expected;
  } cases[] = {
      {"selected item", "alpha,beta,gamma", {D::chars("be"), D::key(VK_RETURN)}, "beta"},
      {"moved by Down", "alpha,beta,gamma", {D::key(VK_DOWN), D::key(VK_DOWN), D::key(VK_RETURN)}, "gamma"},
      {"no item", "alpha,beta", {D::chars("zeta"), D::key(VK_RETURN)}, "zeta"},
      {"Japanese", "表示,表現", {D::type("表現"), D::key(VK_RETURN)}, "表現"},
      {"Escape", "alpha", {D::chars("al"), D::key(VK_ESCAPE)}, ""},
      {"closed", "alpha", {D::chars("al"), D::close()}, ""},
  };
  // "be" selects beta as a prefix match, and two Downs walk from alpha to gamma. "zeta" matches
  // nothing, so Return gives the text. Escape and closing give "".
  for (Case& c : cases) {
    EXPECT_EQ(c.expected, edit(c.keys, c.list)) << c.name;
    EXPECT_FALSE(D::closedByDriver()) << c.name;
  }
}

TEST_F(PromptTest, EditSpaceAndArrowsMoveTheSelectionAndTypeNothing) {
  Seen first, second, wrapped, back, up, upAtTop;
  edit({D::chars(" "), look(first), D::chars(" "), look(second), D::chars(" "), D::chars(" "), look(wrapped),
        D::hold(VK_SHIFT, true), D::chars(" "), D::hold(VK_SHIFT, false), look(back), D::key(VK_UP), look(up),
        D::key(VK_UP), D::key(VK_UP), look(upAtTop), D::key(VK_ESCAPE)},
       "a,b,c");
  // With the empty text the selection starts on the first item.
  EXPECT_EQ(1, first.selection);
  // Each Space moves one item down and wraps from the last item to the first. Shift+Space moves
  // one item up.
  EXPECT_EQ(2, second.selection);
  EXPECT_EQ(1, wrapped.selection);  // 2 -> 0 -> 1
  EXPECT_EQ(0, back.selection);
  // Up stops at the top instead of wrapping, unlike Shift+Space.
  EXPECT_EQ(0, up.selection);
  EXPECT_EQ(0, upAtTop.selection);
  EXPECT_EQ("", back.text);

  Seen shiftFromFirst;
  edit({D::hold(VK_SHIFT, true), D::chars(" "), D::hold(VK_SHIFT, false), look(shiftFromFirst), D::key(VK_ESCAPE)},
       "a,b,c");
  // From the first item, Shift+Space wraps to the last item, index 2.
  EXPECT_EQ(2, shiftFromFirst.selection);
}

TEST_F(PromptTest, EditTabCompletesTheCommonPrefixByWholeCharacters) {
  struct Case {
    const char* list;
    const char* typed;
    std::string completed;
  } cases[] = {
      {"\\subsection,\\subsubsection,\\section", "\\su", "\\subs"},
      {"\\subsection,\\subsubsection,\\section", "", "\\s"},
      {"\\begin,\\end", "\\x", ""},
      // 表 is 0x95 0x5C, 示 0x8E 0xA6, 現 0x8C 0xBB: byte by byte they would share no more than 表.
      {"表示,表現", "", "表"},
      // 亜 0x88 0x9F and 唖 0x88 0xA0 share their first byte only.
      {"亜,唖", "", ""},
      {"ソース,ソート", "ソ", "ソー"},
  };
  for (const Case& c : cases) {
    Seen seen;
    std::vector<D::Step> steps;
    // With an empty typed text no typing step is added, and Tab completes from all the items.
    if (*c.typed) steps.push_back(D::type(c.typed));
    steps.push_back(D::key(VK_TAB));
    steps.push_back(look(seen));
    steps.push_back(D::key(VK_ESCAPE));
    edit(steps, c.list);
    EXPECT_EQ(c.completed, seen.text) << c.list << " / " << c.typed;
    EXPECT_FALSE(D::closedByDriver());
  }
}

TEST_F(PromptTest, EditTabKeepsTheFocusAndPutsTheCaretAtTheEnd) {
  HWND focused = nullptr;
  DWORD from = 0, to = 0;
  // Tab turns "\su" into "\subs". Then "ubs" makes "\subsubs", and Return takes the selected
  // \subsubsection.
  const std::string r = edit({D::chars("\\su"), D::key(VK_TAB),
                              [&](HWND) {
                                focused = GetFocus();
                                SendMessageA(focused, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                                             reinterpret_cast<LPARAM>(&to));
                              },
                              D::chars("ubs"), D::key(VK_RETURN)},
                             "\\subsection,\\subsubsection");
  EXPECT_EQ(5u, from);  // after \subs
  EXPECT_EQ(5u, to);
  EXPECT_EQ("\\subsubsection", r);
}

TEST_F(PromptTest, EditCtrlShortcutsWorkOnTheText) {
  Seen afterCut;
  DWORD from = 1, to = 0;
  // With Control held, the character 0x01 (Ctrl+A) selects the whole text and 0x18 (Ctrl+X) cuts
  // it, which leaves the edit box empty.
  edit({[&](HWND) {}, D::hold(VK_CONTROL, true), D::chars("\x01"),
        [&](HWND) {
          SendMessageA(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        },
        D::chars("\x18"), D::hold(VK_CONTROL, false), look(afterCut), D::key(VK_ESCAPE)},
       "abc", "abc");
  EXPECT_EQ(0u, from);
  EXPECT_EQ(3u, to);
  EXPECT_EQ("", afterCut.text);
}

TEST_F(PromptTest, EditTemplatePositionAndTraceLines) {
  // This is set before the call, so the dialog opens with its top-left corner at screen position
  // 123, 77.
  dll->fn<Int2Fn>("EDIT_SETPOS")(123, 77);
  RECT r{};
  DWORD style = 0, listStyle = 0, listExStyle = 0;
  std::string caption;
  TraceCapture capture;
  edit({[&](HWND dialog) {
          GetWindowRect(dialog, &r);
          style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
          listStyle = static_cast<DWORD>(GetWindowLongA(D::item(dialog, kEditList), GWL_STYLE));
          listExStyle = static_cast<DWORD>(GetWindowLongA(D::item(dialog, kEditList), GWL_EXSTYLE));
          caption = D::text(dialog);
        },
        D::key(VK_ESCAPE)},
       "a", nullptr, "題名");
  EXPECT_EQ(123, r.left);
  EXPECT_EQ(77, r.top);
  // The masked dialog style is the same value as the input prompt's.
  EXPECT_EQ(0x80C800C0u, style & ~static_cast<DWORD>(WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK));
  // A dialog of 3-D look draws the border as a client edge; the scroll bar hides while all fits.
  EXPECT_EQ(0x50A00103u, listStyle | WS_VSCROLL | WS_BORDER);
  // Either form of the border is accepted.
  EXPECT_TRUE((listStyle & WS_BORDER) || (listExStyle & WS_EX_CLIENTEDGE));
  EXPECT_EQ("題名", caption);
  const Strings lines = capture.lines();
  // The first trace line gives the arguments, with a null default shown as `(null)'. The next six
  // lines name the steps of creation in order.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ("zentrel.dll:EDIT_CREATE: hwnd = " + std::to_string(asInt(owner->handle)) +
                ", listfile = `a', title = `題名', str = `(null)'",
            lines[0]);
  EXPECT_EQ((Strings{"set m_list", "set m_title", "set m_defstr", "ResetResultStr", "Wnd", "Create"}),
            Strings(lines.begin() + 1, lines.begin() + 7));
  // This puts the position back to -1, -1, so later edit prompts in this run do not open at 123,
  // 77.
  dll->fn<Int2Fn>("EDIT_SETPOS")(-1, -1);
}

TEST_F(PromptTest, EditRefusesNullTextsAndSurvivesBinaryLists) {
  // A null list or a null title is refused before any dialog opens.
  for (auto args : {std::pair<const char*, const char*>{nullptr, "t"}, {"a", nullptr}}) {
    EXPECT_EQ("", edit({D::key(VK_ESCAPE)}, args.first, nullptr, args.second));
    EXPECT_EQ(kBadPointer, lastError());
    EXPECT_FALSE(D::sawDialog());
  }
  TempDir dir;
  std::string binary;
  // This builds a 70000-byte list file of mixed byte values, more than 65535.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  const std::string path = dir.write("binary.bin", binary);
  // The Escape character, sent as a character, leaves the prompt open. Typing replaces the
  // selected default "zz", so Return gives "typed".
  EXPECT_EQ("typed", edit({D::chars("\x1b"), D::type("typed"), D::key(VK_RETURN)}, path.c_str(), "zz"))
      << "a binary list still gives a working prompt";
}

// ---------------------------------------------------------------- FILEOPEN_CREATE

class FileOpenTest : public PromptTest {
 protected:
  // Each test gets a fresh TempDir with three folders and seven files, two of the files under sub
  // and two under 表示.
  void SetUp() override {
    PromptTest::SetUp();
    // The folders are made before the files are written into them.
    CreateDirectoryA(dir.file("sub").c_str(), nullptr);
    CreateDirectoryA(dir.file("Alpine").c_str(), nullptr);
    CreateDirectoryA(dir.file("表示").c_str(), nullptr);
    for (const char* name : {"alpha.tex", "alphabet.tex", "beta.tex", "sub\\bib1.bib", "sub\\bib2.bib",
                             "表示\\ソース1.tex", "表示\\ソース2.tex"}) {
      dir.write(name, "x");
    }
  }
  TempDir dir;
};

TEST_F(FileOpenTest, TabCompletesNamesFromTheFolder) {
  struct Case {
    const char* typed;
    std::string completed;
    Strings items;
  } cases[] = {
      {"al", "alp", {"alpha.tex", "alphabet.tex", "Alpine\\"}},
      {"ALPHA", "alpha", {"alpha.tex", "alphabet.tex"}},
      {"sub\\b", "sub\\bib", {"bib1.bib", "bib2.bib"}},
      {"表示\\ソ", "表示\\ソース", {"ソース1.tex", "ソース2.tex"}},
      {"表", "表示\\", {"表示\\"}},
      {"zz", "zz", {}},
      {"nofolder\\x", "nofolder\\x", {}},
  };
  // The common prefix ignores case and takes the spelling of the names, so "ALPHA" becomes
  // "alpha". Folders are listed with a trailing backslash, and a single folder match completes
  // with it. A path naming no folder leaves the text as typed and the list empty.
  for (const Case& c : cases) {
    Seen seen;
    // The folder is passed as dir.path(), with no trailing backslash.
    fileOpen({D::type(c.typed), D::key(VK_TAB), look(seen), D::key(VK_ESCAPE)}, dir.path());
    EXPECT_EQ(c.completed, seen.text) << c.typed;
    std::sort(seen.items.begin(), seen.items.end());
    Strings expected = c.items;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, seen.items) << c.typed;
    EXPECT_FALSE(D::closedByDriver());
  }
}

TEST_F(FileOpenTest, EnterTakesTheTextNotTheList) {
  struct Case {
    const char* name;
    std::string folder;
    const char* def;
    std::vector<D::Step> keys;
    std::string expected;
  } cases[] = {
      {"folder with backslash", dir.path() + "\\", "", {D::chars("b"), D::key(VK_TAB), D::key(VK_RETURN)}, "beta.tex"},
      {"list ignored", dir.path(), "", {D::chars("al"), D::key(VK_TAB), D::key(VK_DOWN), D::key(VK_RETURN)}, "alp"},
      {"default name", dir.path(), "main.tex", {D::key(VK_RETURN)}, "main.tex"},
      {"Escape", dir.path(), "", {D::chars("x"), D::key(VK_ESCAPE)}, ""},
      {"closed", dir.path(), "", {D::close()}, ""},
  };
  // Return gives the edit text as typed or completed, not the list's selection. Tab after "b"
  // gives beta.tex, and Down leaves "alp". A folder with or without a trailing backslash works.
  for (Case& c : cases) {
    EXPECT_EQ(c.expected, fileOpen(c.keys, c.folder, c.def)) << c.name;
    EXPECT_FALSE(D::closedByDriver()) << c.name;
  }
}

TEST_F(FileOpenTest, RefusesNullTexts) {
  // The three texts are the default name, the title and the folder, each null in turn.
  const char* args[][3] = {{nullptr, "t", "d"}, {"n", nullptr, "d"}, {"n", "t", nullptr}};
  for (auto& a : args) {
    const std::string r = D::run({D::close()}, [&] {
      return std::string(dll->fn<Create4Fn>("FILEOPEN_CREATE")(asInt(owner->handle), a[0], a[1], a[2]));
    });
    EXPECT_EQ("", r);
    EXPECT_EQ(kBadPointer, lastError());
    EXPECT_FALSE(D::sawDialog());
  }
}

}  // namespace
