// quietrun.exe with child.exe, which reports the command line it was given and exits with
// %ORIVEL_CHILD_EXIT%. quietrun's output is read through a pipe: it is the child's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/ChildOutput.h"
#include "support/TestPaths.h"
#include "zentrel/bridges/ChildProcess.h"

using namespace orivel::test;
using zentrel::ChildProcess;

namespace {

struct Outcome {
  std::string output;
  DWORD code = 0xDEADBEEF;
};

// Runs quietrun.exe (by path) with the whole command line `line`, its first token included.
Outcome run(const std::string& quietrun, const std::string& line, const std::string& directory) {
  ChildProcess child;
  child.applicationName = quietrun;
  child.commandLine = line;
  child.workingDirectory = directory;
  child.redirectOutput = child.redirectError = true;
  Outcome r;
  if (!child.start()) {
    ADD_FAILURE() << "cannot start " << line << ": " << child.lastError();
    return r;
  }
  r.output = readUntilEnd(child);
  EXPECT_TRUE(child.exitCode(r.code));
  return r;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { SetEnvironmentVariableA(name, value); }
  ~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), nullptr); }

 private:
  std::string name_;
};

// A folder with quietrun.exe, child.exe and child.exe once more as platex.exe, and quietrun.exe
// once more in a folder whose name has a blank.
class Quietrun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyFileA(windowsPath(QUIETRUN_EXE).c_str(), quietrun.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(windowsPath(CHILD_EXE).c_str(), dir.file("child.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(windowsPath(CHILD_EXE).c_str(), dir.file("platex.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA(dir.file("with blank").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(windowsPath(QUIETRUN_EXE).c_str(), spaced.c_str(), FALSE));
  }
  TempDir dir;
  const std::string quietrun = dir.file("quietrun.exe");
  const std::string spaced = dir.file("with blank\\quiet run.exe");
};

TEST_F(Quietrun, RewritesDashOptionsAndPassesTheRestOn) {
  struct Case {
    std::string line;       // quietrun's own command line
    std::string childLine;  // what the child reports
  };
  const std::string q = "\"" + quietrun + "\"";
  const Case cases[] = {
      {q + " platex -kanji=utf8 doc.tex", "platex /kanji=utf8 doc.tex"},
      {q + " child cmdline /c dir", "child cmdline /c dir"},
      {q + " child cmdline a-b -c", "child cmdline a-b /c"},
      {q + " child cmdline  --x -", "child cmdline  /-x /"},
      {q + " child cmdline \"in -quotes\" -z", "child cmdline \"in /quotes\" /z"},
      {q + "     child cmdline -a", "child cmdline /a"},            // the blanks after the name go
      {q + " child cmdline\t-tab", "child cmdline\t-tab"},         // only a blank comes before an option
      {"\"" + spaced + "\" child cmdline -a", "child cmdline /a"},  // a quoted name with a blank
      {"\"a b\"c\" d\" child cmdline -b", "child cmdline /b"},      // quotes toggle within the name
      {quietrun + " child cmdline -c", "child cmdline /c"},         // an unquoted name
      {"quietrun child cmdline -kanji=表示", "child cmdline /kanji=表示"},  // second byte 0x5C
  };
  for (const Case& c : cases) {
    const Outcome r = run(quietrun, c.line, dir.path());
    EXPECT_EQ(c.childLine + "\n", r.output) << c.line;
    EXPECT_EQ(0u, r.code) << c.line;
  }
}

TEST_F(Quietrun, ExitCodes) {
  struct Case {
    std::string rest;
    const char* childExit;
    DWORD code;
  };
  const Case cases[] = {
      {"child cmdline", "3", 3},
      {"child cmdline", "0", 0},
      {"child cmdline", "-2", 0xFFFFFFFEu},
      {"cmd /c exit 7", nullptr, 7},               // a real Windows program
      {"orivel-no-such-program -x", nullptr, 1},  // cannot be started
      {"", nullptr, 1},                           // nothing to run
      {"   ", nullptr, 1},
  };
  for (const Case& c : cases) {
    ScopedEnv exit("ORIVEL_CHILD_EXIT", c.childExit);
    const Outcome r = run(quietrun, "quietrun " + c.rest, dir.path());
    EXPECT_EQ(c.code, r.code) << c.rest;
  }
  const Outcome bare = run(quietrun, "quietrun", dir.path());
  EXPECT_EQ(1u, bare.code);
  EXPECT_EQ("", bare.output);
}

TEST_F(Quietrun, CmdGetsTheRewrittenLine) {
  const Outcome r = run(quietrun, "quietrun cmd /c echo -x /y a-b", dir.path());
  EXPECT_EQ("/x /y a-b\r\n", r.output);
  EXPECT_EQ(0u, r.code);
}

TEST_F(Quietrun, WindowedProgramWhoseChildHasNoConsole) {
  // The subsystem field of the PE header: a windowed program opens no console of its own.
  FILE* f = std::fopen(windowsPath(QUIETRUN_EXE).c_str(), "rb");
  ASSERT_TRUE(f);
  IMAGE_DOS_HEADER dos{};
  ASSERT_EQ(1u, std::fread(&dos, sizeof dos, 1, f));
  ASSERT_EQ(0, std::fseek(f, dos.e_lfanew + 4 + static_cast<long>(sizeof(IMAGE_FILE_HEADER)) +
                                 static_cast<long>(offsetof(IMAGE_OPTIONAL_HEADER, Subsystem)),
                          SEEK_SET));
  WORD subsystem = 0;
  ASSERT_EQ(1u, std::fread(&subsystem, sizeof subsystem, 1, f));
  std::fclose(f);
  EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, subsystem);

  const Outcome r = run(quietrun, "quietrun child console", dir.path());
  EXPECT_EQ("0", r.output);
}

}  // namespace
