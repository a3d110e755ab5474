// The expression object over the regex component stand-in: fuzzy search with positions mapped
// back to the caller's text, the object's own fuzzy settings put in place around the opening, and
// regular search details that no export shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/TestPaths.h"
#include "zentrel/regex/RegEx.h"

using HmJre::RegEx;

namespace {

const char kKey[] = "Software\\Hidemaruo\\HmJre";

// Saves the component's registry settings and puts them back afterwards.
class SettingsGuard {
 public:
  SettingsGuard() {
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    for (const char* name : kNames) saved_.push_back({name, read(name)});
  }
  ~SettingsGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        RegSetValueExA(key_, name.c_str(), 0, value->first, reinterpret_cast<const BYTE*>(value->second.data()),
                       static_cast<DWORD>(value->second.size()));
      } else {
        RegDeleteValueA(key_, name.c_str());
      }
    }
    RegCloseKey(key_);
  }
  void setFlag(DWORD v) { RegSetValueExA(key_, "FuzzyFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v); }
  void setText(const char* name, const std::string& v) {
    RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), static_cast<DWORD>(v.size() + 1));
  }
  void erase(const char* name) { RegDeleteValueA(key_, name); }
  std::optional<std::pair<DWORD, std::string>> read(const char* name) const {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::string data(size, '\0');
    if (size && RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS)
      return std::nullopt;
    data.resize(size);
    return std::make_pair(type, data);
  }
  DWORD flag() const {
    auto v = read("FuzzyFlag");
    DWORD d = 0;
    if (v && v->second.size() == sizeof d) std::memcpy(&d, v->second.data(), sizeof d);
    return d;
  }
  std::string text(const char* name) const {
    auto v = read(name);
    return v ? std::string(v->second.c_str()) : std::string();
  }

 private:
  static constexpr const char* kNames[] = {"FuzzyFlag", "CustomIgnore", "Custom1", "Custom2", "Custom3", "Custom4"};
  HKEY key_ = nullptr;
  std::vector<std::pair<std::string, std::optional<std::pair<DWORD, std::string>>>> saved_;
};

// Tells the component that the registry changed.
void settingsChanged(RegEx& re) {
  auto envChanged = reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(re.component().proc("EnvChanged")));
  ASSERT_NE(nullptr, envChanged);
  envChanged();
}

class Fuzzy : public testing::Test {
 protected:
  void SetUp() override {
    HmJre::componentPath() = orivel::test::windowsPath(JRECOMPAT_DLL);
    guard_.erase("FuzzyFlag");  // the component's default flags
    for (const char* n : {"CustomIgnore", "Custom1", "Custom2", "Custom3", "Custom4"}) guard_.erase(n);
  }
  // A fuzzy object: plain text unless regular.
  void prepare(RegEx& re, bool regular, bool caseSense = true) {
    re.setOption("aimai", true);
    re.setOption("use_regular", regular);
    re.setOption("CaseSense", caseSense);
  }
  SettingsGuard guard_;
};

struct FuzzyCase {
  const char* pattern;
  const char* text;
  bool regular;
  int pos, len;  // in the caller's bytes; pos -1 for none
};

TEST_F(Fuzzy, DefaultSettingsMapPositionsBack) {
  const FuzzyCase cases[] = {
      {"ｶﾞｲﾄﾞ", "これはガイドです", false, 6, 6},   // half-width katakana with marks
      {"ガイド", "見よ ｶﾞｲﾄﾞ!", false, 5, 5},
      {"がいど", "ガイド", false, 0, 6},                // hiragana and katakana
      {"ＴｅＸ", "use tex.", false, 4, 3},              // width and case
      {"a.c", "ＡｂＣ", false, -1, 0},                  // plain: the dot is literal
      {"a.c", "xＡｂＣ", true, 1, 6},                   // regular: the dot is any character
      {"（注）", "本文(注)", false, 4, 4},              // full-width parentheses stay literal
      {"ソフト", "表示ｿﾌﾄ", false, 4, 3},
  };
  for (const FuzzyCase& c : cases) {
    RegEx re;
    prepare(re, c.regular);
    ASSERT_TRUE(re.compile(c.pattern)) << c.pattern;
    EXPECT_EQ(c.pos >= 0, re.search(c.text, 0)) << c.pattern << " in " << c.text;
    EXPECT_EQ(c.pos, re.matchPos(0)) << c.pattern;
    if (c.pos >= 0) {
      EXPECT_EQ(c.len, re.matchLen(0)) << c.pattern;
      EXPECT_EQ(std::string(c.text).substr(c.pos, c.len), re.matchText(0));
    }
  }
}

TEST_F(Fuzzy, GroupsAreMappedBack) {
  RegEx re;
  prepare(re, true);
  ASSERT_TRUE(re.compile("カタ(カ|ナ)(ﾃﾞｽ)?"));
  ASSERT_TRUE(re.search("ーかたなです", 0));
  EXPECT_EQ(2, re.matchPos(0));
  EXPECT_EQ(10, re.matchLen(0));
  EXPECT_EQ(6, re.matchPos(1));
  EXPECT_EQ("な", re.matchText(1));
  EXPECT_EQ("です", re.matchText(2));
  EXPECT_EQ("[な]", re.render("[\\1]"));
}

TEST_F(Fuzzy, IgnoredCaseKeepsOnlyCaseFolding) {
  RegEx re;
  prepare(re, false, false);
  ASSERT_TRUE(re.compile("TeX"));
  EXPECT_TRUE(re.search("a tex b", 0));
  EXPECT_EQ(2, re.matchPos(0));
  ASSERT_TRUE(re.compile("ガイド"));
  EXPECT_FALSE(re.search("ｶﾞｲﾄﾞ", 0));  // width and kana folding are off now
}

TEST_F(Fuzzy, ComponentSettingsAsTheUserLeftThem) {
  guard_.setFlag(0x01);  // case only
  RegEx re;
  prepare(re, false);
  ASSERT_TRUE(re.compile("x"));  // loads the component
  settingsChanged(re);
  ASSERT_TRUE(re.compile("ガイド"));
  EXPECT_FALSE(re.search("ｶﾞｲﾄﾞ", 0));
  ASSERT_TRUE(re.compile("abc"));
  EXPECT_TRUE(re.search("ABC", 0));
}

TEST_F(Fuzzy, OwnSettingsArePutInPlaceAndTheUsersRestored) {
  guard_.setFlag(0x01);
  guard_.setText("CustomIgnore", "");
  RegEx re;
  HmJre::FuzzySettings own;
  own.useComponentSettings = false;
  own.fuzzyFlag = 0x20;  // ignore the CustomIgnore characters, nothing else
  own.customIgnore = "・";
  re.setFuzzySettings(own);
  prepare(re, false);
  ASSERT_TRUE(re.compile("ABC"));
  EXPECT_TRUE(re.search("xA・B・C", 0));
  EXPECT_EQ(1, re.matchPos(0));
  EXPECT_EQ(7, re.matchLen(0));
  EXPECT_FALSE(re.search("abc", 0));  // case is not folded under these settings
  // The user's settings are back in the registry and in the component.
  EXPECT_EQ(0x01u, guard_.flag());
  EXPECT_EQ("", guard_.text("CustomIgnore"));
  RegEx user;
  prepare(user, false);
  ASSERT_TRUE(user.compile("ABC"));
  EXPECT_TRUE(user.search("abc", 0));
  EXPECT_FALSE(user.search("A・B・C", 0));
}

TEST_F(Fuzzy, MissingComponentKeepsFuzzyFromCompiling) {
  HmJre::componentPath() = "Z:\\nowhere\\component.dll";
  RegEx re;
  prepare(re, false);
  EXPECT_FALSE(re.compile("a"));
  EXPECT_FALSE(re.search("a", 0));
}

TEST(Regular, ZeroMatchOptionAndStart) {
  HmJre::componentPath() = orivel::test::windowsPath(JRECOMPAT_DLL);
  RegEx re;
  ASSERT_TRUE(re.compile("b*"));
  ASSERT_TRUE(re.search("aab", 0));
  EXPECT_EQ(0, re.matchPos(0));  // empty match at the start
  EXPECT_EQ(0, re.matchLen(0));
  re.setOption("zero_match", false);
  ASSERT_TRUE(re.compile("b*"));
  ASSERT_TRUE(re.search("aab", 0));
  EXPECT_EQ(2, re.matchPos(0));
  EXPECT_FALSE(re.search("aaa", 0));
  // A start inside a double-byte character goes on at the next character.
  ASSERT_TRUE(re.compile("."));
  ASSERT_TRUE(re.search("表示", 1));
  EXPECT_EQ(2, re.matchPos(0));
  // The component's message for a bad pattern.
  EXPECT_FALSE(re.compile("a(b"));
  std::string message;
  EXPECT_TRUE(re.errorMessage(message));
  EXPECT_FALSE(message.empty());
  ASSERT_TRUE(re.compile("a"));
  EXPECT_FALSE(re.errorMessage(message));
}

TEST(Regular, ReplaceAllOnTheRest) {
  HmJre::componentPath() = orivel::test::windowsPath(JRECOMPAT_DLL);
  RegEx re;
  re.setOption("zero_match", false);
  ASSERT_TRUE(re.compile("^a"));
  // Each search runs on the rest of the text, so "^" matches after every replacement.
  EXPECT_EQ("bbbc", re.replaceAll("aaac", "b"));
  // An accepted empty match steps over one whole character.
  RegEx empty;
  ASSERT_TRUE(empty.compile("x*"));
  EXPECT_EQ("-表-a", empty.replaceAll("表a", "-"));
}

}  // namespace
