// COMPILE_SET, COMPILE_SETENV, COMPILE_CLEARENV, COMPILE_SETFONT, COMPILE_SETSIZE,
// COMPILE_SETPOS, COMPILE_ADDHILIGHT, COMPILE_CLEARHILIGHT, COMPILE_SETCOLOR, COMPILE_SETCODE,
// COMPILE_START, COMPILE_GETEXITCODE.
#include <cstdint>

#include "zentrel/frame/Frame.h"
#include "zentrel/windows/Compile.h"

using namespace zentrel;

namespace {

// The int is first widened to std::intptr_t, so it reaches pointer size before the
// reinterpret_cast; a negative value keeps its sign in the wider integer.
HWND windowOf(int handle) noexcept { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }

}  // namespace

ZENTREL_EXPORT int COMPILE_SET(const char* set, const char* val) {
  trace("zentrel.dll:COMPILE_SET: set = `%s', val = `%s'", set, val);
  // The lambda turns the bool from Compile::set into 1 on success and 0 on failure, the integer
  // this export gives back through runExport.
  return runExport<Compile>(0, {set, val}, [&](Compile& c) { return c.set(set, val) ? 1 : 0; });
}

ZENTREL_EXPORT int COMPILE_SETENV(const char* name, const char* val) {
  trace("zentrel.dll:COMPILE_SETENV: name = `%s', val = `%s'", name, val);
  // As in COMPILE_SET, addEnv's success or failure is reported as 1 or 0.
  return runExport<Compile>(0, {name, val}, [&](Compile& c) { return c.addEnv(name, val) ? 1 : 0; });
}

ZENTREL_EXPORT int COMPILE_CLEARENV() {
  trace("zentrel.dll:COMPILE_CLEARENV:");
  // clearEnv gives no result, so the lambda reports 1 every time it runs.
  return runExport<Compile>(0, {}, [](Compile& c) {
    c.clearEnv();
    return 1;
  });
}

ZENTREL_EXPORT int COMPILE_SETFONT(const char* name, int size) {
  trace("zentrel.dll:COMPILE_SETFONT: name = `%s', size = %d", name, size);
  // Only the font name is listed in the braces passed to runExport; the size is an int and goes
  // straight to setFont.
  return runExport<Compile>(0, {name}, [&](Compile& c) {
    c.setFont(name, size);
    return 1;
  });
}

ZENTREL_EXPORT int COMPILE_SETSIZE(int width, int height) {
  trace("zentrel.dll:COMPILE_SETSIZE: width = %d, height = %d", width, height);
  return runExport<Compile>(0, {}, [&](Compile& c) {
    c.setSize(width, height);
    return 1;
  });
}

ZENTREL_EXPORT int COMPILE_SETPOS(int x, int y) {
  trace("zentrel.dll:COMPILE_SETPOS: x = %d, y = %d", x, y);
  return runExport<Compile>(0, {}, [&](Compile& c) {
    c.setPos(x, y);
    return 1;
  });
}

ZENTREL_EXPORT int COMPILE_ADDHILIGHT(const char* keyword, int opt, int pos, int color, int back, int style) {
  trace("zentrel.dll:COMPILE_ADDHILIGHT: keyword = `%s', opt = %d, pos = %d, color = %d, back = %d, style = %d",
        keyword, opt, pos, color, back, style);
  return runExport<Compile>(0, {keyword}, [&](Compile& c) {
    // A keyword that addHighlight rejects yields 0 and a rule that is accepted yields 1.
    return c.addHighlight(keyword, opt, pos, color, back, style) ? 1 : 0;
  });
}

ZENTREL_EXPORT int COMPILE_CLEARHILIGHT() {
  trace("zentrel.dll:COMPILE_CLEARHILIGHT:");
  return runExport<Compile>(0, {}, [](Compile& c) {
    c.clearHighlight();
    return 1;
  });
}

ZENTREL_EXPORT int COMPILE_SETCOLOR(int color, int back) {
  trace("zentrel.dll:COMPILE_SETCOLOR: color = %d, back = %d", color, back);
  return runExport<Compile>(0, {}, [&](Compile& c) {
    c.setColor(color, back);
    return 1;
  });
}

ZENTREL_EXPORT int COMPILE_SETCODE(int code) {
  trace("zentrel.dll:COMPILE_SETCODE: code = %d", code);
  return runExport<Compile>(0, {}, [&](Compile& c) {
    c.setCode(code);
    return 1;
  });
}

ZENTREL_EXPORT int COMPILE_START(int hwnd, const char* command, const char* currentdir) {
  trace("zentrel.dll:COMPILE_START: hwnd = %d, command = `%s', currentdir = `%s'", hwnd, command, currentdir);
  // The window handle arrives as an int and is turned back into an HWND by windowOf; the int from
  // start is handed on unchanged, not mapped to 1 or 0.
  return runExport<Compile>(0, {command, currentdir},
                            [&](Compile& c) { return c.start(windowOf(hwnd), command, currentdir); });
}

ZENTREL_EXPORT int COMPILE_GETEXITCODE() {
  trace("zentrel.dll:COMPILE_GETEXITCODE:");
  // exitCode's value is returned as is, with no mapping to success or failure.
  return runExport<Compile>(0, {}, [](Compile& c) { return c.exitCode(); });
}
