// INPUT_CREATE.
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/Input.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

ZENTREL_EXPORT const char* INPUT_CREATE(int hwnd, const char* title, const char* msg, const char* def) {
  trace("zentrel.dll:INPUT_CREATE: hwnd = %d, title = `%s', msg = `%s', def = `%s'", hwnd, title, msg, def ? def : "");
  // The three texts go to the frame with the empty text as fallback; def may be null, as the trace
  // above allows for.
  return runExport<Input>(
      kEmptyText, {title, msg, def},
      [&](Input& input) {
        // The pointer is the dialog's own result string, valid until its next run.
        return input.run(windowOf(hwnd), title, msg, def);
      },
      FrameRules{FrameRules::Clear::BeforeCheck, FrameRules::Create::AfterCheck});
}
