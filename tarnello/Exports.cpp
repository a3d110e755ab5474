// The exported functions (cdecl, undecorated). Those in rundll32 form take rundll32's four
// arguments and use only the text.
#include <windows.h>

#include <cstring>
#include <string>

#include "rulib/text/CommandLine.h"
#include "tarnello/Listener.h"
#include "tarnello/LogReport.h"
#include "tarnello/Shared.h"
#include "tarnello/Writer.h"

using namespace tarnello;

namespace {
constexpr WPARAM kCommandClose = 1001;
constexpr WPARAM kCommandClear = 1009;

int sendCommand(WPARAM command) noexcept {
  HWND pane = findPaneWindow();
  if (!pane) return 0;
  SendMessageA(pane, WM_COMMAND, command, 0);
  return 1;
}

// The source and target names of LatexmkSuccess: the source ends at the first space outside
// double quotes, the target is the rest; double quotes belong to neither.
void splitNames(const char* text, std::string& source, std::string& target) {
  const char* const end = rulib::cmdline::firstWordEnd(text);
  for (const char* p = text; p != end; ++p) {
    if (*p != '"') source += *p;
  }
  for (const char* p = *end ? end + 1 : end; *p; ++p) {
    if (*p != '"') target += *p;
  }
}
}  // namespace

extern "C" {

int __cdecl LoadDLL(const char* panePath, INT_PTR editorWindow) {
  try {
    return startListening(panePath, reinterpret_cast<HWND>(editorWindow)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int __cdecl SetHidemaru(INT_PTR editorWindow) {
  SharedLock lock;
  if (lock.held()) shared().editorWindow = windowBits(reinterpret_cast<HWND>(editorWindow));
  return 1;
}

int __cdecl FreeDLL() {
  stopListening(false);
  return 1;
}

int __cdecl Output(HWND, HINSTANCE, const char* text, int) {
  sendText(text);
  return 0;
}

int __cdecl OutputIfPanelExists(HWND, HINSTANCE, const char* text, int) {
  if (findPaneWindow()) sendText(text);
  return 0;
}

int __cdecl Clear(HWND, HINSTANCE, const char*, int) { return sendCommand(kCommandClear); }

int __cdecl Close(HWND, HINSTANCE, const char*, int) { return sendCommand(kCommandClose); }

int __cdecl LatexmkFailure(HWND, HINSTANCE, const char* documentPath, int) {
  try {
    sendText("");
    sendCommand(kCommandClear);
    const std::string report = reportFromLogFile(logPathFor(documentPath));
    sendText(report.empty() ? kNoMessageFound : report.c_str());
  } catch (...) {
    // Out of memory for a huge report: the fixed message still tells the user to look.
    sendText(kNoMessageFound);
  }
  return 1;
}

int __cdecl LatexmkSuccess(HWND, HINSTANCE, const char* text, int) {
  sendCommand(kCommandClose);
  if (!text) return 1;
  while (*text == ' ' || *text == '\t') ++text;
  if (!*text) return 1;
  try {
    std::string source, target;
    splitNames(text, source, target);
    CopyFileA(source.c_str(), target.c_str(), FALSE);
  } catch (...) {
  }
  return 1;
}

}  // extern "C"
