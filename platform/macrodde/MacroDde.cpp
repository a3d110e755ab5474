/*
 * Drives another program from this thread. Pelbrin starts and owns a process; the helpers pump
 * this thread's messages while polling for that process's windows; MacroClient talks to the
 * program over DDEML as a client-only instance. Every wait goes through pumpUntil, so DDE
 * callbacks and the effects of posted messages are handled while waiting. Advise data arrives in
 * the static callback, which finds its MacroClient in g_clients by conversation handle and appends
 * the text to announced_, where waitAnnounced counts it.
 */
#include "platform/macrodde/MacroDde.h"

#include <algorithm>
#include <cstring>

namespace orivel::macro {

namespace {

// The clients of this process; DDEML's callback tells them apart by conversation.
std::vector<MacroClient*> g_clients;

// State passed through EnumWindows: the process, an optional class and caption to match, and the
// first window that matched.
struct Search {
  DWORD processId;
  const char* caption;
  const char* className;
  HWND found;
};

// Skips windows of other processes, and a null className or caption matches anything. Names are
// read into a 256-byte buffer, so longer ones are cut and then compare unequal. Returning FALSE
// stops the enumeration at the first match.
BOOL CALLBACK findTopLevel(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != s->processId) return TRUE;
  char name[256] = {};
  if (s->className) {
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, s->className) != 0) return TRUE;
  }
  if (s->caption) {
    GetWindowTextA(window, name, sizeof name);
    if (std::strcmp(name, s->caption) != 0) return TRUE;
  }
  s->found = window;
  return FALSE;
}

HWND findWindowOf(DWORD processId, const char* caption, const char* className = nullptr) {
  Search s{processId, caption, className, nullptr};
  EnumWindows(&findTopLevel, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Among child windows whose class is Static (compared without regard to case), keeps the longest
// text. On a tie the first one seen stays.
BOOL CALLBACK longestStatic(HWND window, LPARAM param) {
  char name[32] = {};
  GetClassNameA(window, name, sizeof name);
  if (_stricmp(name, "Static") == 0) {
    const std::string text = textOf(window);
    auto* best = reinterpret_cast<std::string*>(param);
    if (text.size() > best->size()) *best = text;
  }
  return TRUE;
}

}  // namespace

// Drains all queued messages before testing done, so a condition made true by a dispatched message
// is seen in the same round. The tick difference is unsigned, so elapsed time stays right when the
// counter wraps. Between rounds it sleeps up to 20 ms, waking early when input arrives.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done()) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// The condition never holds, so this just pumps messages for ms milliseconds.
void pumpFor(DWORD ms) { pumpUntil([] { return false; }, ms); }

// The executable is quoted as the first token of the command line. CreateProcessA needs a writable
// buffer, so it is given line. On failure process_ is not set, and the other members treat the
// program as absent.
Pelbrin::Pelbrin(const std::string& exe, const std::string& commandLine) {
  std::string line = "\"" + exe + "\"";
  if (!commandLine.empty()) line += " " + commandLine;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    processId_ = pi.dwProcessId;
  }
}

// A process still running when the object is destroyed is terminated with exit code 99.
Pelbrin::~Pelbrin() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
  CloseHandle(process_);
}

// Waits up to timeoutMs while pumping, then reads the exit code. STILL_ACTIVE means the process
// never started or has not finished.
DWORD Pelbrin::exitCode(DWORD timeoutMs) {
  if (!process_) return STILL_ACTIVE;
  pumpUntil([&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, timeoutMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

HWND Pelbrin::window(const char* caption) const { return findWindowOf(processId_, caption); }

HWND Pelbrin::waitWindow(const char* caption, DWORD timeoutMs) const {
  // A dialog shows once its initialisation is over.
  HWND found = nullptr;
  pumpUntil([&] { return (found = window(caption)) != nullptr && IsWindowVisible(found); }, timeoutMs);
  // A window that is found but still hidden when time runs out counts as not found.
  return found && IsWindowVisible(found) ? found : nullptr;
}

bool Pelbrin::waitGone(const char* caption, DWORD timeoutMs) const {
  return pumpUntil([&] { return window(caption) == nullptr; }, timeoutMs);
}

// Joins g_clients before DDE is initialised, so the callback can find it. If DdeInitializeA fails,
// instance_ is set to zero and connect returns false.
MacroClient::MacroClient() {
  g_clients.push_back(this);
  if (DdeInitializeA(&instance_, &MacroClient::callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) instance_ = 0;
  if (instance_) name_ = DdeCreateStringHandleA(instance_, "pelbrin_ps", CP_WINANSI);
}

// Disconnects before freeing the service name handle and uninitialising, then leaves g_clients.
MacroClient::~MacroClient() {
  disconnect();
  if (instance_) {
    if (name_) DdeFreeStringHandle(instance_, name_);
    DdeUninitialize(instance_);
  }
  g_clients.erase(std::remove(g_clients.begin(), g_clients.end(), this), g_clients.end());
}

// Retries DdeConnect while pumping until the server answers or time runs out. The topic handle is
// freed either way.
bool MacroClient::connect(DWORD timeoutMs, const char* topic) {
  if (!instance_) return false;
  HSZ topicName = DdeCreateStringHandleA(instance_, topic, CP_WINANSI);
  const bool ok = pumpUntil(
      [&] { return (conversation_ = DdeConnect(instance_, name_, topicName, nullptr)) != nullptr; }, timeoutMs);
  DdeFreeStringHandle(instance_, topicName);
  return ok;
}

void MacroClient::disconnect() {
  if (conversation_) DdeDisconnect(conversation_);
  conversation_ = nullptr;
}

// Asks for CF_TEXT advise updates on MacroSetting. Later updates arrive through callback and are
// stored in announced_.
bool MacroClient::startAdvise() {
  HSZ item = DdeCreateStringHandleA(instance_, "MacroSetting", CP_WINANSI);
  DWORD result = 0;
  const HDDEDATA ok = DdeClientTransaction(nullptr, 0, conversation_, item, CF_TEXT, XTYP_ADVSTART, 5000, &result);
  DdeFreeStringHandle(instance_, item);
  return ok != nullptr;
}

// Sends the command with its terminating null. True only when the transaction succeeds and the
// server set DDE_FACK in the status.
bool MacroClient::execute(const std::string& command) {
  DWORD result = 0;
  return DdeClientTransaction(reinterpret_cast<BYTE*>(const_cast<char*>(command.c_str())),
                              static_cast<DWORD>(command.size() + 1), conversation_, nullptr, 0, XTYP_EXECUTE, 5000,
                              &result) != nullptr &&
         (result & DDE_FACK);
}

// Pokes the text, null included, into the named item as CF_TEXT. The item handle is freed whether
// or not the transaction succeeds.
bool MacroClient::poke(const std::string& itemName, const std::string& text) {
  HSZ item = DdeCreateStringHandleA(instance_, itemName.c_str(), CP_WINANSI);
  DWORD result = 0;
  const HDDEDATA ok = DdeClientTransaction(reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str())),
                                           static_cast<DWORD>(text.size() + 1), conversation_, item, CF_TEXT,
                                           XTYP_POKE, 5000, &result);
  DdeFreeStringHandle(instance_, item);
  return ok != nullptr && (result & DDE_FACK);
}

// announced_ keeps every announcement received so far, and count is compared against its total
// size.
bool MacroClient::waitAnnounced(std::size_t count, DWORD timeoutMs) {
  return pumpUntil([&] { return announced_.size() >= count; }, timeoutMs);
}

// Only advise data is handled. The text is cut at the first null within size, because the data
// block can be longer than the string. A known conversation gets DDE_FACK; any other gets nullptr.
HDDEDATA CALLBACK MacroClient::callback(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA data, ULONG_PTR,
                                        ULONG_PTR) {
  if (type != XTYP_ADVDATA) return nullptr;
  for (MacroClient* client : g_clients) {
    if (client->conversation_ != conversation) continue;
    DWORD size = 0;
    const BYTE* bytes = DdeAccessData(data, &size);
    if (bytes) {
      const char* text = reinterpret_cast<const char*>(bytes);
      client->announced_.emplace_back(text, strnlen(text, size));
      DdeUnaccessData(data);
    }
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
  }
  return nullptr;
}

// Asks for the length first, reads into a buffer with room for the terminator, then trims to the
// count actually returned.
std::string textOf(HWND window) {
  const LRESULT n = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  const LRESULT got = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::vector<std::string> listItems(HWND list) {
  // The wide messages: across processes the ANSI LB_GETTEXT is not converted everywhere.
  std::vector<std::string> items;
  const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const LRESULT len = SendMessageW(list, LB_GETTEXTLEN, i, 0);
    std::wstring text(static_cast<std::size_t>(len < 0 ? 0 : len) + 1, L'\0');
    const LRESULT got = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    // Queries the size needed in the ANSI code page before converting. A failed conversion leaves
    // an empty item.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(bytes), '\0');
    if (bytes) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &ansi[0], bytes, nullptr, nullptr);
    items.push_back(ansi);
  }
  return items;
}

void setText(HWND window, const std::string& text) {
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posts the BN_CLICKED notification a button would send and returns without waiting for it to be
// handled.
void click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

namespace {
// Gives a client point 10 pixels in from the left, at the middle of the item's row counted from
// the top visible item. With height 16, top 2 and index 5, the row is 3 and y is 3 * 16 + 8 = 56.
// A negative index gives the row just after the last item.
LPARAM itemPoint(HWND list, int index) {
  const int height = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  const int row = index < 0 ? count - top : index - top;
  return MAKELPARAM(10, row * height + height / 2);
}
}  // namespace

// When twice is set, the double-click messages follow a full click, in the order real input
// produces them.
void clickItem(HWND list, int index, bool twice) {
  const LPARAM at = itemPoint(list, index);
  PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(list, WM_LBUTTONUP, 0, at);
  if (twice) {
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
  }
}

// Right-clicks the item, waits for a visible popup menu window in the list's process, presses Down
// choice times and then Enter. True once the menu is gone or hidden.
bool chooseFromPopup(HWND list, int index, int choice) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, itemPoint(list, index));
  HWND popup = nullptr;
  if (!pumpUntil([&] { return (popup = findWindowOf(pid, nullptr, "#32768")) && IsWindowVisible(popup); }))
    return false;
  for (int i = 0; i < choice; ++i) PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
  return pumpUntil([&] { return !IsWindow(popup) || !IsWindowVisible(popup); });
}

// Waits for a dialog with the caption in the program's process, then pumps 100 ms before reading.
// It takes the longest static text as the message, clicks button, and waits up to 5 s for the
// dialog to close. found stays false only when the dialog never appeared.
MessageBoxSeen answerMessageBox(const Pelbrin& program, const char* caption, int button, DWORD timeoutMs) {
  MessageBoxSeen seen;
  HWND box = nullptr;
  if (!pumpUntil([&] { return (box = findWindowOf(program.processId(), caption, "#32770")) != nullptr; }, timeoutMs))
    return seen;
  pumpFor(100);  // its controls are created with it; give it time to settle
  seen.found = true;
  EnumChildWindows(box, &longestStatic, reinterpret_cast<LPARAM>(&seen.text));
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  program.waitGone(caption, 5000);
  return seen;
}

}  // namespace orivel::macro
