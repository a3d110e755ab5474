/*
 * Takes a snapshot of what the calling process holds of the system and compares two snapshots.
 * processResources fills each field of ProcessResources from its own Win32, toolhelp or ntdll
 * query, describe prints one snapshot as a line, and grown lists the counters that rose between
 * two snapshots plus whether the environment text differs. Snapshots share no state, so each call
 * queries the system afresh.
 */
#include "support/ProcessResources.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orivel::test {

namespace {

// The system's handle table, as NtQuerySystemInformation(SystemHandleInformation) gives it.
struct HandleEntry {
  // Field order and sizes must match the system's per-entry layout, because kernelHandleCount
  // steps through the returned buffer by sizeof(HandleEntry); only ownerPid is read.
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ULONG access;
};

// Counts the entries of the system-wide handle table that belong to this process, or returns -1
// when the query cannot be found or fails.
long kernelHandleCount() {
  using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  // The query is first tried with a 64 KiB buffer.
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      // The buffer grows to the larger of double its size and the reported need plus slack: from
      // 65536 with needed 200000 it becomes 204096; if needed stays 0, doubling still makes
      // progress.
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    // A negative status other than the length mismatch is a failure, so the count is unknown.
    if (status < 0) return -1;
    break;
  }
  // The buffer starts with the entry count, and the entries begin after a pointer-sized header
  // rather than right after the ULONG.
  const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
  const DWORD self = GetCurrentProcessId();
  long mine = 0;
  for (ULONG i = 0; i < count; ++i) mine += entries[i].ownerPid == self;
  return mine;
}

// EnumChildWindows visits every descendant, not only direct children, so nested windows are each
// counted once here.
BOOL CALLBACK countChild(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Returning TRUE for foreign windows keeps the enumeration going instead of stopping at the first
// one.
BOOL CALLBACK countTop(HWND hwnd, LPARAM count) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  ++*reinterpret_cast<int*>(count);
  EnumChildWindows(hwnd, countChild, count);
  return TRUE;
}

// The block is a run of NUL-terminated strings ended by an empty one; each variable becomes one
// line, and a null block gives "".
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

// The lowest free TLS slot: it climbs when each load takes a slot and never gives it back.
DWORD freeTlsSlot() {
  // The slot is freed at once, so probing takes nothing; TLS_OUT_OF_INDEXES comes back when no
  // slot is free.
  const DWORD slot = TlsAlloc();
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  return slot;
}

}  // namespace

ProcessResources processResources() {
  ProcessResources h;
  h.tlsSlot = freeTlsSlot();
  // The result is not checked, so handles stays 0 if the call fails.
  GetProcessHandleCount(GetCurrentProcess(), &h.handles);
  h.kernelHandles = kernelHandleCount();
  EnumWindows(countTop, reinterpret_cast<LPARAM>(&h.windows));
  h.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  h.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  const DWORD self = GetCurrentProcessId();
  // A single snapshot serves both the thread and the process walk, so both counts come from the
  // same moment.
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

std::string describe(const ProcessResources& h) {
  char text[240];
  std::snprintf(text, sizeof text,
                "handles %lu (table %ld), windows %d, GDI %lu, USER %lu, threads %d, children %d, free TLS slot %lu",
                static_cast<unsigned long>(h.handles), h.kernelHandles, h.windows, static_cast<unsigned long>(h.gdi),
                static_cast<unsigned long>(h.user), h.threads, h.children, static_cast<unsigned long>(h.tlsSlot));
  return text;
}


// Only rises are reported; a drop is ignored. Widening to long long lets DWORD, long and int
// fields share one check, e.g. handles 120 then 124 gives "handles: 120 -> 124".
std::string grown(const ProcessResources& before, const ProcessResources& after) {
  std::string out;
  auto check = [&](const char* name, long long was, long long now) {
    if (now > was) out += std::string(name) + ": " + std::to_string(was) + " -> " + std::to_string(now) + "\n";
  };
  check("handles", before.handles, after.handles);
  check("handle table entries", before.kernelHandles, after.kernelHandles);
  check("windows", before.windows, after.windows);
  check("GDI objects", before.gdi, after.gdi);
  check("USER objects", before.user, after.user);
  check("threads", before.threads, after.threads);
  check("child processes", before.children, after.children);
  // The system has about a thousand TLS slots: one kept per round would end the process.
  check("lowest free TLS slot", before.tlsSlot, after.tlsSlot);
  // The environment text has to match byte for byte, because an added, removed or reordered
  // variable changes the joined text.
  if (before.environment != after.environment) out += "environment changed\n";
  return out;
}

}  // namespace orivel::test
