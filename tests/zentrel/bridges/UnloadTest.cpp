// zentrel.dll loaded, used by the families that hold system objects (a completion list window,
// an open file, a child left running, a changed environment variable, an OLE object, an
// exception thrown and caught inside the library) and unloaded, 100 times in one process: every
// time, the unload gives all of it back. A bare load and unload keeps nothing, not even the
// C++ run-time's thread records or TLS slots, so an editor can load and free the library for
// every macro run without end.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Child.h"
#include "support/ProcessResources.h"
#include "support/TestPaths.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

// What one round does with the loaded library.
enum Use : unsigned {
  kListWindow = 1,
  kFile = 2,
  kChild = 4,
  kEnvironment = 8,
  kOleObject = 16,
  kException = 32,
  kEverything = 63,
};

struct Fixture {
  HWND owner;
  std::string listFile;
  std::string dataFile;
};

// One load, the chosen uses, one unload (which must release what they hold).
void round(const Fixture& f, unsigned uses) {
  Dll dll(zentrelPath());
  if (uses & kListWindow) {
    using CreateFn = int(int, int, int, const char*, const char*);
    ASSERT_NE(0, dll.fn<CreateFn>("LISTBOX_CREATE")(static_cast<int>(reinterpret_cast<INT_PTR>(f.owner)), 10, 10,
                                                    f.listFile.c_str(), f.listFile.c_str()));
  }
  if (uses & kFile) {
    const int fp = dll.fn<int(const char*, const char*)>("FILE_OPENFILE")(f.dataFile.c_str(), "r");
    ASSERT_GT(fp, 0);
    ASSERT_STRNE("", dll.fn<const char*(int)>("FILE_READFILELINE")(fp));
  }
  HeldMutex child;
  if (uses & kChild) {
    ASSERT_EQ(1, dll.fn<int(const char*, const char*, int, int)>("PROCESS_START")(child.command().c_str(), "", 1, 0));
    // Running for real before the unload ends it (a child killed while it starts can leave
    // Wine's console host behind, holding the test's output pipe).
    ASSERT_TRUE(child.waitHeld());
  }
  if (uses & kEnvironment) {
    ASSERT_EQ(1, dll.fn<int(const char*, const char*)>("ENV_SET")("ORIVEL_UNLOAD_CHECK", "changed"));
  }
  if (uses & kOleObject) {
    ASSERT_GT(dll.fn<int(const char*)>("OLE_INITIALIZE")("Scripting.Dictionary"), 0);
  }
  if (uses & kException) {
    // A nesting too deep for the parser's stack is refused by an exception inside the library.
    using W = const wchar_t*;
    ASSERT_EQ(1, dll.fn<int(W, W)>("PEG_NEWSYNTAX")(L"s", L"top"));
    ASSERT_EQ(1, dll.fn<int(W, W, W)>("PEG_SETRULE")(L"s", L"top", L"'(' top ')' | 'x'"));
    const std::wstring deep = std::wstring(100000, L'(') + L"x" + std::wstring(100000, L')');
    ASSERT_EQ(0, dll.fn<int(W, W)>("PEG_PARSE")(L"s", deep.c_str()));
  }
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  dll.unload();
  // The unload ended the child it was still running.
  if (uses & kChild) {
    EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED), child.state(5000));
  }
}

}  // namespace

class Unload : public testing::TestWithParam<std::pair<const char*, unsigned>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fixture_ = {nullptr, dir_->write("list.txt", "\\section\r\n\\subsection\r\n"), dir_->write("data.txt", "line\r\n")};
    fixture_.owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    first_ = processResources();
    // What the system sets up once for good (COM, the loader's caches) comes with the first round.
    round(fixture_, kEverything);
  }
  static void TearDownTestSuite() {
    DestroyWindow(fixture_.owner);
    const ProcessResources last = processResources();
    std::printf("before the first load: %s\nafter all rounds:      %s\n", describe(first_).c_str(),
                describe(last).c_str());
    delete dir_;
  }

  static constexpr int kRounds = 20;
  static TempDir* dir_;
  static Fixture fixture_;
  static ProcessResources first_;
};

TempDir* Unload::dir_ = nullptr;
Fixture Unload::fixture_;
ProcessResources Unload::first_;

// Rounds of one use alone show which family holds on to something; all of them together, 100
// times, is what an editor session does.
TEST_P(Unload, RoundsLeaveNothingBehind) {
  ASSERT_NE(nullptr, fixture_.owner);
  const unsigned uses = GetParam().second;
  const int rounds = uses == kEverything ? 100 : kRounds;
  const ProcessResources before = processResources();
  for (int n = 0; n < rounds; ++n) {
    round(fixture_, uses);
    if (HasFatalFailure()) return;
  }
  const ProcessResources after = processResources();

  std::printf("%s, %d rounds\n  before: %s\n  after:  %s\n", GetParam().first, rounds, describe(before).c_str(),
              describe(after).c_str());
  ASSERT_GE(before.kernelHandles, 0) << "the system handle table cannot be read";
  EXPECT_EQ("", grown(before, after));
}

INSTANTIATE_TEST_SUITE_P(Families, Unload,
                         testing::Values(std::make_pair("bare load", 0u),
                                         std::make_pair("list window", unsigned{kListWindow}),
                                         std::make_pair("open file", unsigned{kFile}),
                                         std::make_pair("child left running", unsigned{kChild}),
                                         std::make_pair("changed environment", unsigned{kEnvironment}),
                                         std::make_pair("OLE object", unsigned{kOleObject}),
                                         std::make_pair("exception", unsigned{kException}),
                                         std::make_pair("everything", unsigned{kEverything})));
