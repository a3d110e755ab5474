// The search behind the BibTeX dialogs and their profile file, without windows: the filter over
// entries (plain, regular, fuzzy through the component stand-in), the history of search texts
// and long profile values with double-byte characters.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/TestPaths.h"
#include "zentrel/regex/Component.h"
#include "zentrel/texproject/BibSearch.h"
#include "zentrel/texproject/BibSearchProfile.h"

using orivel::test::TempDir;
using orivel::test::windowsPath;
using zentrel::BibEntry;
using zentrel::BibSearchOptions;
using zentrel::BibSearchProfile;
using zentrel::BibSearchStatus;
using zentrel::searchEntries;

namespace {

BibEntry entry(const std::string& key, const std::string& author, const std::string& title) {
  BibEntry e;
  e.label = key;
  e.author = author;
  e.title = title;
  e.computeSearchText();
  return e;
}

std::string keys(const std::vector<BibEntry>& entries) {
  std::string out;
  for (const BibEntry& e : entries) out += e.label + "|";
  return out;
}

class BibSearch : public testing::Test {
 protected:
  void SetUp() override { HmJre::componentPath() = windowsPath(JRECOMPAT_DLL); }
  void TearDown() override { HmJre::componentPath().clear(); }

  const std::vector<BibEntry> base = {
      entry("a", "Donald E. Knuth", "The {\\TeX}book"),
      entry("b", "", ""),  // no author, no title
      entry("c", "ﾄﾞﾅﾙﾄﾞ", "Ｔｅｘ入門"),
      entry("d", "Leslie Lamport", "{\\LaTeX}: A Document Preparation System"),
  };
};

TEST_F(BibSearch, FiltersInDatabaseOrder) {
  struct Case {
    const char* text;
    BibSearchOptions options;
    const char* keys;
  };
  const Case cases[] = {
      {"tex", {}, "a|d|"},                        // markup removed, case ignored
      {"tex", {true}, ""},                        // case-sensitive
      {"TeX", {true}, "a|d|"},
      {"La", {false, true}, ""},                  // "La" of LaTeX is no word
      {"Lamport", {false, true}, "d|"},
      {"^Donald|Preparation", {false, false, true}, "a|d|"},
      // Fuzzy with the component's settings (case-sensitive keeps all of them): half-width kana
      // and full-width Latin found.
      {"ドナルド", {true, false, false, true}, "c|"},
      {"TEX", {true, false, false, true}, "a|c|d|"},
      {"", {true, true, true, true}, "a|b|c|d|"},      // the empty text keeps all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<BibEntry> out = {entry("old", "", "")};
    EXPECT_EQ(BibSearchStatus::Done, searchEntries(base, c.text, c.options, out));
    EXPECT_EQ(c.keys, keys(out));
  }
}

TEST_F(BibSearch, BadPatternLeavesTheResultAsItWas) {
  std::vector<BibEntry> out = {entry("old", "", "")};
  EXPECT_EQ(BibSearchStatus::BadPattern, searchEntries(base, "(", {false, false, true}, out));
  EXPECT_EQ("old|", keys(out));
  // Without the component nothing regular compiles; a plain text still searches.
  HmJre::componentPath() = "Z:\\no-such-component.dll";
  EXPECT_EQ(BibSearchStatus::BadPattern, searchEntries(base, "Knuth", {false, false, true}, out));
  EXPECT_EQ(BibSearchStatus::Done, searchEntries(base, "Knuth", {}, out));
  EXPECT_EQ("a|", keys(out));
}

TEST_F(BibSearch, NarrowsWithinItsOwnResult) {
  std::vector<BibEntry> result = base;
  EXPECT_EQ(BibSearchStatus::Done, searchEntries(result, "e", {}, result));
  EXPECT_EQ("a|d|", keys(result));
  EXPECT_EQ(BibSearchStatus::Done, searchEntries(result, "", {}, result));
  EXPECT_EQ("a|d|", keys(result));
  EXPECT_EQ(BibSearchStatus::Done, searchEntries(result, "Knuth", {}, result));
  EXPECT_EQ("a|", keys(result));
}

// ---- Profile ---------------------------------------------------------------------------------

std::vector<std::string> numbered(int n, const char* prefix = "t") {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

class Profile : public testing::Test {
 protected:
  // The History_ keys as stored, up to the first missing one ("<none>"), at most 22.
  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    for (int i = 0; i < 22; ++i) {
      char buffer[256];
      GetPrivateProfileStringA("Search", ("History_" + std::to_string(i)).c_str(), "<none>", buffer, sizeof buffer,
                               path.c_str());
      if (std::string(buffer) == "<none>") break;
      out.push_back(buffer);
    }
    return out;
  }
  void store(const std::vector<std::string>& texts) const {
    for (std::size_t i = 0; i < texts.size(); ++i)
      WritePrivateProfileStringA("Search", ("History_" + std::to_string(i)).c_str(), texts[i].c_str(), path.c_str());
  }

  TempDir dir;
  std::string path = dir.file("profile.ini");
  BibSearchProfile profile{path};
};

TEST_F(Profile, HistoryNewestFirstEachTextOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    const char* text;
    std::vector<std::string> after;  // the keys as stored afterwards
  };
  std::vector<std::string> twenty = numbered(20);
  std::vector<std::string> pushed = {"new"};
  pushed.insert(pushed.end(), twenty.begin(), twenty.end() - 1);
  std::vector<std::string> movedUp = {"t7"};
  movedUp.insert(movedUp.end(), twenty.begin(), twenty.begin() + 7);
  movedUp.insert(movedUp.end(), twenty.begin() + 8, twenty.end());
  const Case cases[] = {
      {"first", {}, "a", {"a", ""}},
      {"second", {"a", ""}, "b", {"b", "a", ""}},
      {"repeated top", {"a", "b", ""}, "a", {"a", "b", ""}},
      {"repeated lower", {"a", "b", "c", ""}, "c", {"c", "a", "b", ""}},
      // The empty value ends the list: what lies after it is not history.
      {"after the end", {"a", "", "x"}, "b", {"b", "a", ""}},
      {"full", twenty, "new", pushed},
      {"full repeated", twenty, "t7", movedUp},
      {"nineteen", numbered(19), "new", [] {
         std::vector<std::string> v = {"new"};
         for (const std::string& t : numbered(19)) v.push_back(t);
         return v;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(path.c_str());
    store(c.before);
    profile.recordHistory(c.text);
    EXPECT_EQ(c.after, stored());
    std::vector<std::string> shown;
    for (const std::string& t : c.after) {
      if (t.empty()) break;
      shown.push_back(t);
    }
    EXPECT_EQ(shown, profile.history());
  }
}

TEST_F(Profile, LongValuesComeBackWholeOrCutBetweenCharacters) {
  // 表 and ソ end in 0x5C; an odd byte in front puts every fixed cut inside a character.
  std::string value = "x";
  while (value.size() < 3001) value += "表ソ";
  WritePrivateProfileStringA("Search", "History_0", value.c_str(), path.c_str());
  EXPECT_EQ(value, profile.text("Search", "History_0"));

  // Longer than a value may be: kept up to the last whole character, and found again as the
  // same text when it is searched once more.
  std::string huge = "x";
  while (huge.size() < BibSearchProfile::kValueBytes + 100) huge += "表";
  profile.recordHistory(huge);
  profile.recordHistory("other");
  profile.recordHistory(huge);
  const std::vector<std::string> history = profile.history();
  ASSERT_EQ(3u, history.size());
  const std::string& got = history[0];
  EXPECT_LE(got.size(), BibSearchProfile::kValueBytes);
  EXPECT_GE(got.size(), BibSearchProfile::kValueBytes - 1);
  EXPECT_EQ(1u, got.size() % 2) << "cut inside a character";
  EXPECT_EQ(huge.substr(0, got.size()), got);
  EXPECT_EQ("other", history[1]);
  EXPECT_EQ(value, history[2]);

  EXPECT_EQ(3u, zentrel::wholeCharPrefix("x表", 3, 3));
  EXPECT_EQ(1u, zentrel::wholeCharPrefix("x表", 3, 2));
  EXPECT_EQ(0u, zentrel::wholeCharPrefix("表", 2, 1));
}

TEST_F(Profile, UnusableFilesReadAsDefaults) {
  // Not an INI file at all: binary bytes, NULs, a line of 100 000 bytes.
  std::string junk(100000, 'z');
  junk += std::string("\0\x01\xff[Search\n=\n", 12);
  dir.write("profile.ini", junk);
  EXPECT_EQ(0, profile.integer("Search", "CaseSense"));
  EXPECT_TRUE(profile.history().empty());
  // No path: defaults, nothing written anywhere.
  BibSearchProfile none{std::string()};
  EXPECT_FALSE(none.write("Search", "CaseSense", "1"));
  none.recordHistory("x");
  EXPECT_TRUE(none.history().empty());
  EXPECT_EQ(0, none.integer("Search", "CaseSense"));
  // A file that another program holds open: nothing is read or written, and nothing fails.
  const std::string locked = dir.write("locked.ini", "[Search]\r\nHistory_0=kept\r\nCaseSense=1\r\n");
  HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  BibSearchProfile held{locked};
  held.recordHistory("new");
  EXPECT_FALSE(held.write("Search", "word", "1"));
  EXPECT_EQ(0, held.integer("Search", "CaseSense"));
  EXPECT_TRUE(held.history().empty());
  CloseHandle(holder);
  EXPECT_EQ(std::vector<std::string>{"kept"}, held.history());
}

}  // namespace
