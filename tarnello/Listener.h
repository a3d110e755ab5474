// The editor's side: the output-pane library and the thread that prints what writers send.
#pragma once

#include <windows.h>

namespace tarnello {

// Loads the pane library, checks its four functions and starts the listening thread; a
// listener started before is stopped first. false when any step fails (nothing stays loaded).
bool startListening(const char* panePath, HWND editorWindow) noexcept;

// Stops the listening thread (at most 2000 ms, then it is terminated) and unloads the pane
// library. At process exit (`processExit`) the thread is already gone and nothing is unloaded.
void stopListening(bool processExit) noexcept;

// The pane's window for the shared editor window, looked up through the pane library in this
// process; null when the library or the window cannot be found.
HWND findPaneWindow() noexcept;

}  // namespace tarnello
