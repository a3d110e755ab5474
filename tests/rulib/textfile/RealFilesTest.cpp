// TeX Live's own Japanese sources, converted by the real nkf into every encoding the reader
// knows, read through rulib::TextFile: every encoding gives the lines that the system's own
// conversion of the original gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rulib/textfile/TextFile.h"
#include "support/ChildOutput.h"
#include "support/TestPaths.h"
#include "tests/rulib/textfile/ReadHelpers.h"
#include "zentrel/bridges/ChildProcess.h"

namespace {

using orivel::test::TempDir;
using orivel::test::windowsPath;
using rulib::TextFile;

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs nkf through the relay: options, then the input and output files (-O).
bool nkf(const std::string& options, const std::string& in, const std::string& out, std::string& output) {
  zentrel::ChildProcess child;
  child.commandLine = "\"" + windowsPath(UNIXTOOLS_BIN) + "\\nkf.exe\" " + options + " -O \"" + in + "\" \"" + out + "\"";
  child.redirectOutput = child.redirectError = true;
  if (!child.start()) return false;
  output = orivel::test::readUntilEnd(child);
  DWORD code = 1;
  child.exitCode(code);
  return code == 0;
}

// The lines of a UTF-8 text as the system converts each of them to code page 932; a line with a
// character that code page 932 lacks (or has only a best-fit stand-in for) is left empty (it is not compared: nkf and the system may
// stand in for such a character differently).
std::vector<std::string> systemLines(const std::string& utf8, int& comparable) {
  std::vector<std::string> lines;
  comparable = 0;
  std::size_t from = 0;
  while (from < utf8.size()) {
    std::size_t lf = utf8.find('\n', from);
    const std::size_t end = lf == std::string::npos ? utf8.size() : lf + 1;
    const std::string line = utf8.substr(from, end - from);
    from = end;
    std::wstring w(line.size() + 1, L'\0');
    const int m = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &w[0], static_cast<int>(w.size()));
    std::string out(static_cast<std::size_t>(m) * 2 + 2, '\0');
    const int n = WideCharToMultiByte(932, 0, w.data(), m, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // Whether every character has a form of its own (not a default or a best-fit one).
    BOOL usedDefault = FALSE;
    char scratch[8192];
    const int exact = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, w.data(), m, scratch, sizeof scratch, nullptr, &usedDefault);
    if (usedDefault || exact != n) out.clear(); else ++comparable;
    lines.push_back(out);
  }
  return lines;
}

struct Source {
  const char* path;
  const char* what;
};

struct Target {
  const char* options;
  int code;
};

TEST(TextFileRealFiles, NkfConversionsOfTeXLiveSources) {
  const Source sources[] = {
      // Its first non-ASCII byte comes after 20 000 bytes of English.
      {"/usr/share/texlive/texmf-dist/tex/platex/jsclasses/jsarticle.cls", "late Japanese"},
      // IBM extensions and NEC symbols: 髙, 弴, Roman numerals, circled digits.
      {"/usr/share/doc/texlive-doc/uptex/uptex-base/samples/utfsmpl-uplatex.tex", "IBM and NEC characters"},
      {"/usr/share/doc/texlive-doc/uptex/uptex-base/samples/jbtest.bib", "bibliography with 髙"},
  };
  // -x keeps half-width katakana as they are.
  const Target targets[] = {
      {"-x -e", TextFile::kEUCJP},  {"-x -j", TextFile::kISO2022JP}, {"-x -s", 932},
      {"-x -w", TextFile::kUTF8},   {"-x -w8", TextFile::kUTF8BOM},  {"-x -w16L", TextFile::kUTF16LE},
      {"-x -w16B", TextFile::kUTF16BE},
  };
  TempDir dir;
  int number = 0;
  for (const Source& source : sources) {
    const std::string original = readBytes(windowsPath(source.path));
    ASSERT_FALSE(original.empty()) << source.path;
    int comparable = 0;
    const std::vector<std::string> expected = systemLines(original, comparable);
    ASSERT_GT(comparable, static_cast<int>(expected.size()) * 3 / 4) << source.path;
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(source.what) + ", nkf " + target.options);
      const std::string converted = dir.file("c" + std::to_string(++number) + ".txt");
      std::string output;
      ASSERT_TRUE(nkf(target.options, windowsPath(source.path), converted, output)) << output;
      TextFile file;
      ASSERT_TRUE(file.open(converted.c_str()));
      EXPECT_EQ(target.code, file.code());
      const std::vector<std::string> lines = textfile_test::readAll(file, 4095, false);
      ASSERT_EQ(expected.size(), lines.size());
      int differing = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (expected[i].empty()) continue;
        if (lines[i] != expected[i] && ++differing <= 3) {
          ADD_FAILURE() << "line " << i + 1 << ": \"" << lines[i] << "\", expected \"" << expected[i] << "\"";
        }
      }
      EXPECT_EQ(0, differing);
    }
  }
}

}  // namespace
