// Path normalisation, the same-file key and the plain split, called directly: paths whose
// double-byte characters end in 0x5C (表 95 5C, ソ 83 5C), network and drive-relative paths,
// trailing separators, empty texts. Runs under the ANSI code page 932 the test session sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zentrel/data/Path.h"
#include "zentrel/data/Split.h"

namespace {

namespace path = zentrel::path;

// 表 and ソ in code page 932.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

TEST(Path, Normalize) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"C:\\a\\.\\b\\..\\c\\", "C:\\a\\c"},
      {"..\\x", "x"},
      {"a\\..\\..\\b", "b"},
      {"..\\..\\", ""},
      {"", ""},
      {"\\", ""},
      {"a\\\\\\b", "a\\b"},
      {"\\\\server\\share\\x.tex", "server\\share\\x.tex"},  // the leading "\\" goes
      {"C:a\\b", "C:a\\b"},                                   // drive-relative stays as it is
      {"C:\\", "C:"},
      {"a/b\\c", "a/b\\c"},                                   // "/" is no separator
      {"C:\\" + kHyo + "\\" + kSo + "\\x", "C:\\" + kHyo + "\\" + kSo + "\\x"},
      {"C:\\dir\\" + kHyo, "C:\\dir\\" + kHyo},               // 表 at the end is no trailing "\"
      {kSo + "\\..\\" + kHyo, kHyo},
      {kHyo + "\\", kHyo},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, path::normalize(c.in)) << testing::PrintToString(c.in);
}

TEST(Path, SameFileAndItsKey) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"C:\\Dir\\Main.TEX", "c:\\dir\\.\\x\\..\\main.tex", true},
      {"C:\\dir\\", "C:\\dir", true},
      {"", "", false},                      // an empty path is no file
      {"x", "", false},
      {"C:\\a", "C:\\b", false},
      {"\x83\x41", "\x83\x61", false},      // ア and ャ: the trail byte is no letter to fold
      {"C:\\" + kHyo, "c:\\" + kHyo, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.same, path::sameFile(c.a, c.b)) << testing::PrintToString(c.a) << " / " << testing::PrintToString(c.b);
    if (!c.a.empty() && !c.b.empty()) {
      EXPECT_EQ(c.same, path::comparisonKey(c.a) == path::comparisonKey(c.b)) << testing::PrintToString(c.a);
    }
  }
  std::string second;
  EXPECT_TRUE(path::sameFile("a\\b", "A\\.\\B\\", &second));
  EXPECT_EQ("A\\B", second);
  EXPECT_EQ("", path::comparisonKey(""));
  EXPECT_EQ("\x83\x41", path::lower("\x83\x41"));
}

TEST(Path, Separators) {
  const struct {
    std::string dir;
    bool ends;
    std::string with;
  } cases[] = {
      {"", false, "\\"},
      {"C:\\dir", false, "C:\\dir\\"},
      {"C:\\dir\\", true, "C:\\dir\\"},
      {"C:\\" + kHyo, false, "C:\\" + kHyo + "\\"},
      {"C:\\" + kSo + "\\", true, "C:\\" + kSo + "\\"},
      {"\xDF\\", true, "\xDF\\"},  // half-width kana before a real "\"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ends, path::endsWithSeparator(c.dir)) << testing::PrintToString(c.dir);
    EXPECT_EQ(c.with, path::withSeparator(c.dir)) << testing::PrintToString(c.dir);
  }
}

TEST(Split, Plain) {
  using Pieces = std::vector<std::string>;
  const struct {
    std::string text, key;
    Pieces pieces;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {",", ",", {"", ""}},
      {"", ",", {""}},
      {"abc", "", {"abc"}},                            // an empty key occurs nowhere
      {"a::b:::c", "::", {"a", "b", ":c"}},
      {"C:\\" + kHyo + "\\x", "\\", {"C:", kHyo, "x"}},
      {kSo + kSo, "\\", {kSo + kSo}},
      {"\x81\x81\x5C", "\\", {"\x81\x81", ""}},        // pair 81 81, then a real "\"
      {"\x81\x81\x81\x5C", "\\", {"\x81\x81\x81\x5C"}},
      {"ab", "abc", {"ab"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.pieces, zentrel::splitPlain(c.text, c.key, false))
        << testing::PrintToString(c.text) << " / " << testing::PrintToString(c.key);
  }
}

}  // namespace
