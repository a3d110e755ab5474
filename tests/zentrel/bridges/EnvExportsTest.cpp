// ENV_SET and ENV_RESTORE of zentrel.dll: the variables of this process, as the DLL shares it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Child.h"
#include "support/SystemMessage.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

// The variable's value, or "<unset>".
std::string env(const char* name) {
  // The buffer holds the longest value the system allows, 32767 characters, plus its terminator.
  std::vector<char> buffer(32768);
  // An empty value also returns 0, so only the error code tells an unset variable from an empty
  // one. Clearing it first keeps a stale code from an earlier call from being read as "not found".
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return "<unset>";
  return std::string(buffer.data(), n);
}

// Each test loads zentrel.dll afresh. TearDown unloads it before clearing the test's variables, so
// the DLL's own restore runs first and the clearing removes whatever remains.
class EnvExports : public testing::Test {
 protected:
  void TearDown() override {
    dll.unload();  // restores what the test changed; then the test's own variables go
    for (const char* name : {"ORIVEL_ENV_A", "ORIVEL_ENV_B", "ORIVEL_ENV_NEW", "ORIVEL_ENV_EMPTY"})
      SetEnvironmentVariableA(name, nullptr);
  }
  // Members start in the order they are declared, so the library is loaded before the export
  // pointers below are looked up in it.
  Dll dll{zentrelPath()};
  int (*set)(const char*, const char*) = dll.fn<int(const char*, const char*)>("ENV_SET");
  int (*restore)() = dll.fn<int()>("ENV_RESTORE");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");
};

TEST_F(EnvExports, PathExtendedThroughItselfAndRestored) {
  const std::string original = env("PATH");
  ASSERT_NE("<unset>", original);
  // %PATH% expands against the current value, so the new text goes in front of the original.
  EXPECT_EQ(1, set("PATH", "C:\\orivel-one;%PATH%"));
  EXPECT_EQ("C:\\orivel-one;" + original, env("PATH"));
  EXPECT_EQ(1, set("Path", "C:\\orivel-two;%PATH%"));  // the same variable, written otherwise
  // The second expansion reads the already changed value, so the two prefixes stack. The restore
  // below still returns the value from before the first set.
  EXPECT_EQ("C:\\orivel-two;C:\\orivel-one;" + original, env("PATH"));
  EXPECT_EQ(1, restore());
  EXPECT_EQ(original, env("PATH"));
  // The remembered value stays: a later change and restore come back to the same state.
  EXPECT_EQ(1, set("PATH", "C:\\orivel-three;%PATH%"));
  EXPECT_EQ("C:\\orivel-three;" + original, env("PATH"));
  EXPECT_EQ(1, restore());
  EXPECT_EQ(original, env("PATH"));
}

TEST_F(EnvExports, JapaneseValuesComeBackWhole) {
  // Compared as UTF-16: the ANSI call of Wine cuts values with double-byte characters short.
  const wchar_t* const japanese = L"C:\\表示\\ソース;C:\\文書";
  ASSERT_TRUE(SetEnvironmentVariableW(L"ORIVEL_ENV_A", japanese));
  // %ORIVEL_ENV_A% expands to the Japanese value, so both the change and the restore carry
  // double-byte text through the ANSI exports.
  EXPECT_EQ(1, set("ORIVEL_ENV_A", "%ORIVEL_ENV_A%;C:\\x"));
  EXPECT_EQ(1, restore());
  wchar_t buffer[256] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"ORIVEL_ENV_A", buffer, 256), 0u);
  EXPECT_EQ(std::wstring(japanese), std::wstring(buffer));
}

TEST_F(EnvExports, RestoreGivesBackWhatWasThere) {
  ASSERT_TRUE(SetEnvironmentVariableA("ORIVEL_ENV_A", "before"));
  ASSERT_TRUE(SetEnvironmentVariableA("ORIVEL_ENV_EMPTY", ""));
  const std::string empty = env("ORIVEL_ENV_EMPTY");  // Wine and Windows differ on empty values
  struct Case {
    const char* name;
    const char* value;
    const char* expanded;
    std::string before;
  };
  const Case cases[] = {
      {"ORIVEL_ENV_A", "a %ORIVEL_ENV_A% b", "a before b", "before"},
      {"ORIVEL_ENV_NEW", "new", "new", "<unset>"},
      {"ORIVEL_ENV_EMPTY", "filled", "filled", empty},
      {"ORIVEL_ENV_B", "%ORIVEL_NO_SUCH_VARIABLE%", "%ORIVEL_NO_SUCH_VARIABLE%", "<unset>"},
      {"ORIVEL_ENV_A", "second", "second", "before"},  // keeps the first remembered value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(1, set(c.name, c.value)) << c.name;
    EXPECT_EQ(c.expanded, env(c.name)) << c.name;
  }
  EXPECT_EQ(1, restore());
  // All five entries are checked after one restore. The repeated name must come back to "before",
  // and ORIVEL_ENV_NEW and ORIVEL_ENV_B, unset at first, must be unset again.
  for (const Case& c : cases) EXPECT_EQ(c.before, env(c.name)) << c.name;
}

TEST_F(EnvExports, ChildProcessesInheritTheChange) {
  ASSERT_EQ(1, set("ORIVEL_ENV_A", "for the child"));
  auto start = dll.fn<int(const char*, const char*, int, int)>("PROCESS_START");
  auto wait = dll.fn<int(int)>("PROCESS_WAITFOREXIT");
  auto output = dll.fn<const char*(int)>("PROCESS_GETOUTPUT");
  ASSERT_EQ(1, start(childCommand("env ORIVEL_ENV_A").c_str(), "", 1, 0));
  ASSERT_EQ(1, wait(1));
  // The child's env mode prints the value with no line end, so the output equals the set text
  // exactly.
  EXPECT_STREQ("for the child", output(1));
}

TEST_F(EnvExports, FailuresAndNullTexts) {
  // A name the system refuses: the message of the system's own error code.
  SetLastError(ERROR_SUCCESS);
  ASSERT_FALSE(SetEnvironmentVariableA("ORIVEL=BAD", "x"));
  // The expected message comes from the system's refusal of the same name, so the check does not
  // depend on the system's language.
  const std::string refused = systemMessage(GetLastError());
  EXPECT_EQ(0, set("ORIVEL=BAD", "x"));
  EXPECT_EQ(refused, lastError());

  EXPECT_EQ(0, set(nullptr, "x"));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());
  EXPECT_EQ(0, set("ORIVEL_ENV_A", nullptr));
  EXPECT_STREQ("文字列ポインタが妥当ではありません．", lastError());
  // The failed calls changed nothing: the variable stays unset.
  EXPECT_EQ("<unset>", env("ORIVEL_ENV_A"));
  EXPECT_EQ(1, set("ORIVEL_ENV_A", "ok"));
  // A success leaves an empty error text.
  EXPECT_STREQ("", lastError());
}

TEST_F(EnvExports, TraceLines) {
  TraceCapture capture;
  set("ORIVEL_ENV_A", "%PATH%;x");
  restore();
  const std::vector<std::string> expected = {"zentrel.dll:ENV_SET: name = ORIVEL_ENV_A, val = %PATH%;x",
                                             "zentrel.dll:ENV_RESTORE"};
  EXPECT_EQ(expected, capture.lines());
}

TEST_F(EnvExports, UnloadRestores) {
  ASSERT_TRUE(SetEnvironmentVariableA("ORIVEL_ENV_A", "kept"));
  ASSERT_EQ(1, set("ORIVEL_ENV_A", "changed"));
  ASSERT_EQ(1, set("ORIVEL_ENV_NEW", "added"));
  // Unloading without calling ENV_RESTORE still restores: the changed variable gets its old value
  // back and the added one is removed.
  dll.unload();
  EXPECT_EQ("kept", env("ORIVEL_ENV_A"));
  EXPECT_EQ("<unset>", env("ORIVEL_ENV_NEW"));
}

}  // namespace
