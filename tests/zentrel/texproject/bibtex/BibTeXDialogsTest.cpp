// BIBTEX_SEARCHDLG and BIBTEX_SHOWRESULT of zentrel.dll under the session's display: the
// databases of TeX Live (xampl.bib, the Japanese jxampl.bib) and the sample project read through
// the real exports and kpsewhich, each dialog worked from inside its own modal loop, and the
// profile file read back after each run.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include "../TeXProjectTools.h"
#include "DialogDriver.h"
#include "support/SystemMessage.h"
#include "support/TraceCapture.h"
#include "zentrel/texproject/BibTeXDialogIds.h"

using namespace texproject_test;
using namespace bibtex_test;

// Rectangles compared and printed whole.
inline bool operator==(const RECT& a, const RECT& b) {
  // Compares all four edges, so EXPECT_EQ on two RECTs passes only when the rectangles match
  // exactly.
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Found by argument-dependent lookup because RECT and this function share the global namespace, so
// a failed RECT comparison prints as {left, top, right, bottom} instead of raw bytes.
inline void PrintTo(const RECT& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// The driver picks each step by exact window caption, so these must equal the dialogs' titles
// character for character.
const char kSearchCaption[] = "BibTeXデータベースの検索";
const char kResultCaption[] = "BibTeXデータベース検索";
const char kFuzzyCaption[] = "あいまい検索の設定";
// The error and message texts are compared whole with what GETLASTERROR returns or a message box
// shows.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";
const char kBadRegex[] = "不正な正規表現です．";
const char kBadInput[] = "不正な入力です．";
// Appended to the searched text to form the whole no-match message, for example "knvth" followed
// by this text.
const char kNotFound[] = "を見つけられませんでした．";

// Kept in POSIX form and turned into Windows paths by windowsPath before the suite copies them.
const std::string kXampl = "/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib";
const std::string kJxampl = "/usr/share/texlive/texmf-dist/pbibtex/bib/jxampl.bib";
// 36 + 90 = 126, the count BIBTEX_ANALYZE must return for the suite's main.tex, which names both
// databases.
constexpr int kEntries = 36 + 90;  // xampl.bib and jxampl.bib

// The exports take the owner as an int, so the handle goes through intptr_t and keeps only its low
// 32 bits.
int asInt(HWND h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

std::string profileText(const std::string& ini, const char* section, const char* key) {
  char buffer[4096] = {};
  GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof buffer, ini.c_str());
  return buffer;
}

// Stops at the first empty or missing value and reads at most History_0 to History_19, so with
// History_2 empty two texts are returned even when History_3 is set.
std::vector<std::string> historyOf(const std::string& ini) {
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) {
    const std::string value = profileText(ini, "Search", ("History_" + std::to_string(i)).c_str());
    if (value.empty() || value == "<none>") break;
    texts.push_back(value);
  }
  return texts;
}

// ASSERT_TRUE inside a helper returns only from this helper on failure; the calling test goes on
// with its next line.
void writeProfile(const std::string& ini, const char* section, const char* key, const std::string& value) {
  ASSERT_TRUE(WritePrivateProfileStringA(section, key, value.c_str(), ini.c_str()));
}

// Each buffer gets one byte more than CB_GETLBTEXTLEN for the terminating NUL; a negative
// CB_GETLBTEXT result (an error) leaves the item as an empty string.
std::vector<std::string> comboItems(HWND combo) {
  std::vector<std::string> items;
  const int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::string text(static_cast<std::size_t>(SendMessageA(combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
    const LRESULT got = SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    items.push_back(text);
  }
  return items;
}

// Keeps the first column of each row, the key, and an empty string for a row without columns.
std::vector<std::string> keysOf(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row.empty() ? std::string() : row[0]);
  return keys;
}

RECT windowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

RECT clientRectOf(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r;
}

// Screen coordinates are mapped into the parent's client coordinates; the RECT is passed as its
// two corner POINTs.
RECT childRect(HWND child) {
  RECT r = windowRect(child);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The fuzzy settings of the component stand-in, written for a test and put back after it.
class FuzzySettings {
 public:
  // Opens or creates the key, saves any existing FuzzyFlag in old_ and notes in had_ whether the
  // query succeeded, so the destructor can put the value back or delete it.
  explicit FuzzySettings(DWORD flags) {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Hidemaruo\\HmJre", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    nullptr);
    DWORD size = sizeof old_, type = 0;
    had_ = RegQueryValueExA(key_, "FuzzyFlag", nullptr, &type, reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
    set(flags);
  }
  // Runs at the end of each scope that holds one, so a test's fuzzy flags never reach the next
  // case or test.
  ~FuzzySettings() {
    if (had_) {
      set(old_);
    } else {
      RegDeleteValueA(key_, "FuzzyFlag");
      changed();
    }
    RegCloseKey(key_);
  }
  // Every write is followed by changed(), since the loaded component would otherwise keep its
  // earlier settings.
  void set(DWORD flags) {
    RegSetValueExA(key_, "FuzzyFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
    changed();
  }

 private:
  // The component keeps its settings while it stays loaded: tell it they changed.
  static void changed() {
    // LoadLibrary on a module already loaded returns the same instance and raises its count, so
    // EnvChanged reaches the copy the search uses; FreeLibrary drops that count again.
    HMODULE jre = LoadLibraryA(windowsPath(JRECOMPAT_DLL).c_str());
    if (!jre) return;
    // The cast goes through void* to turn the FARPROC into the right function type; when the
    // export is missing nothing is called.
    if (auto envChanged = reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(jre, "EnvChanged"))))
      envChanged();
    FreeLibrary(jre);
  }
  // Registry key of the fuzzy settings, opened in the constructor and closed in the destructor.
  HKEY key_ = nullptr;
  // The FuzzyFlag value found before the test, meaningful only when had_ is true.
  DWORD old_ = 0;
  bool had_ = false;
};

// What a search dialog step does.
struct Query {
  // The text typed into the combo; the four flags below tick the four check boxes in the same
  // order as fill sets them.
  std::string text;
  bool caseSense = false;
  bool word = false;
  bool regular = false;
  bool fuzzy = false;
};

class BibTeXDialogs : public testing::Test {
 protected:
  // Runs once per suite: the library, the copied databases and the owner window are shared by
  // every test in it.
  static void SetUpTestSuite() {
    dll_ = new Dll(zentrelPath());
    data_ = new TempDir;
    // One owner for the process: destroying a top-level window costs Wine's X11 driver a wait.
    owner_ = CreateWindowExA(0, "STATIC", "editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 300, nullptr,
                             nullptr, nullptr, nullptr);
    // The databases are copied beside main.tex so its \bibliography{xampl,jxampl} finds them;
    // FALSE lets a copy overwrite an existing file.
    CopyFileA(windowsPath(kXampl).c_str(), data_->file("xampl.bib").c_str(), FALSE);
    CopyFileA(windowsPath(kJxampl).c_str(), data_->file("jxampl.bib").c_str(), FALSE);
    data_->write("main.tex", "\\documentclass{article}\n\\bibliography{xampl,jxampl}\n");
  }
  // The data folder is released before the library.
  static void TearDownTestSuite() {
    delete data_;
    delete dll_;
    data_ = nullptr;
    dll_ = nullptr;
  }

  // Each test first checks the owner window, points the library at the component (the export must
  // return 1) and gets a fresh profile in its own temporary folder.
  void SetUp() override {
    ASSERT_NE(nullptr, owner_);
    ASSERT_EQ(1, dll_->fn<int(const char*)>("SETHMJREDLL")(windowsPath(JRECOMPAT_DLL).c_str()));
    ini = dir.file("search.ini");
  }

  // Reads xampl.bib and jxampl.bib (or the project of mainFile) through the exports.
  int loadDatabase(const std::string& mainFile = std::string()) {
    ToolsOnPath tools;
    const std::string main = mainFile.empty() ? data_->file("main.tex") : mainFile;
    // The three exports run in this order; the value returned is the entry count from
    // BIBTEX_ANALYZE, for example 126 for the suite's main.tex or 5 for the sample project.
    EXPECT_EQ(1, dll_->fn<int(const char*)>("TEXPROJECT_CREATEFILELIST")(main.c_str()));
    EXPECT_LE(1, dll_->fn<int()>("BIBTEX_CREATELIST")());
    return dll_->fn<int()>("BIBTEX_ANALYZE")();
  }

  // Defaults to the suite's owner window and the test's profile; the returned value is the
  // export's result, the hit count in the tests below.
  int searchDlg(DialogDriver& driver, HWND owner = nullptr, const char* profile = nullptr) {
    auto fn = dll_->fn<int(int, const char*)>("BIBTEX_SEARCHDLG");
    const char* path = profile ? profile : ini.c_str();
    // The export is called inside driver.run so the registered steps can work the dialogs it
    // opens.
    return driver.run([&] { return fn(asInt(owner ? owner : owner_), path); });
  }

  std::string showResult(DialogDriver& driver, HWND owner = nullptr, const char* profile = nullptr) {
    auto fn = dll_->fn<const char*(int, const char*)>("BIBTEX_SHOWRESULT");
    const char* path = profile ? profile : ini.c_str();
    // The returned text is copied into a std::string inside the call, before any other export
    // runs.
    return driver.run([&] { return std::string(fn(asInt(owner ? owner : owner_), path)); });
  }

  const char* lastError() { return dll_->fn<const char*()>("GETLASTERROR")(); }

  // Fills the search dialog as the query says and presses OK.
  static std::function<void(HWND)> fill(const Query& q) {
    // The Query is captured by value, so the returned function stays valid after a temporary such
    // as fill({""}) is gone.
    return [q](HWND dlg) {
      // Setting the combo's text fills its edit field, the text the search uses.
      SetDlgItemTextA(dlg, IDC_BIBTEX_TEXT, q.text.c_str());
      setChecked(dlg, IDC_BIBTEX_CASE, q.caseSense);
      setChecked(dlg, IDC_BIBTEX_WORD, q.word);
      setChecked(dlg, IDC_BIBTEX_REGEX, q.regular);
      setChecked(dlg, IDC_BIBTEX_FUZZY, q.fuzzy);
      press(dlg, IDOK);
    };
  }

  // Runs a search; the result count and the message shown (empty when none).
  std::pair<int, std::string> search(const Query& q) {
    // A message box is matched by its caption "Orivel"; its text is kept and the box closed with
    // OK, so message stays empty when none appears.
    std::string message;
    DialogDriver driver;
    driver.on(kSearchCaption, fill(q)).on("Orivel", [&](HWND box) {
      message = messageText(box);
      press(box, IDOK);
    });
    const int n = searchDlg(driver);
    // At least one step must have run, that is, the search dialog appeared.
    EXPECT_LE(1u, driver.stepsRun());
    return {n, message};
  }

  // The keys the result dialog lists, read and then cancelled.
  std::vector<std::string> listedKeys() {
    // Cancelling returns an empty string and leaves the result list as it was, so later reads see
    // the same list.
    std::vector<std::string> keys;
    DialogDriver driver;
    driver.on(kResultCaption, [&](HWND dlg) {
      keys = keysOf(listRows(GetDlgItem(dlg, IDC_BIBTEX_LIST)));
      press(dlg, IDCANCEL);
    });
    EXPECT_EQ("", showResult(driver));
    EXPECT_TRUE(driver.complete());
    return keys;
  }

  // Static members shared by all tests of the suite, created in SetUpTestSuite.
  static Dll* dll_;
  static TempDir* data_;
  static HWND owner_;
  // Per-test folder holding the test's profile file.
  TempDir dir;
  std::string ini;
};

Dll* BibTeXDialogs::dll_ = nullptr;
TempDir* BibTeXDialogs::data_ = nullptr;
HWND BibTeXDialogs::owner_ = nullptr;

// ---- The search dialog -----------------------------------------------------------------------

TEST_F(BibTeXDialogs, SearchDialogShowsTheProfile) {
  // The profile is written before the dialog opens, so the dialog must show these values.
  writeProfile(ini, "Search", "CaseSense", "1");
  writeProfile(ini, "Search", "word", "0");
  // 7 is no 0 or 1, yet the fuzzy box must still be ticked.
  writeProfile(ini, "Search", "Fuzzy", "7");  // any non-zero value checks
  writeProfile(ini, "Search", "History_0", "表示");
  writeProfile(ini, "Search", "History_1", "Knuth");
  // The empty History_2 ends the list: the combo must show only the two texts before it, not
  // History_3.
  writeProfile(ini, "Search", "History_2", "");
  writeProfile(ini, "Search", "History_3", "after the end");
  std::string before;
  {
    // The bytes before the run, compared after Cancel to prove nothing was written.
    std::ifstream in(ini, std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(in), {});
  }
  HWND seen = nullptr, owner = nullptr;
  std::string caption, version;
  std::vector<std::string> history;
  // hasNarrowing starts true, so the check fails if the step never runs.
  bool checks[4] = {}, hasNarrowing = true;
  DialogDriver driver;
  driver.on(kSearchCaption, [&](HWND dlg) {
    seen = dlg;
    owner = GetWindow(dlg, GW_OWNER);
    caption = windowText(dlg);
    version = windowText(GetDlgItem(dlg, IDC_BIBTEX_VERSION));
    history = comboItems(GetDlgItem(dlg, IDC_BIBTEX_TEXT));
    const int ids[4] = {IDC_BIBTEX_CASE, IDC_BIBTEX_WORD, IDC_BIBTEX_REGEX, IDC_BIBTEX_FUZZY};
    for (int i = 0; i < 4; ++i) checks[i] = isChecked(dlg, ids[i]);
    hasNarrowing = GetDlgItem(dlg, IDC_BIBTEX_NARROWING) != nullptr;
    press(dlg, IDCANCEL);
  });
  // Cancel makes the export return 0.
  EXPECT_EQ(0, searchDlg(driver));
  ASSERT_TRUE(driver.complete());
  EXPECT_EQ(owner_, owner);
  EXPECT_EQ(kSearchCaption, caption);
  EXPECT_EQ("HmJre.dll Version 1.90", version);
  EXPECT_EQ((std::vector<std::string>{"表示", "Knuth"}), history);
  EXPECT_TRUE(checks[0]);
  EXPECT_FALSE(checks[1]);
  EXPECT_FALSE(checks[2]);
  EXPECT_TRUE(checks[3]);
  // Opened on its own, the search dialog has no narrowing box; NarrowingSearch shows it when
  // opened from the result dialog.
  EXPECT_FALSE(hasNarrowing);
  // Cancel writes nothing.
  std::ifstream in(ini, std::ios::binary);
  EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(in), {}));
  // The dialog is destroyed before the export returns.
  EXPECT_FALSE(IsWindow(seen));
}

TEST_F(BibTeXDialogs, ArrowKeysOpenAndCloseTheHistory) {
  writeProfile(ini, "Search", "History_0", "Knuth");
  writeProfile(ini, "Search", "History_1", "Lamport");
  bool afterDown = false, afterOther = true, afterUp = false;
  // Keys are posted to the combo's edit child; lParam 1 is a repeat count of one, and 0xC0000001
  // adds the previous-state and transition bits a key-up carries.
  auto key = [](HWND dlg, WPARAM vk) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(GetDlgItem(dlg, IDC_BIBTEX_TEXT), &info);
    PostMessageA(info.hwndItem, WM_KEYDOWN, vk, 1);
    PostMessageA(info.hwndItem, WM_KEYUP, vk, 0xC0000001);
  };
  // CB_GETDROPPEDSTATE is non-zero while the list is open.
  auto dropped = [](HWND dlg) { return SendDlgItemMessageA(dlg, IDC_BIBTEX_TEXT, CB_GETDROPPEDSTATE, 0, 0) != 0; };
  DialogDriver driver;
  // Each later step reads the state left by the keys posted in the one before: Down opens the
  // list, Right closes it, Up opens it again.
  driver.on(kSearchCaption, [&](HWND dlg) { key(dlg, VK_DOWN); })
      .on(kSearchCaption, [&](HWND dlg) {
        afterDown = dropped(dlg);
        key(dlg, VK_RIGHT);
      })
      .on(kSearchCaption, [&](HWND dlg) {
        afterOther = dropped(dlg);
        key(dlg, VK_UP);
      })
      .on(kSearchCaption, [&](HWND dlg) {
        afterUp = dropped(dlg);
        // The list is shut before the dialog is cancelled.
        SendDlgItemMessageA(dlg, IDC_BIBTEX_TEXT, CB_SHOWDROPDOWN, FALSE, 0);
        press(dlg, IDCANCEL);
      });
  EXPECT_EQ(0, searchDlg(driver));
  EXPECT_TRUE(driver.complete());
  EXPECT_TRUE(afterDown);
  EXPECT_FALSE(afterOther);
  EXPECT_TRUE(afterUp);
}

TEST_F(BibTeXDialogs, SettingsButtonOpensTheComponentsFuzzyOptions) {
  HWND search = nullptr, optionsOwner = nullptr;
  DialogDriver driver;
  driver
      .on(kSearchCaption,
          [&](HWND dlg) {
            search = dlg;
            // The settings button opens the component's fuzzy options; the third step then cancels
            // the search dialog it returns to.
            press(dlg, IDC_BIBTEX_YOPTION);
          })
      .on(kFuzzyCaption,
          [&](HWND dlg) {
            optionsOwner = GetWindow(dlg, GW_OWNER);
            press(dlg, IDCANCEL);
          })
      .on(kSearchCaption, [&](HWND dlg) { press(dlg, IDCANCEL); });
  EXPECT_EQ(0, searchDlg(driver));
  EXPECT_TRUE(driver.complete());
  // The options dialog must be owned by the search dialog, not by the editor window.
  EXPECT_EQ(search, optionsOwner);
}

// ---- Searching -------------------------------------------------------------------------------

struct SearchCase {
  const char* name;
  Query query;
  // Written to the registry through FuzzySettings for just this case.
  DWORD fuzzyFlags;
  // A key repeated in the list is another entry with the same label further on in the loaded
  // databases.
  std::vector<std::string> keys;  // the hits in database order
};

TEST_F(BibTeXDialogs, SearchesTheRealDatabases) {
  ASSERT_EQ(kEntries, loadDatabase());
  const std::vector<SearchCase> cases = {
      // Plain text, case ignored.
      {"plain", {"gnats and GNUS"}, 0x0F, {"article-minimal", "article-full", "article-crossref", "whole-journal",
                                           "article-minimal", "article-full", "article-crossref", "whole-journal"}},
      // Case-sensitive: the author's name as written, and not in lower case.
      {"case", {"Knvth", true}, 0x0F, {"booklet-full", "booklet-full"}},
      {"case ignored", {"knvth"}, 0x0F, {"booklet-full", "booklet-full"}},
      // A whole word: "Algorithm" alone, not "Algorithms".
      {"word",
       {"Algorithm", false, true},
       0x0F,
       {"whole-collection", "techreport-minimal", "techreport-full", "whole-collection", "techreport-minimal",
        "techreport-full"}},
      {"regular",
       {"^(Donald E\\. Knuth|ドナルド・[ダハ]ック) ", false, false, true},
       0x0F,
       {"inbook-minimal", "inbook-full", "book-minimal", "book-full", "whole-set", "inbook-minimal", "inbook-full",
        "book-minimal", "book-full", "whole-set", "inbook-full-j", "incol-full-j-1", "whole-set-j"}},
      // Fuzzy with the component's settings (case-sensitive searches keep all of them):
      // full-width Latin finds half-width, half-width katakana finds full-width, hiragana finds
      // katakana; without the width setting the full-width text finds nothing.
      {"fuzzy width", {"ＳＳＬ～ＩＩ", true, false, false, true}, 0x0F, {"ssl"}},
      {"fuzzy kana", {"ﾄﾞﾅﾙﾄﾞ･ﾊｯｸ", true, false, false, true}, 0x0F, {"incol-full-j-1", "whole-set-j"}},
      {"fuzzy hiragana", {"まーく・ぴーたーせん", true, false, false, true}, 0x0F, {"人名表記"}},
      {"fuzzy without width", {"ＳＳＬ～ＩＩ", true, false, false, true}, 0x0D, {}},
  };
  // Each case gets its own FuzzySettings, restored at the end of the iteration, then a search and
  // a read of the result list.
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x0D differs from 0x0F only in bit 0x02, and with it unset the full-width case expects no
    // hits.
    FuzzySettings settings(c.fuzzyFlags);
    const auto [count, message] = search(c.query);
    const std::vector<std::string> keys = listedKeys();
    // The count the search returns must equal the rows listed, and the no-match message appears
    // exactly when none are.
    EXPECT_EQ(static_cast<int>(keys.size()), count);
    EXPECT_EQ(c.keys, keys);
    EXPECT_EQ(keys.empty() ? c.query.text + kNotFound : std::string(), message);
  }
}

TEST_F(BibTeXDialogs, MessagesForNoMatchAndBadPattern) {
  ASSERT_EQ(kEntries, loadDatabase());
  // The empty text takes every entry, without a message and without a history entry.
  EXPECT_EQ(std::make_pair(kEntries, std::string()), search({""}));
  EXPECT_TRUE(historyOf(ini).empty());
  // Nothing found: the message names the text; the result list is empty.
  EXPECT_EQ(std::make_pair(0, std::string("knvth") + kNotFound), search({"knvth", true}));
  EXPECT_TRUE(listedKeys().empty());
  // Sets a result list of two entries for the two checks that follow.
  ASSERT_EQ(2, search({"Knvth", true}).first);
  // A pattern that does not compile leaves the result list as it was.
  EXPECT_EQ(std::make_pair(2, std::string(kBadRegex)), search({"(Knvth", false, false, true}));
  EXPECT_EQ(2u, listedKeys().size());
  // Cancel leaves it too.
  DialogDriver driver;
  // Cancel returns 0 and keeps the two entries.
  driver.on(kSearchCaption, [](HWND dlg) { press(dlg, IDCANCEL); });
  EXPECT_EQ(0, searchDlg(driver));
  EXPECT_EQ(2u, listedKeys().size());
}

TEST_F(BibTeXDialogs, ProfileAfterEachRun) {
  ASSERT_EQ(kEntries, loadDatabase());
  struct Run {
    Query query;
    // The order here differs from Query's: Query runs caseSense, word, regular, fuzzy, so {false,
    // true, true, false} gives "0", "1", "0", "1".
    const char* checks[4];  // CaseSense, word, Fuzzy, RegEx as written
    std::vector<std::string> history;
  };
  const Run runs[] = {
      {{"Knuth", true, false, false, false}, {"1", "0", "0", "0"}, {"Knuth"}},
      {{"Lamport", false, true, true, false}, {"0", "1", "0", "1"}, {"Lamport", "Knuth"}},
      {{"ドナルド", false, false, false, true}, {"0", "0", "1", "0"}, {"ドナルド", "Lamport", "Knuth"}},
      // A repeated text is kept once, at the top.
      {{"Knuth", false, false, false, false}, {"0", "0", "0", "0"}, {"Knuth", "ドナルド", "Lamport"}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.query.text);
    search(r.query);
    const char* keys[4] = {"CaseSense", "word", "Fuzzy", "RegEx"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.checks[i], profileText(ini, "Search", keys[i])) << keys[i];
    EXPECT_EQ(r.history, historyOf(ini));
    // The empty key ends the list.
    EXPECT_EQ("", profileText(ini, "Search", ("History_" + std::to_string(r.history.size())).c_str()));
  }
  // With 20 texts stored, a new one pushes the oldest out.
  for (int i = 0; i < 20; ++i) writeProfile(ini, "Search", ("History_" + std::to_string(i)).c_str(), "old" + std::to_string(i));
  search({"Knuth"});
  const std::vector<std::string> history = historyOf(ini);
  ASSERT_EQ(20u, history.size());
  EXPECT_EQ("Knuth", history[0]);
  EXPECT_EQ("old0", history[1]);
  EXPECT_EQ("old18", history[19]);
}

// ---- The result dialog -----------------------------------------------------------------------

TEST_F(BibTeXDialogs, ResultDialogColumnsRowsAndLayout) {
  // The sample project's database holds 5 entries.
  ASSERT_EQ(5, loadDatabase(sourcePath("examples/texproject") + "\\main.tex"));
  ASSERT_EQ(5, search({""}).first);
  // Stored widths 10, 250 and 599 come back as 80, 250 and 600, and the end of the run stores
  // those values.
  writeProfile(ini, "SearchResult", "listwidth0", "10");
  writeProfile(ini, "SearchResult", "listwidth1", "250");
  writeProfile(ini, "SearchResult", "listwidth2", "599");
  writeProfile(ini, "SearchResult", "width", "640");
  // Below 200 the stored height is not used, so the window is at least 200 high and not 150.
  writeProfile(ini, "SearchResult", "height", "150");  // below 200: the template's height stays
  std::string caption;
  std::vector<std::string> titles;
  std::vector<int> widths;
  std::vector<std::vector<std::string>> rows;
  DWORD exStyle = 0, style = 0;
  RECT window{}, client{}, list{}, ok{}, cancel{}, find{};
  RECT sized{};
  HWND owner = nullptr;
  DialogDriver driver;
  driver.on(kResultCaption, [&](HWND dlg) {
    caption = windowText(dlg);
    owner = GetWindow(dlg, GW_OWNER);
    const HWND lv = GetDlgItem(dlg, IDC_BIBTEX_LIST);
    style = static_cast<DWORD>(GetWindowLongA(lv, GWL_STYLE));
    exStyle = static_cast<DWORD>(SendMessageA(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    for (int c = 0; c < 3; ++c) {
      char text[64] = {};
      LVCOLUMNA column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = text;
      column.cchTextMax = sizeof text;
      SendMessageA(lv, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
      titles.push_back(text);
      widths.push_back(column.cx);
    }
    rows = listRows(lv);
    window = windowRect(dlg);
    client = clientRectOf(dlg);
    list = childRect(lv);
    ok = childRect(GetDlgItem(dlg, IDOK));
    cancel = childRect(GetDlgItem(dlg, IDCANCEL));
    find = childRect(GetDlgItem(dlg, IDC_BIBTEX_FIND));
    // Dragging the left edge too far right keeps 400 pixels, taken from the left.
    sized = {100, 100, 150, 120};
    SendMessageA(dlg, WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&sized));
    // Then a size the user gives: the controls follow, the profile takes it at the end.
    SetWindowPos(dlg, nullptr, 0, 0, 700, 420, SWP_NOMOVE | SWP_NOZORDER);
    press(dlg, IDCANCEL);
  });
  EXPECT_EQ("", showResult(driver));
  ASSERT_TRUE(driver.complete());
  EXPECT_EQ(owner_, owner);
  EXPECT_EQ(kResultCaption, caption);
  EXPECT_TRUE(style & LVS_REPORT);
  EXPECT_TRUE(exStyle & LVS_EX_FULLROWSELECT);
  EXPECT_EQ((std::vector<std::string>{"ラベル", "作者", "タイトル"}), titles);
  EXPECT_EQ((std::vector<int>{80, 250, 600}), widths);
  ASSERT_EQ(5u, rows.size());
  EXPECT_EQ((std::vector<std::string>{"knuth84", "Donald E. Knuth", "The {\\TeX}book"}), rows[0]);
  EXPECT_EQ((std::vector<std::string>{"ソース表示", "表 示郎", "ソースの表示と索引"}), rows[4]);
  EXPECT_EQ(640, window.right - window.left);
  EXPECT_GE(window.bottom - window.top, 200);
  EXPECT_NE(150, window.bottom - window.top);
  // The layout: the list above two button heights, the buttons 1.5 heights from the bottom.
  const int h = ok.bottom - ok.top, m = ok.left;
  EXPECT_EQ((RECT{0, 0, client.right, client.bottom - 2 * h}), list);
  EXPECT_EQ(client.bottom - 3 * h / 2, ok.top);
  EXPECT_EQ(client.bottom - 3 * h / 2, cancel.top);
  EXPECT_EQ(client.bottom - 3 * h / 2, find.top);
  // Cancel follows OK after one more margin; Find sits at the right edge with margin m.
  EXPECT_EQ(2 * m + (ok.right - ok.left), cancel.left);
  EXPECT_EQ(client.right - (find.right - find.left) - m, find.left);
  EXPECT_EQ((RECT{150 - 400, 100, 150, 300}), sized);
  // What the dialog had at its end is stored.
  EXPECT_EQ("700", profileText(ini, "SearchResult", "width"));
  EXPECT_EQ("420", profileText(ini, "SearchResult", "height"));
  EXPECT_EQ("80", profileText(ini, "SearchResult", "listwidth0"));
  EXPECT_EQ("250", profileText(ini, "SearchResult", "listwidth1"));
  EXPECT_EQ("600", profileText(ini, "SearchResult", "listwidth2"));
}

TEST_F(BibTeXDialogs, SizingKeepsTheMinimumOnTheDraggedSide) {
  ASSERT_EQ(5, loadDatabase(sourcePath("examples/texproject") + "\\main.tex"));
  struct Case {
    WPARAM edge;
    RECT expected;
  };
  // From {0, 0, 160, 100} and a minimum of 400 by 200: a left edge moves to 160 - 400 = -240, a
  // top edge to 100 - 200 = -100, and other edges grow right or down.
  const Case cases[] = {
      {WMSZ_LEFT, {-240, 0, 160, 200}},     {WMSZ_TOPLEFT, {-240, -100, 160, 100}},
      {WMSZ_BOTTOMLEFT, {-240, 0, 160, 200}}, {WMSZ_RIGHT, {0, 0, 400, 200}},
      {WMSZ_TOP, {0, -100, 400, 100}},      {WMSZ_TOPRIGHT, {0, -100, 400, 100}},
      {WMSZ_BOTTOM, {0, 0, 400, 200}},      {WMSZ_BOTTOMRIGHT, {0, 0, 400, 200}},
  };
  std::vector<RECT> got;
  RECT wide{};
  DialogDriver driver;
  driver.on(kResultCaption, [&](HWND dlg) {
    for (const Case& c : cases) {
      RECT r{0, 0, 160, 100};
      SendMessageA(dlg, WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&r));
      got.push_back(r);
    }
    // 900 by 700 is above the minimum and must come back unchanged.
    wide = {0, 0, 900, 700};
    SendMessageA(dlg, WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&wide));
    press(dlg, IDCANCEL);
  });
  // Only the sizing is checked, not the returned keys.
  showResult(driver);
  ASSERT_EQ(8u, got.size());
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].expected, got[i]);
  }
  EXPECT_EQ((RECT{0, 0, 900, 700}), wide);
}

TEST_F(BibTeXDialogs, ChoosingKeys) {
  ASSERT_EQ(5, loadDatabase(sourcePath("examples/texproject") + "\\main.tex"));
  ASSERT_EQ(5, search({""}).first);
  struct Case {
    const char* name;
    std::vector<int> rows;
    bool ok;                // OK, else Cancel
    const char* expected;
  };
  // Keys are joined with commas in list order, whatever the order of selection: rows {4, 0, 2}
  // give rows 0, 2 and 4.
  const Case cases[] = {
      {"three rows in list order", {4, 0, 2}, true, "knuth84,mittelbach04,ソース表示"},
      {"one row", {1}, true, "lamport94"},
      {"nothing selected", {}, true, ""},
      {"cancel with rows selected", {0, 1}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogDriver driver;
    driver.on(kResultCaption, [&](HWND dlg) {
      selectRows(GetDlgItem(dlg, IDC_BIBTEX_LIST), c.rows);
      press(dlg, c.ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(c.expected, showResult(driver));
    EXPECT_TRUE(driver.complete());
  }
  // A double-click on a row gives that row's key; the result list stays for the next call.
  DialogDriver driver;
  driver.on(kResultCaption, [&](HWND dlg) {
    const HWND lv = GetDlgItem(dlg, IDC_BIBTEX_LIST);
    RECT r{};
    // LVIR_LABEL in left asks LVM_GETITEMRECT for the label part of row 3.
    r.left = LVIR_LABEL;
    SendMessageA(lv, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
    // Five pixels into the label, at its vertical middle.
    const LPARAM at = MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2);
    // Down, up, double-click, up: the message order a real double-click produces.
    PostMessageA(lv, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(lv, WM_LBUTTONUP, 0, at);
    PostMessageA(lv, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(lv, WM_LBUTTONUP, 0, at);
  });
  EXPECT_EQ("okumura17", showResult(driver));
  EXPECT_TRUE(driver.complete());
  // The result list still holds all five entries after the double-click.
  EXPECT_EQ(5u, listedKeys().size());

  // Typing in the list goes to the first key that begins with the typed letter.
  DialogDriver typing;
  // -2 is neither a row nor -1 for no selection, so an unrun step shows.
  LRESULT selected = -2;
  typing
      .on(kResultCaption,
          [&](HWND dlg) {
            const HWND lv = GetDlgItem(dlg, IDC_BIBTEX_LIST);
            SetFocus(lv);
            // After SetFocus the typed M reaches the list; the next step finds row 2,
            // mittelbach04, selected and OK returns it.
            PostMessageA(lv, WM_CHAR, 'M', 1);
          })
      .on(kResultCaption, [&](HWND dlg) {
        selected = SendDlgItemMessageA(dlg, IDC_BIBTEX_LIST, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
        press(dlg, IDOK);
      });
  EXPECT_EQ("mittelbach04", showResult(typing));
  EXPECT_EQ(2, selected);
}

TEST_F(BibTeXDialogs, NarrowingSearch) {
  ASSERT_EQ(kEntries, loadDatabase());
  // The twelve hits of "Knuth", searched again before each case as the base for narrowing.
  const std::vector<std::string> knuth = {"inbook-minimal", "inbook-full", "book-minimal", "book-full",
                                         "whole-set", "random-note-crossref", "inbook-minimal", "inbook-full",
                                         "book-minimal", "book-full", "whole-set", "random-note-crossref"};
  struct Case {
    const char* name;
    Query query;
    bool narrowing;
    std::vector<std::string> keys;  // listed after the search
    const char* message;
  };
  const Case cases[] = {
      // Within the hits: the Knuth entries with "Seminumerical".
      {"narrowing", {"Seminumerical"}, true, {"book-minimal", "book-full", "book-minimal", "book-full"}, ""},
      // An empty text keeps every base entry.
      {"empty text narrowing", {""}, true, knuth, ""},
      // Unticked: all entries are searched again.
      {"all again",
       {"Lincoll"},
       false,
       {"incollection-minimal", "incollection-full", "incollection-crossref", "incollection-minimal",
        "incollection-full", "incollection-crossref"},
       ""},
      {"no match", {"no such text"}, true, {}, ""},
      {"bad pattern", {"(", false, false, true}, false, knuth, kBadInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(static_cast<int>(knuth.size()), search({"Knuth"}).first);
    const std::vector<std::string> before = listedKeys();
    std::vector<std::string> listed;
    std::string message;
    bool narrowingShown = false;
    HWND result = nullptr, searchOwner = nullptr;
    DialogDriver driver;
    // The run goes result dialog, Find, search dialog owned by it, an optional message box, then
    // the result dialog again showing the new list.
    driver
        .on(kResultCaption,
            [&](HWND dlg) {
              result = dlg;
              press(dlg, IDC_BIBTEX_FIND);
            })
        .on(kSearchCaption,
            [&](HWND dlg) {
              searchOwner = GetWindow(dlg, GW_OWNER);
              narrowingShown = isChecked(dlg, IDC_BIBTEX_NARROWING);
              setChecked(dlg, IDC_BIBTEX_NARROWING, c.narrowing);
              fill(c.query)(dlg);
            });
    // The message box step is registered only when a message is expected.
    if (*c.message) {
      driver.on("Orivel", [&](HWND box) {
        message = messageText(box);
        press(box, IDOK);
      });
    }
    driver.on(kResultCaption, [&](HWND dlg) {
      listed = keysOf(listRows(GetDlgItem(dlg, IDC_BIBTEX_LIST)));
      press(dlg, IDCANCEL);
    });
    EXPECT_EQ("", showResult(driver));
    EXPECT_TRUE(driver.complete()) << driver.stepsRun();
    EXPECT_EQ(result, searchOwner);
    EXPECT_TRUE(narrowingShown);
    EXPECT_EQ(c.message, message);
    // The result list stays as the search in the dialog left it.
    EXPECT_EQ(listed, listedKeys());
    if (*c.message) {
      EXPECT_EQ(before, listed);
    }
    EXPECT_EQ(c.keys, listed);
  }
}

// ---- Bad input ---------------------------------------------------------------------------------

TEST_F(BibTeXDialogs, NullProfileAndBadOwner) {
  auto searchFn = dll_->fn<int(int, const char*)>("BIBTEX_SEARCHDLG");
  auto showFn = dll_->fn<const char*(int, const char*)>("BIBTEX_SHOWRESULT");
  // The driver has no steps, so any window that appears shows up in unexpected().
  DialogDriver none;  // no dialog may come up
  EXPECT_EQ(0, none.run([&] { return searchFn(asInt(owner_), nullptr); }));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_STREQ("", none.run([&] { return showFn(asInt(owner_), nullptr); }));
  EXPECT_STREQ(kBadPointer, lastError());
  // A handle that is no window: nothing shown, the system's reason.
  const int notAWindow = 0x7654321;
  EXPECT_EQ(0, none.run([&] { return searchFn(notAWindow, ini.c_str()); }));
  EXPECT_EQ(systemMessage(ERROR_INVALID_WINDOW_HANDLE), lastError());
  EXPECT_STREQ("", none.run([&] { return showFn(notAWindow, ini.c_str()); }));
  EXPECT_EQ(systemMessage(ERROR_INVALID_WINDOW_HANDLE), lastError());
  EXPECT_TRUE(none.unexpected().empty());
  EXPECT_FALSE(none.stalled());
}

TEST_F(BibTeXDialogs, UnusableProfiles) {
  ASSERT_EQ(5, loadDatabase(sourcePath("examples/texproject") + "\\main.tex"));
  struct Case {
    const char* name;
    std::string bytes;
    bool locked;  // held open by another program without sharing
  };
  const Case cases[] = {
      {"not INI", std::string("\x89PNG\r\n\x1a\n\0\0[Search\nwidth=\xff\xfe", 20), false},
      {"extreme sizes", "[SearchResult]\r\nwidth=2147483647\r\nheight=2147483647\r\nlistwidth0=-1\r\n"
                        "listwidth1=2147483647\r\nlistwidth2=-2147483648\r\n", false},
      {"locked", "[Search]\r\nHistory_0=Knuth\r\nCaseSense=1\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(std::string(c.name) + ".ini", c.bytes);
    // Share mode 0 keeps the file open without sharing; for the other cases holder stays nullptr,
    // which passes the check below.
    HANDLE holder = c.locked ? CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) : nullptr;
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    DialogDriver driver;
    RECT window{};
    std::vector<int> widths;
    driver.on(kSearchCaption, fill({""}))
        .on(kResultCaption, [&](HWND dlg) {
          window = windowRect(dlg);
          for (int i = 0; i < 3; ++i)
            widths.push_back(static_cast<int>(SendDlgItemMessageA(dlg, IDC_BIBTEX_LIST, LVM_GETCOLUMNWIDTH, i, 0)));
          selectRows(GetDlgItem(dlg, IDC_BIBTEX_LIST), {0});
          press(dlg, IDOK);
        });
    // One driver serves both calls: the search dialog step for the first, the result dialog step
    // for the second.
    EXPECT_EQ(5, searchDlg(driver, nullptr, path.c_str()));
    EXPECT_EQ("knuth84", showResult(driver, nullptr, path.c_str()));
    EXPECT_TRUE(driver.complete());
    // Even a stored width or height of 2147483647 leaves the window within the virtual screen.
    EXPECT_LE(window.right - window.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_LE(window.bottom - window.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    ASSERT_EQ(3u, widths.size());
    // Whatever the file holds, the widths stay at least 80, 180 and 600, and the second at most
    // 32767.
    EXPECT_LE(80, widths[0]);
    EXPECT_LE(180, widths[1]);
    EXPECT_LE(600, widths[2]);
    EXPECT_GE(32767, widths[1]);
    if (c.locked) {
      CloseHandle(holder);
      // The locked file's bytes must be the same after both dialogs.
      EXPECT_EQ(c.bytes, readFile(path));
    }
  }
}

TEST_F(BibTeXDialogs, AwkwardEntriesAndTheWholeOfABigDatabase) {
  // Entries without author or title, a 1 MB title, and 100 000 entries.
  std::string bib = "@misc{empty,}\n@misc{notitle, author = {Only Author}}\n@misc{nul, title = {A B}, author={N}}\n";
  // 1 << 20 is 1 048 576 bytes of 'h'.
  bib += "@misc{huge, title = {" + std::string(1 << 20, 'h') + "}, author = {Big}}\n";
  // i % 100 repeats each author name every hundred entries, so "Author 42" belongs to 1000 of the
  // 100 000.
  for (int i = 0; i < 100000; ++i) bib += "@article{k" + std::to_string(i) + ", author = {Author " + std::to_string(i % 100) + "}, title = {Title " + std::to_string(i) + "},}\n";
  dir.write("big.bib", bib);
  const std::string main = dir.write("main.tex", "\\documentclass{article}\n\\bibliography{big}\n");
  // 3 + 1 + 100 000 = 100 004 entries.
  ASSERT_EQ(100004, loadDatabase(main));

  // Everything listed, everything chosen.
  DialogDriver driver;
  int rows = 0;
  driver.on(kSearchCaption, fill({""})).on(kResultCaption, [&](HWND dlg) {
    const HWND lv = GetDlgItem(dlg, IDC_BIBTEX_LIST);
    rows = static_cast<int>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0));
    selectRows(lv, {-1});
    press(dlg, IDOK);
  });
  EXPECT_EQ(100004, searchDlg(driver));
  const std::string keys = showResult(driver);
  EXPECT_EQ(100004, rows);
  // rfind with position 0 is a starts-with test: the awkward entries come first, then k0 and k1 in
  // file order.
  EXPECT_EQ(0u, keys.rfind("empty,notitle,nul,huge,k0,k1,", 0));
  // 100 003 commas mean 100 004 keys.
  EXPECT_EQ(100003u, static_cast<std::size_t>(std::count(keys.begin(), keys.end(), ',')));

  // A search over them: the author of every hundredth entry, and the huge title.
  EXPECT_EQ(std::make_pair(1000, std::string()), search({"Author 42 ", false, false, false}));
  // 32 h's as a regular expression match only the huge title.
  EXPECT_EQ(1, search({"hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", false, false, true}).first);
}

TEST_F(BibTeXDialogs, NulByteInAField) {
  std::string bib = "@misc{before, title = {x}}\n@misc{nul, title = {A";
  bib += '\0';
  bib += "B}, author = {N}}\n@misc{after, title = {y}}\n";
  dir.write("nulbyte.bib", bib);
  const std::string main = dir.write("main.tex", "\\documentclass{article}\n\\bibliography{nulbyte}\n");
  // How much of such a file the reader takes is its own affair; the dialogs list what it read.
  const int n = loadDatabase(main);
  EXPECT_LE(1, n);
  EXPECT_EQ(std::make_pair(n, std::string()), search({""}));
  std::vector<std::string> keys = listedKeys();
  EXPECT_EQ(static_cast<std::size_t>(n), keys.size());
}

TEST_F(BibTeXDialogs, TraceLines) {
  auto searchFn = dll_->fn<int(int, const char*)>("BIBTEX_SEARCHDLG");
  auto showFn = dll_->fn<const char*(int, const char*)>("BIBTEX_SHOWRESULT");
  TraceCapture trace;
  DialogDriver driver;
  driver.on(kSearchCaption, [](HWND dlg) { press(dlg, IDCANCEL); });
  // Owner 0 and a profile path; the step cancels the search dialog.
  driver.run([&] { return searchFn(0, "C:\\p.ini"); });
  // A null profile opens no dialog, so this call runs without a driver.
  showFn(0, nullptr);
  std::vector<std::string> lines;
  // Only lines beginning with the 12 characters "zentrel.dll:" are kept; a null profile is traced
  // as `(null)'.
  for (const std::string& line : trace.lines())
    if (line.compare(0, 12, "zentrel.dll:") == 0) lines.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"zentrel.dll:BIBTEX_SEARCHDLG: hwnd = 0, ini = `C:\\p.ini'",
                                      "zentrel.dll:BIBTEX_SHOWRESULT: hwnd = 0, ini = `(null)'"}),
            lines);
}

}  // namespace
