// zentrel::ChildProcess against real child processes (child.exe).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Child.h"
#include "support/ChildOutput.h"
#include "support/TestPaths.h"
#include "zentrel/bridges/ChildProcess.h"

using namespace orivel::test;
using zentrel::ChildProcess;

namespace {

// Everything the child writes until it has ended and the pipe is empty.
std::string readAll(ChildProcess& child) { return readUntilEnd(child, 1000); }

// Reads until `want` bytes have come (or 20 s passed).
std::string readSome(ChildProcess& child, std::size_t want) {
  std::string got;
  char buffer[256];
  for (int i = 0; i < 20000 && got.size() < want; ++i) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    if (n == 0) Sleep(1);
    got.append(buffer, n);
  }
  return got;
}

std::string currentDirectory() {
  char dir[MAX_PATH * 2];
  const DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
  return std::string(dir, n);
}

TEST(ChildProcess, WithoutChildEverythingReadsAsEndedAndNothingWaits) {
  ChildProcess child;
  EXPECT_FALSE(child.hasProcess());
  EXPECT_EQ(INVALID_HANDLE_VALUE, child.processHandle());
  EXPECT_TRUE(child.isEnded());
  EXPECT_TRUE(child.waitForEnd());
  char buffer[16];
  EXPECT_EQ(0u, child.read(buffer, sizeof buffer));
  EXPECT_EQ(0u, child.write("x", 1));
  DWORD code = 12345;
  EXPECT_FALSE(child.exitCode(code));
  EXPECT_EQ(12345u, code);
  child.terminate();
  EXPECT_TRUE(child.isEnded());
}

TEST(ChildProcess, OutputAndErrorShareOnePipeInWritingOrder) {
  struct Case {
    bool output, error;
    const char* expected;
  };
  const Case cases[] = {
      {true, true, "out1\nerr1\nout2\nerr2\n"},
      {true, false, "out1\nout2\n"},
      {false, true, "err1\nerr2\n"},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    child.commandLine = childCommand("interleave");
    child.redirectOutput = c.output;
    child.redirectError = c.error;
    ASSERT_TRUE(child.start()) << child.lastError();
    EXPECT_NE(0u, child.processId());
    EXPECT_EQ(c.expected, readAll(child)) << c.output << c.error;
    DWORD code = 99;
    EXPECT_TRUE(child.exitCode(code));
    EXPECT_EQ(0u, code);
  }
}

// Open handles of this process, found by asking for each handle value in turn (Wine does not
// count them for GetProcessHandleCount).
DWORD handleCount() {
  DWORD count = 0;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

TEST(ChildProcess, KeepsOnlyItsOwnHandles) {
  const DWORD before = handleCount();
  {
    ChildProcess child;
    child.commandLine = childCommand("print done");
    child.redirectOutput = child.redirectError = child.redirectInput = true;
    ASSERT_TRUE(child.start());
    // Process, thread and the parent's two pipe ends: the child's ends are closed here.
    EXPECT_EQ(before + 4, handleCount());
    EXPECT_EQ("done", readAll(child));
    child.terminate();
    EXPECT_EQ(before, handleCount());
  }
  {
    ChildProcess child;
    child.commandLine = childCommand("print done");
    ASSERT_TRUE(child.start());
    EXPECT_EQ(before + 2, handleCount());
    child.detach();
    EXPECT_EQ(before, handleCount());
  }
  {
    ChildProcess child;
    child.commandLine = "\"Z:\\orivel no such folder\\x.exe\"";
    child.redirectOutput = child.redirectInput = true;
    EXPECT_FALSE(child.start());
    EXPECT_EQ(before, handleCount());
  }
}

TEST(ChildProcess, InputPipeReachesTheChild) {
  ChildProcess child;
  child.commandLine = childCommand("echo");
  child.redirectInput = true;
  child.redirectOutput = true;
  ASSERT_TRUE(child.start());
  const std::string line = "hello \x95\x5c\x8e\xa6\r\n";  // 表示: second byte 0x5C
  EXPECT_EQ(line.size(), child.write(line.data(), line.size()));
  EXPECT_EQ(line, readSome(child, line.size()));
  EXPECT_FALSE(child.isEnded());  // it waits for more input
  child.terminate();
  EXPECT_TRUE(child.isEnded());
  EXPECT_EQ(0u, child.write("x", 1));
}

// Reads with readWithin until `want` bytes have come or a read comes back empty.
std::string readWithinUntil(ChildProcess& child, std::size_t want, std::size_t chunk = 256) {
  std::string got;
  std::vector<char> buffer(chunk);
  while (got.size() < want) {
    const std::size_t n = child.readWithin(buffer.data(), buffer.size(), 10000);
    if (n == 0) break;
    got.append(buffer.data(), n);
  }
  return got;
}

TEST(ChildProcess, ReadWithinWaitsForOutputAndGivesUpInTime) {
  ChildProcess child;
  child.commandLine = childCommand("echo");
  child.redirectInput = child.redirectOutput = true;
  ASSERT_TRUE(child.start());
  char buffer[64];

  // Silence: nothing, after the time given and not much later.
  DWORD t0 = GetTickCount();
  EXPECT_EQ(0u, child.readWithin(buffer, sizeof buffer, 300));
  DWORD elapsed = GetTickCount() - t0;
  EXPECT_GE(elapsed, 280u);
  EXPECT_LT(elapsed, 3000u);

  // The read that was called off took nothing: what comes next arrives whole, once.
  const std::string first = "one \x95\x5c line\r\n";
  ASSERT_EQ(first.size(), child.write(first.data(), first.size()));
  EXPECT_EQ(first, readWithinUntil(child, first.size()));
  EXPECT_EQ(0u, child.readWithin(buffer, sizeof buffer, 50));

  // Bytes that a non-blocking read has seen and left are taken at once.
  const std::string second = "second line\r\n";
  ASSERT_EQ(second.size(), child.write(second.data(), second.size()));
  char head = 0;
  for (int i = 0; i < 20000 && child.read(&head, 1) == 0; ++i) Sleep(1);
  EXPECT_EQ(second, head + readWithinUntil(child, second.size() - 1));
  EXPECT_EQ(0u, child.read(buffer, sizeof buffer));  // nothing is left that it counts on

  // A read that waits is answered as soon as the child writes, not at the end of the time.
  const std::string third = "third\r\n";
  ASSERT_EQ(third.size(), child.write(third.data(), third.size()));
  t0 = GetTickCount();
  EXPECT_EQ(third, readWithinUntil(child, third.size()));
  EXPECT_LT(GetTickCount() - t0, 5000u);
  child.terminate();
  EXPECT_EQ(0u, child.readWithin(buffer, sizeof buffer, 1000));
}

TEST(ChildProcess, EndedChildIsNeitherWaitedForNorWrittenTo) {
  ChildProcess child;
  child.commandLine = childCommand("print done");
  child.redirectInput = child.redirectOutput = true;
  ASSERT_TRUE(child.start());
  EXPECT_EQ("done", readWithinUntil(child, 4));
  ASSERT_TRUE(child.waitForEnd());
  // Its end of each pipe is closed: reading fails at once, writing writes nothing.
  char buffer[16];
  const DWORD t0 = GetTickCount();
  EXPECT_EQ(0u, child.readWithin(buffer, sizeof buffer, 10000));
  EXPECT_LT(GetTickCount() - t0, 5000u);
  EXPECT_EQ(0u, child.write("more\n", 5));
  EXPECT_NE(0u, child.lastError());
}

TEST(ChildProcess, ExitCodeAndWorkingDirectory) {
  TempDir dir;
  struct Case {
    std::string args, directory, output;
    DWORD code;
  };
  const Case cases[] = {
      {"exit 7", "", "", 7},
      {"exit -1", "", "", 0xFFFFFFFFu},
      {"cwd", dir.path(), dir.path(), 0},
      {"cwd", "", currentDirectory(), 0},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    child.commandLine = childCommand(c.args);
    child.workingDirectory = c.directory;
    child.redirectOutput = true;
    ASSERT_TRUE(child.start()) << c.args;
    EXPECT_EQ(c.output, readAll(child)) << c.args;
    DWORD code = 12345;
    EXPECT_TRUE(child.exitCode(code)) << c.args;
    EXPECT_EQ(c.code, code) << c.args;
  }
}

TEST(ChildProcess, ApplicationNameAndShowValue) {
  struct Case {
    bool keepWindow;
    int show;
    const char* expected;
  };
  const Case cases[] = {{false, SW_SHOW, "1 5"}, {false, SW_SHOWMINNOACTIVE, "1 7"}, {true, SW_SHOWMINNOACTIVE, "0 "}};
  for (const Case& c : cases) {
    ChildProcess child;
    child.applicationName = childPath();
    child.commandLine = "child startup";
    child.keepWindow = c.keepWindow;
    child.show = c.show;
    child.redirectOutput = true;
    ASSERT_TRUE(child.start());
    const std::string output = readAll(child);
    EXPECT_EQ(0u, output.find(c.expected)) << output;
  }
}

TEST(ChildProcess, StartFailureRecordsTheSystemError) {
  TempDir dir;
  const std::string missing = "\"" + dir.file("missing.exe") + "\" x";
  // The code CreateProcessA itself gives for that command line.
  const DWORD expected = createProcessError(missing);
  ASSERT_NE(0u, expected);

  ChildProcess child;
  child.commandLine = missing;
  child.redirectOutput = child.redirectError = child.redirectInput = true;
  EXPECT_FALSE(child.start());
  EXPECT_EQ(expected, child.lastError());
  // The code is this object's: another one has none.
  EXPECT_EQ(0u, ChildProcess().lastError());
  EXPECT_FALSE(child.hasProcess());
  EXPECT_TRUE(child.isEnded());
  char buffer[8];
  EXPECT_EQ(0u, child.read(buffer, sizeof buffer));
}

TEST(ChildProcess, SecondStartFailsWhileTheFirstRunsAndTerminateEndsIt) {
  HeldMutex held;
  ChildProcess child;
  child.commandLine = held.command();
  child.redirectOutput = true;
  ASSERT_TRUE(child.start());
  ASSERT_TRUE(held.waitHeld());
  EXPECT_FALSE(child.isEnded());
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), held.state());

  child.commandLine = childCommand("print again");
  EXPECT_FALSE(child.start());
  EXPECT_EQ(0u, child.lastError());
  EXPECT_FALSE(child.isEnded());

  child.terminate();
  EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED), held.state(10000));  // it really died
  EXPECT_FALSE(child.hasProcess());
  EXPECT_EQ(INVALID_HANDLE_VALUE, child.processHandle());
  EXPECT_TRUE(child.isEnded());
  EXPECT_TRUE(child.waitForEnd());  // nothing to wait on, not the current process
  DWORD code = 0;
  EXPECT_FALSE(child.exitCode(code));
  child.terminate();  // twice is harmless

  // The same object starts the next program.
  ASSERT_TRUE(child.start());
  EXPECT_EQ("again", readAll(child));
}

TEST(ChildProcess, DetachLeavesTheProgramRunning) {
  HeldMutex held;
  {
    ChildProcess child;
    child.commandLine = held.command();
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(held.waitHeld());
    child.detach();
    EXPECT_TRUE(child.isEnded());  // no child any more for this object
  }
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), held.state(200));
  held.quit();
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), held.state(10000));
}

}  // namespace
