// FILEOPEN_CREATE.
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/FileOpen.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

// The owner arrives as an int that windowOf turns into a window. The returned text stays valid
// until the next run.
ZENTREL_EXPORT const char* FILEOPEN_CREATE(int hwnd, const char* defname, const char* title, const char* dir) {
  trace("zentrel.dll:FILEOPEN_CREATE: hwnd = %d, defname = `%s', title = `%s', dir = `%s'", hwnd, defname, title, dir);
  return runExport<FileOpen>(kEmptyText, {defname, title, dir}, [&](FileOpen& open) {
    return open.run(windowOf(hwnd), defname, title, dir);
  });
}
