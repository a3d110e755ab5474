// The PROCESS_ exports of zentrel.dll with real child processes (child.exe).
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "Child.h"
#include "FloodLine.h"
#include "support/SystemMessage.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

// The exact text GETLASTERROR returns after any PROCESS_ export gets a number that no successful
// start handed out; EXPECT_STREQ compares it byte for byte with what the library returns.
const char kBadNumber[] = "有効な値ではありません．";
// The text GETLASTERROR returns when PROCESS_START gets a null command or a null working
// directory.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

// Every test loads its own Dll, and each relies on its first successful start getting number 1 and
// the next getting number 2.
class ProcessExports : public testing::Test {
 protected:
  Dll dll{zentrelPath()};
  // Returns 1 or 0, not the new number. A nonzero third argument, traced as stdout, turns output
  // collection on, and a fourth argument of 1 leaves the program running when the library unloads.
  int (*start)(const char*, const char*, int, int) = dll.fn<int(const char*, const char*, int, int)>("PROCESS_START");
  // The returned text stays owned by the library: repeated calls give the same pointer, and an
  // unknown number gives "".
  const char* (*output)(int) = dll.fn<const char*(int)>("PROCESS_GETOUTPUT");
  int (*waitForExit)(int) = dll.fn<int(int)>("PROCESS_WAITFOREXIT");
  int (*waitForInputIdle)(int) = dll.fn<int(int)>("PROCESS_WAITFORINPUTIDLE");
  // Returns 1 once the program has ended, 0 while it runs and -1 for a number no start handed out.
  int (*isExited)(int) = dll.fn<int(int)>("PROCESS_ISEXITED");
  int (*kill)(int) = dll.fn<int(int)>("PROCESS_KILL");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");

  // Polls PROCESS_ISEXITED until the program has ended (up to 20 s).
  bool waitUntilExited(int n) {
    // Returns false instead of failing, so the caller's ASSERT_TRUE reports the timeout at its own
    // line.
    for (int i = 0; i < 2000; ++i) {
      if (isExited(n) == 1) return true;
      Sleep(10);
    }
    return false;
  }
};

// Each export writes its trace line first. PROCESS_START is prefixed "zentrel.dll:" while the
// others use "zentrel:", and a null command shows as `(null)'.
TEST_F(ProcessExports, TraceLines) {
  struct Case {
    std::string expected;
    std::function<void()> call;
  };
  // The first case really starts a child, so the later cases with number 1 act on it; the second
  // case starts nothing.
  const std::string cmd = childCommand("exit 0");
  const Case cases[] = {
      {"zentrel.dll:PROCESS_START: arg = `" + cmd + "', wdir = `', stdout = `1'", [&] { start(cmd.c_str(), "", 1, 7); }},
      {"zentrel.dll:PROCESS_START: arg = `(null)', wdir = `x', stdout = `-2'", [&] { start(nullptr, "x", -2, 0); }},
      {"zentrel:PROCESS_WAITFOREXIT: handle = `1'", [&] { waitForExit(1); }},
      {"zentrel:PROCESS_GETOUTPUT: handle = `1'", [&] { output(1); }},
      {"zentrel:PROCESS_ISEXITED: handle = `-5'", [&] { isExited(-5); }},
      {"zentrel:PROCESS_KILL: handle = `1'", [&] { kill(1); }},
      {"zentrel:PROCESS_WAITFORINPUTIDLE: handle = `0'", [&] { waitForInputIdle(0); }},
  };
  for (const Case& c : cases) {
    TraceCapture capture;
    c.call();
    ASSERT_FALSE(capture.lines().empty()) << c.expected;
    EXPECT_EQ(c.expected, capture.lines()[0]);
    // The newline arrives as a separate second piece, not appended to the line text; at() throws
    // if there is no second piece.
    EXPECT_EQ("\n", capture.pieces().at(1)) << c.expected;
  }
}

TEST_F(ProcessExports, NumbersCountSuccessfulStartsOnly) {
  TempDir dir;
  const std::string missing = "\"" + dir.file("missing.exe") + "\"";
  // The message CreateProcessA's own error code gives.
  const DWORD code = createProcessError(missing);
  ASSERT_NE(0u, code);
  const std::string expectedMessage = systemMessage(code);
  ASSERT_FALSE(expectedMessage.empty());

  EXPECT_EQ(1, start(childCommand("print first").c_str(), "", 1, 0));
  EXPECT_STREQ("", lastError());
  // This is the same quoted path that produced code above, so the message compared is the one for
  // this failure.
  EXPECT_EQ(0, start(missing.c_str(), "", 1, 0));
  EXPECT_EQ(expectedMessage, lastError());
  EXPECT_EQ(1, start(childCommand("print second").c_str(), "", 1, 0));
  EXPECT_EQ(-1, isExited(3));  // the failed start took no number

  EXPECT_EQ(1, waitForExit(2));
  EXPECT_EQ(1, waitForExit(1));
  EXPECT_STREQ("first", output(1));
  EXPECT_STREQ("second", output(2));
}

TEST_F(ProcessExports, BadNumbers) {
  ASSERT_EQ(1, start(childCommand("exit 0").c_str(), "", 0, 0));
  ASSERT_EQ(1, waitForExit(1));
  // 0 and the negatives lie below the first number, 2 is one past the only start, and the int
  // extremes are included too. Each export rejects all of them with the same message.
  for (int n : {0, 2, -1, INT_MIN, INT_MAX}) {
    EXPECT_STREQ("", output(n)) << n;
    EXPECT_STREQ(kBadNumber, lastError()) << n;
    EXPECT_EQ(0, waitForExit(n)) << n;
    EXPECT_STREQ(kBadNumber, lastError()) << n;
    EXPECT_EQ(0, waitForInputIdle(n)) << n;
    EXPECT_STREQ(kBadNumber, lastError()) << n;
    EXPECT_EQ(-1, isExited(n)) << n;
    EXPECT_STREQ(kBadNumber, lastError()) << n;
    EXPECT_EQ(0, kill(n)) << n;
    EXPECT_STREQ(kBadNumber, lastError()) << n;
  }
  // A successful call sets the error text back to "", so a message never outlives the call that
  // caused it.
  EXPECT_EQ(1, isExited(1));
  EXPECT_STREQ("", lastError());
}

TEST_F(ProcessExports, NullTexts) {
  EXPECT_EQ(0, start(nullptr, "", 1, 0));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, start(childCommand("exit 0").c_str(), nullptr, 1, 0));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(-1, isExited(1));  // nothing was started
}

TEST_F(ProcessExports, OutputIsCollectedOnlyByWaitForExit) {
  ASSERT_EQ(1, start(childCommand("interleave").c_str(), "", 1, 0));
  ASSERT_TRUE(waitUntilExited(1));
  EXPECT_STREQ("", output(1));  // written, but not collected yet
  // Collection happens inside waitForExit: stdout and stderr arrive merged, in the order the child
  // wrote them.
  EXPECT_EQ(1, waitForExit(1));
  const char* text = output(1);
  EXPECT_STREQ("out1\nerr1\nout2\nerr2\n", text);
  EXPECT_EQ(text, output(1));  // the stored text itself
  EXPECT_EQ(1, waitForExit(1));  // again: ended, nothing more to collect
  EXPECT_STREQ("out1\nerr1\nout2\nerr2\n", output(1));
}

TEST_F(ProcessExports, WithoutCollectionNothingIsCaptured) {
  // With a third argument of 0 nothing is collected, so the output stays "" even after the program
  // has ended and been waited for.
  ASSERT_EQ(1, start(childCommand("print lost").c_str(), "", 0, 0));
  EXPECT_EQ(1, waitForExit(1));
  EXPECT_EQ(1, isExited(1));
  EXPECT_STREQ("", output(1));
}

TEST_F(ProcessExports, WorkingDirectory) {
  TempDir dir;
  char current[MAX_PATH * 2];
  const DWORD n = GetCurrentDirectoryA(sizeof current, current);
  ASSERT_GT(n, 0u);
  // An empty working directory makes the child inherit the test's current directory, which
  // output(2) is compared with below.
  ASSERT_EQ(1, start(childCommand("cwd").c_str(), dir.path().c_str(), 1, 0));
  ASSERT_EQ(1, start(childCommand("cwd").c_str(), "", 1, 0));
  EXPECT_EQ(1, waitForExit(1));
  EXPECT_EQ(1, waitForExit(2));
  EXPECT_EQ(dir.path(), output(1));
  EXPECT_EQ(std::string(current, n), output(2));
}

TEST_F(ProcessExports, FiftyMegabytesAreCollectedWhole) {
  ASSERT_EQ(1, start(childCommand("flood 50").c_str(), "", 1, 0));
  ASSERT_EQ(1, waitForExit(1));
  const std::string got = output(1);
  // 50u << 20 is 52,428,800 bytes. At 64 bytes a line, that is 819,200 lines, from floodLine(0) to
  // floodLine(819199).
  ASSERT_EQ(50u << 20, got.size());
  // Compare line by line: a lost or doubled block shows as the first wrong line.
  const std::size_t lines = got.size() / 64;
  for (std::size_t i = 0; i < lines; ++i) {
    if (got.compare(i * 64, 64, floodLine(static_cast<unsigned>(i))) != 0) {
      FAIL() << "line " << i << ": " << got.substr(i * 64, 64);
    }
  }
}

TEST_F(ProcessExports, KillEndsAProgramThatNeverEnds) {
  for (int collect : {0, 1}) {
    const int n = collect + 1;
    HeldMutex held;
    ASSERT_EQ(1, start(held.command().c_str(), "", collect, 0));
    ASSERT_TRUE(held.waitHeld());
    EXPECT_EQ(0, isExited(n)) << collect;
    EXPECT_EQ(1, kill(n));
    // WAIT_ABANDONED means the child ended while still holding the mutex, so the kill, not the
    // child itself, ended it.
    EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED), held.state(10000)) << collect;
    EXPECT_EQ(1, isExited(n));
    // A killed program reads as ended and is never waited for.
    EXPECT_EQ(1, waitForExit(n)) << collect;
    EXPECT_STREQ("", output(n));
    EXPECT_EQ(0, waitForInputIdle(n));
    EXPECT_EQ(systemMessage(ERROR_INVALID_HANDLE), lastError());
    EXPECT_EQ(1, kill(n));  // the entry stays
    EXPECT_EQ(1, isExited(n));
  }
}

TEST_F(ProcessExports, KillAfterTheEnd) {
  ASSERT_EQ(1, start(childCommand("exit 4").c_str(), "", 1, 0));
  ASSERT_TRUE(waitUntilExited(1));
  // Killing a program that already ended with code 4 still returns 1, and the program stays ended.
  EXPECT_EQ(1, kill(1));
  EXPECT_EQ(1, isExited(1));
  EXPECT_EQ(1, waitForExit(1));
}

TEST_F(ProcessExports, WaitForInputIdle) {
  // A windowed program: returns once its window waits for input.
  ASSERT_EQ(1, start(("\"" + windowsPath(CHILDW_EXE) + "\" window 1500").c_str(), "", 0, 0));
  EXPECT_EQ(1, waitForInputIdle(1));
  EXPECT_STREQ("", lastError());
  EXPECT_EQ(1, waitForExit(1));
  // A console program has no input queue to wait for: it fails at once instead of hanging.
  HeldMutex held;
  ASSERT_EQ(1, start(held.command().c_str(), "", 0, 0));
  ASSERT_TRUE(held.waitHeld());
  // This is number 2, since the windowed program took 1. The held child is killed afterwards so it
  // does not outlive the test.
  EXPECT_EQ(0, waitForInputIdle(2));
  EXPECT_EQ(1, kill(2));
}

TEST_F(ProcessExports, UnloadEndsTheProgramsThatWereNotDetached) {
  HeldMutex attached, detached;
  ASSERT_EQ(1, start(attached.command().c_str(), "", 1, 0));
  ASSERT_EQ(1, start(detached.command().c_str(), "", 0, 1));
  ASSERT_TRUE(attached.waitHeld());
  ASSERT_TRUE(detached.waitHeld());
  dll.unload();
  EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED), attached.state(10000));
  // The mutex was neither released nor abandoned within 300 ms, so the detached child survived the
  // unload.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), detached.state(300));  // still runs
  detached.quit();
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), detached.state(10000));
}

}  // namespace
