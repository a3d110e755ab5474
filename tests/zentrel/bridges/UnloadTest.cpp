// zentrel.dll loaded, used by the families that hold system objects (a completion list window,
// an open file, a child left running, a changed environment variable, an OLE object) and
// unloaded, 100 times in one process: every time, the unload gives all of it back.
//
// A bare load and unload of the library already keeps a few handles that are not its own to
// give back (Wine's print spooler mutex, opened by comdlg32 at each load, and the thread record
// of the run-time's pthread emulation); the families may add nothing to that.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Child.h"
#include "support/TestPaths.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

struct Held {
  DWORD handles = 0;      // GetProcessHandleCount (0 where the system does not count)
  long kernelHandles = 0; // this process's entries of the system handle table
  int windows = 0;        // windows of this process, child windows included
  DWORD gdi = 0;
  DWORD user = 0;
  int threads = 0;
  int children = 0;
  std::string environment;
};

// The system's handle table, as NtQuerySystemInformation(SystemHandleInformation) gives it.
struct HandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ULONG access;
};

long kernelHandleCount() {
  using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status < 0) return -1;
    break;
  }
  const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
  const DWORD self = GetCurrentProcessId();
  long mine = 0;
  for (ULONG i = 0; i < count; ++i) mine += entries[i].ownerPid == self;
  return mine;
}

BOOL CALLBACK countChild(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

BOOL CALLBACK countTop(HWND hwnd, LPARAM count) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  ++*reinterpret_cast<int*>(count);
  EnumChildWindows(hwnd, countChild, count);
  return TRUE;
}

std::string environmentBlock() {
  std::string out;
  char* block = GetEnvironmentStringsA();
  if (!block) return out;
  for (const char* p = block; *p; p += std::strlen(p) + 1) {
    out.append(p);
    out.push_back('\n');
  }
  FreeEnvironmentStringsA(block);
  return out;
}

Held held() {
  Held h;
  GetProcessHandleCount(GetCurrentProcess(), &h.handles);
  h.kernelHandles = kernelHandleCount();
  EnumWindows(countTop, reinterpret_cast<LPARAM>(&h.windows));
  h.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  h.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  const DWORD self = GetCurrentProcessId();
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD | TH32CS_SNAPPROCESS, 0);
  if (snap != INVALID_HANDLE_VALUE) {
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t)) h.threads += t.th32OwnerProcessID == self;
    PROCESSENTRY32 p{};
    p.dwSize = sizeof p;
    for (BOOL ok = Process32First(snap, &p); ok; ok = Process32Next(snap, &p)) h.children += p.th32ParentProcessID == self;
    CloseHandle(snap);
  }
  h.environment = environmentBlock();
  return h;
}

std::string describe(const Held& h) {
  char text[200];
  std::snprintf(text, sizeof text, "handles %lu (table %ld), windows %d, GDI %lu, USER %lu, threads %d, children %d",
                static_cast<unsigned long>(h.handles), h.kernelHandles, h.windows, static_cast<unsigned long>(h.gdi),
                static_cast<unsigned long>(h.user), h.threads, h.children);
  return text;
}

// What one round does with the loaded library.
enum Use : unsigned {
  kListWindow = 1,
  kFile = 2,
  kChild = 4,
  kEnvironment = 8,
  kOleObject = 16,
  kEverything = 31,
};

struct Fixture {
  HWND owner;
  std::string listFile;
  std::string dataFile;
};

// One load, the chosen uses, one unload (which must release what they hold).
void round(const Fixture& f, unsigned uses, int n) {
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
  if (uses & kChild) {
    const std::string hold =
        childCommand("hold orivel-unload-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
    ASSERT_EQ(1, dll.fn<int(const char*, const char*, int, int)>("PROCESS_START")(hold.c_str(), "", 1, 0));
  }
  if (uses & kEnvironment) ASSERT_EQ(1, dll.fn<int(const char*, const char*)>("ENV_SET")("ORIVEL_UNLOAD_CHECK", "changed"));
  if (uses & kOleObject) ASSERT_GT(dll.fn<int(const char*)>("OLE_INITIALIZE")("Scripting.Dictionary"), 0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  dll.unload();
}

}  // namespace

class Unload : public testing::TestWithParam<std::pair<const char*, unsigned>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fixture_ = {nullptr, dir_->write("list.txt", "\\section\r\n\\subsection\r\n"), dir_->write("data.txt", "line\r\n")};
    fixture_.owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    first_ = held();
    // What the system sets up once for good (COM, the spooler, the loader's caches) comes
    // with the first round; then the handles a bare load and unload keeps.
    round(fixture_, kEverything, -1);
    const Held start = held();
    for (int n = 0; n < kBareRounds; ++n) round(fixture_, 0, n);
    bareGrowth_ = held().kernelHandles - start.kernelHandles;
    std::printf("a bare load and unload keeps %ld handles in %d rounds\n", bareGrowth_, kBareRounds);
  }
  static void TearDownTestSuite() {
    DestroyWindow(fixture_.owner);
    const Held last = held();
    std::printf("before the first load: %s\nafter all rounds:      %s\n", describe(first_).c_str(),
                describe(last).c_str());
    delete dir_;
  }

  static constexpr int kBareRounds = 20;
  static TempDir* dir_;
  static Fixture fixture_;
  static Held first_;
  static long bareGrowth_;
};

TempDir* Unload::dir_ = nullptr;
Fixture Unload::fixture_;
Held Unload::first_;
long Unload::bareGrowth_ = 0;

// Rounds of one use alone show which family holds on to something; all of them together, 100
// times, is what an editor session does.
TEST_P(Unload, RoundsLeaveNothingBehind) {
  ASSERT_NE(nullptr, fixture_.owner);
  const unsigned uses = GetParam().second;
  const int rounds = uses == kEverything ? 100 : kBareRounds;
  const Held before = held();
  for (int n = 0; n < rounds; ++n) {
    round(fixture_, uses, n);
    if (HasFatalFailure()) return;
  }
  const Held after = held();

  std::printf("%s, %d rounds\n  before: %s\n  after:  %s\n", GetParam().first, rounds, describe(before).c_str(),
              describe(after).c_str());
  ASSERT_GE(before.kernelHandles, 0) << "the system handle table cannot be read";
  EXPECT_LE(after.kernelHandles - before.kernelHandles, bareGrowth_ * rounds / kBareRounds);
  EXPECT_LE(after.handles, before.handles);
  EXPECT_LE(after.windows, before.windows);
  EXPECT_LE(after.gdi, before.gdi);
  EXPECT_LE(after.user, before.user);
  EXPECT_LE(after.threads, before.threads);
  EXPECT_EQ(before.children, after.children);
  EXPECT_EQ(before.environment, after.environment);
}

INSTANTIATE_TEST_SUITE_P(Families, Unload,
                         testing::Values(std::make_pair("list window", unsigned{kListWindow}),
                                         std::make_pair("open file", unsigned{kFile}),
                                         std::make_pair("child left running", unsigned{kChild}),
                                         std::make_pair("changed environment", unsigned{kEnvironment}),
                                         std::make_pair("OLE object", unsigned{kOleObject}),
                                         std::make_pair("everything", unsigned{kEverything})));
