// The editor macro's side of pelbrin_p.exe: starts it on a settings file, talks to it as the DDE
// client and works its windows from outside, as a user would. Used by the tests and the demo.
#pragma once

#include <windows.h>
#include <ddeml.h>

#include <functional>
#include <string>
#include <vector>

namespace orivel::macro {

// Runs the message loop of this thread until done() holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 15000);
void pumpFor(DWORD ms);

// pelbrin_p.exe started with `commandLine` as everything after its name.
class Pelbrin {
 public:
  Pelbrin(const std::string& exe, const std::string& commandLine);
  ~Pelbrin();
  Pelbrin(const Pelbrin&) = delete;
  Pelbrin& operator=(const Pelbrin&) = delete;
  bool started() const { return process_ != nullptr; }
  DWORD processId() const { return processId_; }
  // Waits (pumping) for the exit; STILL_ACTIVE when it does not end in time.
  DWORD exitCode(DWORD timeoutMs = 20000);

  // A visible or hidden top-level window of the program with this caption (null when none).
  HWND window(const char* caption) const;
  HWND waitWindow(const char* caption, DWORD timeoutMs = 15000) const;
  bool waitGone(const char* caption, DWORD timeoutMs = 15000) const;

 private:
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
};

// The DDE client of the macro: one conversation with "pelbrin_ps", the advise loop, executes
// and pokes; the announced texts are collected in order.
class MacroClient {
 public:
  MacroClient();
  ~MacroClient();
  MacroClient(const MacroClient&) = delete;
  MacroClient& operator=(const MacroClient&) = delete;

  // A conversation with service "pelbrin_ps" on the topic (by default the same name).
  bool connect(DWORD timeoutMs = 15000, const char* topic = "pelbrin_ps");
  bool startAdvise();
  // True when the server acknowledged.
  bool execute(const std::string& command);
  bool poke(const std::string& item, const std::string& text);
  void disconnect();
  // Waits until `count` texts were announced.
  bool waitAnnounced(std::size_t count, DWORD timeoutMs = 10000);
  const std::vector<std::string>& announced() const { return announced_; }
  UINT lastError() const { return DdeGetLastError(instance_); }

 private:
  static HDDEDATA CALLBACK callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
  DWORD instance_ = 0;
  HCONV conversation_ = nullptr;
  HSZ name_ = nullptr;
  std::vector<std::string> announced_;
};

// Window text through WM_GETTEXT (works across processes).
std::string textOf(HWND window);
// Sets a window's text through WM_SETTEXT (SetWindowTextA leaves other processes' controls alone).
void setText(HWND window, const std::string& text);
// The texts of a list box's entries.
std::vector<std::string> listItems(HWND list);
// Clicks a dialog button by posting its WM_COMMAND.
void click(HWND dialog, int id);
// Posts a left click (double = a second press as double-click) on entry `index` of a list box,
// or below its last entry for index -1.
void clickItem(HWND list, int index, bool twice = false);
// Presses the right button over entry `index` (-1: below the entries), then chooses entry
// `choice` (1-based, by arrow keys) of the popup menu that opens.
bool chooseFromPopup(HWND list, int index, int choice);

// A message box of the program: its caption and text, answered with the given button.
struct MessageBoxSeen {
  bool found = false;
  std::string text;
};
MessageBoxSeen answerMessageBox(const Pelbrin& program, const char* caption, int button, DWORD timeoutMs = 15000);

}  // namespace orivel::macro
