// What a process holds of the system: handles, windows, GDI and USER objects, threads, child
// processes, TLS slots and its environment. Taken before and after loading, using and unloading
// a library, it shows what the library failed to give back.
#pragma once

#include <windows.h>

#include <string>

namespace orivel::test {

struct ProcessResources {
  DWORD handles = 0;      // GetProcessHandleCount (0 where the system does not count)
  long kernelHandles = 0; // this process's entries of the system handle table
  int windows = 0;        // windows of this process, child windows included
  DWORD gdi = 0;
  DWORD user = 0;
  int threads = 0;
  int children = 0;
  DWORD tlsSlot = 0;      // the lowest free TLS slot
  std::string environment;
};

// The resources of the calling process now.
ProcessResources processResources();

// One line for a test's output.
std::string describe(const ProcessResources& r);

// What grew from before to after, one "name: before -> after" per line ("" when nothing grew).
// The environment must come back exactly.
std::string grown(const ProcessResources& before, const ProcessResources& after);

}  // namespace orivel::test
