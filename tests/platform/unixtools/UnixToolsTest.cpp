// Real Linux tools (TeX Live's kpsewhich and latex, ispell, the shell) started from this
// Windows process through the relay copies, read through zentrel::ChildProcess as the library
// reads them: pipes, working directory, environment, exit code, paths and line ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildOutput.h"
#include "support/TestPaths.h"
#include "zentrel/bridges/ChildProcess.h"

using namespace orivel::test;
using zentrel::ChildProcess;

namespace {

std::string tool(const std::string& name) { return windowsPath(UNIXTOOLS_BIN) + "\\" + name + ".exe"; }

struct Outcome {
  std::string output;
  // Stays as it is when the child cannot start, so that failure does not read as exit code 0.
  DWORD code = 0xDEADBEEF;
};

// Runs a command line to its end, standard output (and error when `merged`) collected.
Outcome run(const std::string& commandLine, const std::string& directory = "", bool merged = true,
        const std::string& input = "") {
  ChildProcess child;
  child.commandLine = commandLine;
  child.workingDirectory = directory;
  child.redirectOutput = true;
  // With merged false, standard error is not redirected, so it never reaches the collected output.
  child.redirectError = merged;
  // An input pipe is made only when there is input to send, and all of it is written before any
  // output is read.
  child.redirectInput = !input.empty();
  Outcome r;
  if (!child.start()) {
    ADD_FAILURE() << "cannot start " << commandLine << ": " << child.lastError();
    return r;
  }
  if (!input.empty()) {
    EXPECT_EQ(input.size(), child.write(input.data(), input.size()));
  }
  r.output = readUntilEnd(child);
  EXPECT_TRUE(child.exitCode(r.code)) << commandLine;
  return r;
}

// Adds double quotes and escapes nothing, so the text must not hold a quote itself.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Sets an environment variable for the children of one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    char buffer[32768];
    // GetEnvironmentVariableA returns 0 both for a missing variable and for an empty value;
    // clearing the last error first lets ERROR_ENVVAR_NOT_FOUND alone mark the missing case.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    had_ = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    old_.assign(buffer, n < sizeof buffer ? n : 0);
    SetEnvironmentVariableA(name, value);
  }
  // Puts back the saved value, or removes the variable when it was not set before.
  ~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The relay under another tool's name, in a folder of its own.
class RelayCopy {
 public:
  // dir_ is declared before path_, so the folder exists when path_ is built from it.
  explicit RelayCopy(const std::string& name) : path_(dir_.file(name + ".exe")) {
    EXPECT_TRUE(CopyFileA(windowsPath(RELAY_EXE).c_str(), path_.c_str(), FALSE)) << path_;
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

TEST(UnixTools, KpsewhichFindsArticleClsAsAWindowsPath) {
  const Outcome r = run(quoted(tool("kpsewhich")) + " article.cls");
  EXPECT_EQ(0u, r.code);
  ASSERT_GT(r.output.size(), 2u) << r.output;
  EXPECT_EQ("\r\n", r.output.substr(r.output.size() - 2));
  const std::string path = r.output.substr(0, r.output.size() - 2);
  EXPECT_EQ(0u, path.find("Z:\\")) << path;
  EXPECT_EQ(std::string::npos, path.find('/')) << path;
  EXPECT_EQ("\\article.cls", path.substr(path.size() - 12)) << path;
  EXPECT_TRUE(exists(path)) << path;
}

TEST(UnixTools, KpsewhichAnswersAndExitCodes) {
  TempDir dir;
  const std::string japanese = dir.file("表示ソース");  // second bytes 0x5C
  ASSERT_TRUE(CreateDirectoryA(japanese.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dir.file("sub").c_str(), nullptr));
  dir.write("local-orivel.tex", "x");
  dir.write("sub\\rel-orivel.tex", "x");
  const std::string doc = japanese + "\\文書.tex";
  dir.write("表示ソース\\文書.tex", "x");
  struct Case {
    std::string args;
    std::string output;
    DWORD code;
  };
  // Relative finds come back as Unix-style "./" paths, with the backslash of "sub\" turned into a
  // slash, and an absolute argument comes back as the same Windows path; with one name found and
  // one not, the found line is printed and the exit code is 1.
  const Case cases[] = {
      {"orivel-no-such-file.sty", "", 1},
      {"local-orivel.tex", "./local-orivel.tex\r\n", 0},      // found in the working directory
      {"sub\\rel-orivel.tex", "./sub/rel-orivel.tex\r\n", 0},  // a relative Windows path
      {quoted(doc), doc + "\r\n", 0},                          // an absolute one, there and back
      {"local-orivel.tex orivel-no-such-file.sty", "./local-orivel.tex\r\n", 1},
  };
  for (const Case& c : cases) {
    // The temporary folder is the working directory, so relative names resolve there.
    const Outcome r = run(quoted(tool("kpsewhich")) + " " + c.args, dir.path());
    EXPECT_EQ(c.output, r.output) << c.args;
    EXPECT_EQ(c.code, r.code) << c.args;
  }
}

TEST(UnixTools, WindowsPathListsInTheEnvironment) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.file("styles").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dir.file("styles\\deep").c_str(), nullptr));
  const std::string style = dir.write("styles\\deep\\orivelstyle.sty", "x");
  // "dir//" searches below dir; the empty last item keeps TeX Live's own path.
  ScopedEnv texinputs("TEXINPUTS", (dir.file("styles") + "//;").c_str());
  Outcome r = run(quoted(tool("kpsewhich")) + " orivelstyle.sty");
  // The style two folders below "styles" is found and printed as its Windows path.
  EXPECT_EQ(style + "\r\n", r.output);
  EXPECT_EQ(0u, r.code);
  r = run(quoted(tool("kpsewhich")) + " article.cls");
  EXPECT_EQ(0u, r.code) << r.output;
}

TEST(UnixTools, StandardErrorJoinsOutputOnlyWhenItSharesThePipe) {
  const std::string cmd = quoted(tool("kpsewhich")) + " --orivel-no-such-option";
  Outcome r = run(cmd, "", true);
  EXPECT_NE(std::string::npos, r.output.find("--orivel-no-such-option")) << r.output;
  EXPECT_EQ("\r\n", r.output.substr(r.output.size() - 2));
  EXPECT_EQ(1u, r.code);
  r = run(cmd, "", false);
  // Not merged: the message naming the option goes elsewhere, the output stays empty, and the exit
  // code is still 1.
  EXPECT_EQ("", r.output);
  EXPECT_EQ(1u, r.code);
}

TEST(UnixTools, TextModeLineEnds) {
  const Outcome help = run(quoted(tool("kpsewhich")) + " --help");
  EXPECT_EQ(0u, help.code);
  EXPECT_NE(std::string::npos, help.output.find("Usage: kpsewhich")) << help.output;
  std::size_t lines = 0;
  // Every LF must follow exactly one CR.
  for (std::size_t i = 0; i < help.output.size(); ++i) {
    if (help.output[i] != '\n') continue;
    ++lines;
    ASSERT_TRUE(i > 0 && help.output[i - 1] == '\r') << "bare LF at " << i;
    ASSERT_FALSE(i > 1 && help.output[i - 2] == '\r') << "CR CR LF at " << i;
  }
  EXPECT_GT(lines, 10u);

  // Standard input loses its CR LF: the shell sees exactly six bytes a LF b LF c d.
  RelayCopy sh("sh");
  const Outcome od = run(quoted(sh.path()) + " -c \"head -c 6 | od -An -c; exit 5\"", "", true, "a\r\nb\r\ncd");
  std::string compact;
  // od pads its columns with blanks; dropping them leaves backslash-n for each LF that od saw.
  for (char c : od.output) {
    if (c != ' ') compact += c;
  }
  EXPECT_EQ("a\\nb\\ncd\r\n", compact);
  // The script's exit 5 comes back as the relay's exit code.
  EXPECT_EQ(5u, od.code);
}

TEST(UnixTools, CtrlZEndsStandardInput) {
  // As a Windows program reads text-mode input: the Linux program sees the end at the Ctrl-Z
  // although the pipe stays open.
  RelayCopy sh("sh");
  ChildProcess child;
  child.commandLine = quoted(sh.path()) + " -c \"wc -c\"";
  child.redirectInput = child.redirectOutput = child.redirectError = true;
  ASSERT_TRUE(child.start());
  // After CR LF becomes LF the program sees a b LF c d, 5 bytes; the Ctrl-Z ends its input, so
  // "never" is not counted.
  const std::string input = "ab\r\ncd\x1a\nnever\n";
  ASSERT_EQ(input.size(), child.write(input.data(), input.size()));
  std::string got;
  char buffer[256];
  // Polls until the CR LF ending wc's line arrives, for at most 20000 reads, sleeping 1 ms after
  // each empty one.
  for (int i = 0; i < 20000 && got.find("\r\n") == std::string::npos; ++i) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    if (n == 0) Sleep(1);
    got.append(buffer, n);
  }
  EXPECT_EQ("5\r\n", got);
  // The relay must exit within 20 s although the input pipe is still open.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.processHandle(), 20000));
  child.terminate();
}

TEST(UnixTools, ExitCodesAndSignals) {
  RelayCopy sh("sh");
  const struct {
    const char* script;
    DWORD code;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}};
  for (const auto& c : cases) {
    const Outcome r = run(quoted(sh.path()) + " -c \"" + c.script + "\"");
    EXPECT_EQ(c.code, r.code) << c.script;
  }
  // A relay named after no existing Linux tool gives exit code 127 and a "command not found"
  // message.
  RelayCopy missing("orivel-no-such-linux-tool");
  const Outcome r = run(quoted(missing.path()) + " x");
  EXPECT_EQ(127u, r.code);
  EXPECT_NE(std::string::npos, r.output.find("command not found")) << r.output;
}

TEST(UnixTools, LargeOutputArrivesWhole) {
  RelayCopy seq("seq");
  const Outcome r = run(quoted(seq.path()) + " 1 300000");
  EXPECT_EQ(0u, r.code);
  std::string expected;
  for (int i = 1; i <= 300000; ++i) expected += std::to_string(i) + "\r\n";
  // Sizes are compared first and the strings only through EXPECT_TRUE, so a failure does not print
  // two large strings.
  EXPECT_EQ(expected.size(), r.output.size());
  EXPECT_TRUE(expected == r.output);
}

TEST(UnixTools, TerminatingTheRelayEndsTheLinuxProgram) {
  RelayCopy sh("sh");
  ChildProcess child;
  // exec makes sleep take over the shell's process, so the PID the shell echoes is the one that
  // sleeps.
  child.commandLine = quoted(sh.path()) + " -c \"echo $$; exec sleep 600\"";
  child.redirectOutput = true;
  ASSERT_TRUE(child.start());
  std::string pid;
  char buffer[64];
  for (int i = 0; i < 20000 && pid.find('\n') == std::string::npos; ++i) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    if (n == 0) Sleep(1);
    pid.append(buffer, n);
  }
  // The CR LF is cut off, leaving only the PID digits.
  pid = pid.substr(0, pid.find('\r'));
  ASSERT_FALSE(pid.empty());
  // kill -0 sends no signal; it exits 0 only while that process exists.
  const std::string probe = quoted(sh.path()) + " -c \"kill -0 " + pid + "\"";
  EXPECT_EQ(0u, run(probe).code) << "the Linux program runs";
  child.terminate();
  DWORD code = 0;
  // Up to 50 probes 200 ms apart, about 10 s, for the Linux program to go after the relay is
  // terminated.
  for (int i = 0; i < 50 && (code = run(probe).code) == 0; ++i) Sleep(200);
  EXPECT_NE(0u, code) << "process " << pid << " still runs";
}

TEST(UnixTools, IspellAnswersOverThePipes) {
  ChildProcess child;
  // -a is ispell's pipe mode: one banner line, then a reply per word and a blank line after each
  // input line.
  child.commandLine = quoted(tool("ispell")) + " -a -d american";
  child.redirectInput = child.redirectOutput = child.redirectError = true;
  ASSERT_TRUE(child.start());
  const std::string line = "helo wrold\r\n";
  ASSERT_EQ(line.size(), child.write(line.data(), line.size()));
  std::string got;
  char buffer[1024];
  // Waits for the last suggestion line and the blank line that ends the answer for the input line.
  for (int i = 0; i < 20000 && got.find("world\r\n\r\n") == std::string::npos; ++i) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    if (n == 0) Sleep(1);
    got.append(buffer, n);
  }
  child.terminate();
  EXPECT_EQ(0u, got.find("@(#) International Ispell")) << got;
  EXPECT_NE(std::string::npos, got.find("\r\n& helo ")) << got;
  // "& wrold 1 5: world" means one suggestion, and 5 is where "wrold" starts in "helo wrold",
  // counting from 0.
  EXPECT_NE(std::string::npos, got.find("\r\n& wrold 1 5: world\r\n\r\n")) << got;
}

TEST(UnixTools, LatexCompilesIntoAnOutputDirectory) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.file("out").c_str(), nullptr));
  dir.write("good.tex", "\\documentclass{article}\r\n\\begin{document}\r\nOrivel.\r\n\\end{document}\r\n");
  dir.write("bad.tex", "\\documentclass{article}\r\n\\begin{document}\r\n\\orivelundefined\r\n\\end{document}\r\n");
  // -output-directory sends the .dvi and .log into out, not into the working directory.
  const std::string latex = quoted(tool("latex")) + " -interaction=nonstopmode -output-directory=" + quoted(dir.file("out"));
  Outcome r = run(latex + " good.tex", dir.path());
  EXPECT_EQ(0u, r.code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Output written on")) << r.output;
  EXPECT_TRUE(exists(dir.file("out\\good.dvi")));
  EXPECT_TRUE(exists(dir.file("out\\good.log")));
  // nonstopmode keeps latex from stopping at the undefined command; it finishes with exit code 1
  // and the error in the merged output.
  r = run(latex + " bad.tex", dir.path());
  EXPECT_EQ(1u, r.code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Undefined control sequence")) << r.output;
}

TEST(UnixTools, RelayWithoutHelperSaysSo) {
  // A null value removes the variable for this test's children; without it the relay exits 127 and
  // names the variable.
  ScopedEnv port("ORIVEL_UNIXTOOLS_PORT", nullptr);
  const Outcome r = run(quoted(tool("kpsewhich")) + " article.cls");
  EXPECT_EQ(127u, r.code);
  EXPECT_NE(std::string::npos, r.output.find("ORIVEL_UNIXTOOLS_PORT")) << r.output;
}

}  // namespace
