// The project's path splitter, its ".tex" test and the run analysis's base name, called directly:
// both separators, network paths, "." and ".." components, dots in folder names, double-byte
// names whose second byte is 0x5C. Runs under the ANSI code page 932 the test session sets.
#include <gtest/gtest.h>

#include <string>

#include "zentrel/texproject/Analyze.h"
#include "zentrel/texproject/TeXProject.h"

namespace {

const std::string kHyo = "\x95\x5C";  // 表
const std::string kSo = "\x83\x5C";   // ソ

TEST(TeXPath, Split) {
  const struct {
    std::string path, dir, base, ext;
  } cases[] = {
      {"C:\\a\\.\\b\\x.tex", "C:\\a\\b", "x", ".tex"},
      {"C:\\a", "C:", "a", ""},
      {"x.tex", "", "x", ".tex"},
      {"", "", "", ""},
      {"\\", "", "", ""},
      {"C:/a/b/x.y.tex", "C:\\a\\b", "x.y", ".tex"},        // "/" separates; the last dot counts
      {"C:\\a.d\\main", "C:\\a.d", "main", ""},              // a dot in a folder is no extension
      {"C:\\a\\b\\..\\..\\x.tex", "C:", "x", ".tex"},
      {"..\\x.tex", "", "x", ".tex"},
      {"a\\b\\", "a", "b", ""},                               // a trailing separator ends nothing
      {"\\\\server\\share\\x.tex", "\\\\server\\share", "x", ".tex"},
      {"//server/share/x.tex", "\\\\server\\share", "x", ".tex"},
      {"\\\\x.tex", "", "x", ".tex"},                         // nothing before the name: no network folder
      {".bashrc", "", "", ".bashrc"},
      {"C:\\" + kHyo + "\\" + kSo + ".tex", "C:\\" + kHyo, kSo, ".tex"},
      {kSo + "\\" + kHyo, kSo, kHyo, ""},
  };
  for (const auto& c : cases) {
    const zentrel::SplitPath got = zentrel::splitPath(c.path);
    EXPECT_EQ(c.dir, got.dir) << testing::PrintToString(c.path);
    EXPECT_EQ(c.base, got.base) << testing::PrintToString(c.path);
    EXPECT_EQ(c.ext, got.ext) << testing::PrintToString(c.path);
  }
}

TEST(TeXPath, TexExtensionAndAnalysisBase) {
  const struct {
    std::string name;
    bool tex;
    std::string base;
  } cases[] = {
      {"main.tex", true, "main."},
      {"C:\\doc\\Main.TeX", true, "C:\\doc\\Main."},
      {".tex", true, "."},
      {"main.texx", false, "main.texx"},
      {"main.tx", false, "main.tx"},
      {"maintex", false, "maintex"},
      {"tex", false, "tex"},
      {"", false, ""},
      {"main.", false, "main."},
      {"a.bib", false, "a.bib"},
      {kSo + ".tex", true, kSo + "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.tex, zentrel::hasTexExtension(c.name)) << testing::PrintToString(c.name);
    EXPECT_EQ(c.base, zentrel::Analyze::base(c.name)) << testing::PrintToString(c.name);
  }
}

}  // namespace
