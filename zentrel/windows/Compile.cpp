#include "zentrel/windows/Compile.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "rulib/text/Ansi.h"
#include "rulib/text/Mbcs.h"
#include "rulib/window/Menu.h"
#include "zentrel/bridges/Env.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/frame/Trace.h"

namespace zentrel {

namespace {

constexpr UINT kCodePageUtf16 = 1200;
constexpr LONG kPastEnd = 0x7FFFFFFE;
constexpr DWORD kWakeMask = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_POSTMESSAGE | QS_TIMER |
                            QS_PAINT | QS_HOTKEY | QS_RAWINPUT;
static_assert(kWakeMask == 0x4BF, "wake mask of the run loop");
// The longest the run loop reads output before it serves the message queue again: a child
// that writes without pause must not freeze the editor.
constexpr DWORD kReadBudgetMs = 30;
// The output (UTF-16 units) one pass hands to the box at least and at most. Besides its time per
// character, each insertion costs the box a walk over all of its paragraphs: the batch grows with
// the box (one unit per kBatchGrowth units in it), so that appending costs the same per character
// however long the box is, as far as the time of a pass allows (the editor waits meanwhile).
constexpr std::size_t kBatchMin = 16 * 1024;
constexpr std::size_t kBatchMax = 256 * 1024;
constexpr std::size_t kBatchGrowth = 48;
// The longest one pass of the run loop should take reading and inserting: a pass that takes
// longer lowers the batch limit in proportion.
constexpr DWORD kPassTargetMs = 50;
// While output keeps coming, the box is repainted at most this often: a repaint costs the box a
// walk over all of its lines, so a long run would spend more and more of each pass on it.
constexpr DWORD kRepaintMs = 150;

// The child as a source of output bytes.
class ChildSource : public output::ByteSource {
 public:
  explicit ChildSource(ChildProcess& child) : child_(child) {}
  std::size_t read(char* buffer, std::size_t max) override { return child_.read(buffer, max); }

 private:
  ChildProcess& child_;
};

// Frees a loaded module at the end of a scope.
class ModuleRef {
 public:
  explicit ModuleRef(HMODULE module) noexcept : module_(module) {}
  ModuleRef(const ModuleRef&) = delete;
  ModuleRef& operator=(const ModuleRef&) = delete;
  ~ModuleRef() {
    if (module_) FreeLibrary(module_);
  }
  explicit operator bool() const noexcept { return module_ != nullptr; }

 private:
  HMODULE module_;
};

CHARFORMAT2A charFormat(DWORD effects, COLORREF color, COLORREF back) {
  CHARFORMAT2A cf;
  std::memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_BACKCOLOR;
  cf.dwEffects = effects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  cf.crTextColor = color;
  cf.crBackColor = back;
  return cf;
}

// What EM_STREAMIN has taken of a text.
struct StreamCursor {
  const std::string* text;
  std::size_t at;
};

DWORD CALLBACK readStream(DWORD_PTR cookie, LPBYTE buffer, LONG max, LONG* got) {
  StreamCursor& c = *reinterpret_cast<StreamCursor*>(cookie);
  const std::size_t n = std::min(c.text->size() - c.at, static_cast<std::size_t>(std::max(max, 0L)));
  std::memcpy(buffer, c.text->data() + c.at, n);
  c.at += n;
  *got = static_cast<LONG>(n);
  return 0;
}

// Unit width and byte order of a code's output.
struct UnitShape {
  std::size_t width;
  bool bigEndian;
};

UnitShape shapeOf(int code) noexcept {
  if (code == 2) return {2, false};
  if (code == 7) return {2, true};
  return {1, false};
}

}  // namespace

// ---- Compile::Edit ----

bool Compile::Edit::attach(HWND box) {
  if (!SubclassWindow(box)) return false;
  // The whole run stays in the box: its own limit is 32767 characters. Undo is of no use in
  // an output box and would keep a second copy of everything.
  SendMessage(EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SendMessage(EM_SETUNDOLIMIT, 0, 0);
  SendMessage(EM_SETBKGNDCOLOR, 0, back);
  if (!face.empty() || size != 0) {
    HFONT font = CreateFontA(size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                             PROOF_QUALITY, FF_MODERN | FIXED_PITCH, face.c_str());
    if (font) {
      SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
      releaseFont();
      font_ = font;
    }
  }
  // The default format after the font: a font sent later would put back the automatic colour.
  CHARFORMAT2A cf;
  std::memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
  cf.dwMask |= CFM_COLOR | CFM_BACKCOLOR;
  cf.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
  cf.crTextColor = color;
  cf.crBackColor = back;
  SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
  const LRESULT lang = SendMessage(EM_GETLANGOPTIONS, 0, 0);
  SendMessage(EM_SETLANGOPTIONS, 0, lang & ~IMF_AUTOFONT);
  return true;
}

void Compile::Edit::releaseFont() noexcept {
  if (font_) {
    DeleteObject(font_);
    font_ = nullptr;
  }
}

void Compile::Edit::resetLine() noexcept {
  highlighter.reset();
  typed_.clear();
  typedLead_ = 0;
}

LONG Compile::Edit::textLength() const {
  GETTEXTLENGTHEX length{GTL_DEFAULT, kCodePageUtf16};
  const LRESULT n = ::SendMessageA(m_hWnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  return n > 0 ? static_cast<LONG>(n) : 0;
}

void Compile::Edit::setSelection(LONG start, LONG end) {
  CHARRANGE range{start, end};
  SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void Compile::Edit::applyFormat(LONG start, LONG end, const HighlightRule* rule) {
  if (end <= start) return;
  CHARFORMAT2A cf = rule ? charFormat(static_cast<DWORD>(rule->style), rule->color, rule->back)
                         : charFormat(0, color, back);
  setSelection(start, end);
  SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

void Compile::Edit::append(const wchar_t* wide, const char* ansi, bool highlight, bool repaint) {
  if (m_hWnd == nullptr) {
    pending_ += wide;
    pendingAnsi_ += ansi;
    return;
  }
  if (!pending_.empty()) {
    const std::wstring text = std::move(pending_);
    const std::string text932 = std::move(pendingAnsi_);
    pending_.clear();
    pendingAnsi_.clear();
    insert(text.c_str(), text932.c_str(), true, repaint);
  }
  insert(wide, ansi, highlight, repaint);
}

void Compile::Edit::insert(const wchar_t* wide, const char* ansi, bool highlight, bool repaint) {
  if (*wide == L'\0' && *ansi == '\0') return;
  highlighter.append(ansi, std::strlen(ansi), highlight, ranges_);
  // Selecting and formatting range by range would repaint the box each time.
  SendMessage(WM_SETREDRAW, FALSE, 0);
  SendMessage(EM_HIDESELECTION, TRUE, 0);
  // A range may begin in the line that the text continues: that part is in the box already.
  const bool continued = std::any_of(ranges_.begin(), ranges_.end(),
                                     [](const HighlightRange& r) { return r.start < 0; });
  const LONG start = continued ? textLength() : 0;
  toEnd();
  // The text enters in its colours, as one RTF stream: text inserted after a highlighted range
  // would take that range's format, Wine does not apply the default format to new text, and
  // selecting ranges of the box by offset costs time that grows with the box's length.
  streamIn(highlightedRtf(wide, ranges_, PlainFormat{color, back}));
  if (continued) {
    for (const HighlightRange& r : ranges_) {
      if (r.start >= 0) continue;
      const LONG a = static_cast<LONG>(std::max<std::ptrdiff_t>(0, start + r.start));
      const LONG b = static_cast<LONG>(start + std::min<std::ptrdiff_t>(0, r.end));
      applyFormat(a, b, r.rule);
    }
    toEnd();
  }
  SendMessage(EM_HIDESELECTION, FALSE, 0);
  SendMessage(WM_SETREDRAW, TRUE, 0);
  SendMessage(EM_SCROLLCARET, 0, 0);
  if (repaint) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void Compile::Edit::streamIn(const std::string& rtf) {
  StreamCursor cursor{&rtf, 0};
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&cursor);
  stream.pfnCallback = &readStream;
  SendMessage(EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
  if (stream.dwError != 0) trace("compile: the output box refused text (%lu)", stream.dwError);
}

void Compile::Edit::toEnd() {
  // Beyond the end: the box puts the caret at the end without counting its characters.
  setSelection(kPastEnd, kPastEnd);
}

LRESULT Compile::Edit::OnKey(UINT, WPARAM wp, LPARAM, BOOL& handled) {
  switch (wp) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      handled = FALSE;  // the box moves its caret
      break;
    default:
      break;
  }
  return 0;
}

LRESULT Compile::Edit::OnChar(UINT, WPARAM wp, LPARAM, BOOL&) {
  const unsigned ch = static_cast<unsigned>(wp) & 0xFF;
  if (GetKeyState(VK_CONTROL) < 0) {
    if (ch == 3) {
      SendMessage(WM_COPY, 0, 0);
    } else if (ch == 1) {
      setSelection(0, -1);
    }
    return 0;
  }
  if (typedLead_ != 0) {
    // The second byte of a double-byte character: typed and echoed as one character.
    const char pair[3] = {typedLead_, static_cast<char>(ch), '\0'};
    typedLead_ = 0;
    typed_.append(pair, 2);
    const std::wstring wide = rulib::ansi::toWide(pair, 2);
    append(wide.c_str(), pair, false);
    return 0;
  }
  switch (ch) {
    case VK_BACK:
      if (!typed_.empty()) {
        typed_.resize(rulib::mbcs::previousChar(typed_.data(), typed_.size()));
        const LONG length = textLength();
        if (length > 0) {
          SendMessage(EM_HIDESELECTION, TRUE, 0);
          setSelection(length - 1, length);
          SETTEXTEX how{ST_SELECTION, kCodePageUtf16};
          SendMessage(EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                      reinterpret_cast<LPARAM>(L""));
          SendMessage(EM_HIDESELECTION, FALSE, 0);
        }
        highlighter.removeLastChar();
      }
      return 0;
    case VK_RETURN:
      sendTypedLine();
      return 0;
    case VK_ESCAPE:
    case VK_TAB:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x7F:
      return 0;
    default:
      break;
  }
  if (rulib::mbcs::isLead(static_cast<unsigned char>(ch))) {
    typedLead_ = static_cast<char>(ch);
    return 0;
  }
  const char one[2] = {static_cast<char>(ch), '\0'};
  typed_.push_back(one[0]);
  const std::wstring wide = rulib::ansi::toWide(one, 1);
  append(wide.c_str(), one, false);
  return 0;
}

void Compile::Edit::sendTypedLine() {
  typed_.push_back('\n');
  if (!owner_.child_.isEnded()) owner_.child_.write(typed_.data(), typed_.size());
  owner_.writeLogText(typed_);
  append(L"\n", "\n", false);
  typed_.clear();
}

LRESULT Compile::Edit::OnRButtonDown(UINT, WPARAM, LPARAM lp, BOOL&) {
  POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  // A point on no monitor: x is moved into the work area of the nearest one.
  POINT screen = at;
  ClientToScreen(m_hWnd, &screen);
  if (MonitorFromPoint(screen, MONITOR_DEFAULTTONULL) == nullptr) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(MonitorFromPoint(screen, MONITOR_DEFAULTTONEAREST), &info)) {
      screen.x = std::max(info.rcWork.left, std::min(screen.x, info.rcWork.right - 1));
      ScreenToClient(m_hWnd, &screen);
      at.x = screen.x;
    }
  }
  rulib::window::PopupMenu menu(m_hWnd);
  menu.add(1, "全て選択");
  menu.add(2, "コピー");
  menu.add(3, "全てコピー");
  switch (menu.track(at.x, at.y)) {
    case 1:
      setSelection(0, -1);
      break;
    case 2:
      SendMessage(WM_COPY, 0, 0);
      break;
    case 3: {
      SendMessage(EM_HIDESELECTION, TRUE, 0);
      CHARRANGE saved{};
      SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
      setSelection(0, -1);
      SendMessage(WM_COPY, 0, 0);
      SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
      SendMessage(EM_HIDESELECTION, FALSE, 0);
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- Compile ----

Compile::Compile() : edit_(*this) {}

Compile::~Compile() { closeLog(); }

bool Compile::set(const char* key, const char* value) {
  if (lstrcmpA(key, "log") == 0) {
    logName_ = value;
  } else if (lstrcmpA(key, "title") == 0) {
    title_ = value;
  } else if (lstrcmpA(key, "message") == 0) {
    message_ = value;
  } else {
    return false;
  }
  return true;
}

bool Compile::addEnv(const char* name, const char* value) {
  for (const auto& pair : env_) {
    if (pair.first == name && pair.second == value) {
      lastError().set("すでに設定されている環境変数です．");
      return false;
    }
  }
  env_.emplace_back(name, value);
  return true;
}

void Compile::setFont(const char* face, int size) {
  edit_.face = face;
  edit_.size = size;
}

void Compile::setSize(int width, int height) noexcept {
  width_ = width;
  height_ = height;
}

void Compile::setPos(int x, int y) noexcept {
  x_ = x;
  y_ = y;
}

bool Compile::addHighlight(const char* keyword, int opt, int pos, int color, int back, int style) {
  HighlightRule rule;
  if (!makeHighlightRule(keyword, opt, pos, static_cast<std::uint32_t>(color),
                         static_cast<std::uint32_t>(back), style, rule)) {
    lastError().set(std::string(keyword) + " は不正な正規表現です．");
    return false;
  }
  edit_.highlighter.rules().push_back(std::move(rule));
  return true;
}

void Compile::setColor(int color, int back) noexcept {
  edit_.color = static_cast<COLORREF>(color);
  edit_.back = static_cast<COLORREF>(back);
  edit_.colorSet = true;
}

int Compile::exitCode() const {
  if (!child_.hasProcess()) return 0;
  DWORD code = 0;
  if (!GetExitCodeProcess(child_.processHandle(), &code)) return 0;
  return static_cast<int>(code);
}

int Compile::start(HWND owner, const char* command, const char* directory) {
  if (running_) {
    lastError().setWin32(ERROR_BUSY);
    return 0;
  }
  ModuleRef richEdit(LoadLibraryA("RICHED20.DLL"));
  if (!richEdit) {
    lastError().set("RichTextEditControlの初期化に失敗");
    return 0;
  }
  child_.applicationName.clear();
  child_.commandLine = command;
  child_.workingDirectory = directory;
  child_.redirectOutput = child_.redirectInput = child_.redirectError = true;
  child_.keepWindow = true;
  started_ = false;
  repaintDue_ = false;
  batchLimit_ = kBatchMin;
  batchCap_ = kBatchMax;
  boxUnits_ = 0;
  edit_.clearPending();
  edit_.resetLine();
  if (!edit_.colorSet) {
    // Readable before the macro sets colours: the system's window text on the window colour.
    edit_.color = GetSysColor(COLOR_WINDOWTEXT);
    edit_.back = GetSysColor(COLOR_WINDOW);
  }
  const UnitShape shape = shapeOf(code_);
  logShape_ = static_cast<int>(shape.width) | (shape.bigEndian ? 0x100 : 0);

  running_ = true;
  if (Create(owner, 0) == nullptr) {
    const DWORD error = GetLastError();
    if (m_hWnd) DestroyWindow();
    if (started_) child_.terminate();
    running_ = false;
    edit_.releaseFont();
    lastError().setWin32(error);
    return 0;
  }
  if (!started_) {
    // The message of the failed start is in the last error; nothing ran.
    DestroyWindow();
    running_ = false;
    edit_.releaseFont();
    return 0;
  }

  const std::string header = message_ + "COMMAND : " + command + "\n\n";
  const std::wstring wideHeader = rulib::ansi::toWide(header);
  edit_.append(wideHeader.c_str(), header.c_str(), false);

  if (!logName_.empty()) {
    // Binary: line ends are written in the child's own encoding (a text-mode file would put a
    // CR byte before every 0x0A byte, also inside UTF-16 characters).
    log_ = std::fopen(logName_.c_str(), "ab");
    if (log_) {
      writeLogText(std::string("///////////////////////////////////////////////////\nCOMMAND : ") +
                   command + "\n///////////////////////////////////////////////////\n");
      writeLogText("(Hidemaru macro version 1.01)\n\n");
    }
  }

  if (owner) ::EnableWindow(owner, FALSE);
  SetActiveWindow(m_hWnd);
  runLoop();
  if (log_) writeLogText("\n\n");
  closeLog();
  if (owner) ::EnableWindow(owner, TRUE);
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  edit_.releaseFont();
  running_ = false;
  return started_ ? 1 : 0;
}

void Compile::runLoop() {
  auto reader = output::makeReader(
      code_, [this](const char* bytes, std::size_t count, const char* ansi, const wchar_t* wide) {
        deliver(bytes, count, ansi, wide);
      });
  ChildSource source(child_);
  bool quit = false;
  WPARAM quitCode = 0;
  for (;;) {
    const HANDLE process = child_.processHandle();
    if (process == INVALID_HANDLE_VALUE) break;  // terminated from the close prompt
    MsgWaitForMultipleObjects(1, &process, FALSE, 20, kWakeMask);
    {
      // Also when the child's end woke the wait: the queue is served in every pass.
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // Not ours: handed back to the editor's loop once the run has ended.
          quit = true;
          quitCode = msg.wParam;
          continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    // Checked before reading: a child that has ended has all of its output in the pipe.
    const bool ended = child_.isEnded();
    const DWORD began = GetTickCount();
    bool readSome = false;
    bool more = false;  // output is still waiting in the pipe
    while (batchWide_.size() < batchLimit_) {
      if (reader->Read(source) == 0) break;
      readSome = true;
      if (GetTickCount() - began >= kReadBudgetMs) {
        more = true;
        break;
      }
    }
    const bool full = batchWide_.size() >= batchLimit_;
    if (full) more = true;
    showBatch(more);
    adaptBatch(full, GetTickCount() - began);
    if (ended && !readSome) break;
  }
  reader->Flush();
  showBatch(false);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

void Compile::adaptBatch(bool full, DWORD passMs) noexcept {
  if (passMs > kPassTargetMs) {
    const std::size_t scaled = batchLimit_ * std::size_t{kPassTargetMs} / std::size_t{passMs};
    batchCap_ = std::max(kBatchMin, scaled);
  } else if (full && passMs * 2 < kPassTargetMs) {
    batchCap_ = std::min(kBatchMax, batchCap_ * 2);
  }
  batchLimit_ = std::min(batchCap_, std::min(kBatchMax, kBatchMin + boxUnits_ / kBatchGrowth));
}

void Compile::deliver(const char* bytes, std::size_t count, const char* ansi, const wchar_t* wide) {
  writeLogChild(bytes, count);
  // The box takes what one pass of the loop read in one insertion: each insertion costs the
  // box a layout pass, whatever its size.
  batchWide_ += wide;
  batchAnsi_ += ansi;
}

void Compile::showBatch(bool more) {
  if (batchWide_.empty() && batchAnsi_.empty()) {
    // The pipe ran dry after a pass that left the repaint for later.
    if (!more && repaintDue_ && edit_.m_hWnd) ::InvalidateRect(edit_.m_hWnd, nullptr, FALSE);
    repaintDue_ = false;
    return;
  }
  const DWORD now = GetTickCount();
  const bool repaint = !more || now - lastRepaint_ >= kRepaintMs;
  edit_.append(batchWide_.c_str(), batchAnsi_.c_str(), true, repaint);
  boxUnits_ += batchWide_.size();
  if (repaint) lastRepaint_ = now;
  repaintDue_ = !repaint;
  batchWide_.clear();
  batchAnsi_.clear();
}

void Compile::writeLogChild(const char* bytes, std::size_t count) noexcept {
  if (!log_ || count == 0) return;
  const std::size_t width = static_cast<std::size_t>(logShape_ & 0xFF);
  const bool big = (logShape_ & 0x100) != 0;
  // Every LF unit becomes CR LF in the same unit shape.
  std::size_t from = 0;
  for (std::size_t i = 0; i + width <= count; i += width) {
    bool lf;
    if (width == 1) {
      lf = bytes[i] == '\n';
    } else {
      const unsigned char lo = static_cast<unsigned char>(bytes[i + (big ? 1 : 0)]);
      const unsigned char hi = static_cast<unsigned char>(bytes[i + (big ? 0 : 1)]);
      lf = lo == 0x0A && hi == 0;
    }
    if (!lf) continue;
    std::fwrite(bytes + from, 1, i - from, log_);
    if (width == 1) {
      std::fputc('\r', log_);
    } else {
      const char cr[2] = {big ? '\0' : '\r', big ? '\r' : '\0'};
      std::fwrite(cr, 1, 2, log_);
    }
    from = i;
  }
  std::fwrite(bytes + from, 1, count - from, log_);
}

void Compile::writeLogText(const std::string& ansi) noexcept {
  if (!log_) return;
  try {
    const std::size_t width = static_cast<std::size_t>(logShape_ & 0xFF);
    if (width == 1) {
      writeLogChild(ansi.data(), ansi.size());
      return;
    }
    // A UTF-16 log stays UTF-16: the window's own lines are written in the child's encoding.
    std::wstring wide = rulib::ansi::toWide(ansi);
    std::string bytes(wide.size() * 2, '\0');
    const bool big = (logShape_ & 0x100) != 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const unsigned u = static_cast<unsigned>(wide[i]);
      bytes[2 * i + (big ? 1 : 0)] = static_cast<char>(u & 0xFF);
      bytes[2 * i + (big ? 0 : 1)] = static_cast<char>(u >> 8);
    }
    writeLogChild(bytes.data(), bytes.size());
  } catch (...) {
  }
}

void Compile::closeLog() noexcept {
  if (log_) {
    std::fclose(log_);
    log_ = nullptr;
  }
}

bool Compile::startChild() {
  if (!child_.isEnded()) return false;
  EnvContext table;
  for (const auto& pair : env_) table.set(pair.first.c_str(), pair.second.c_str());
  const bool ok = child_.start();
  const DWORD error = child_.lastError();
  table.restore();
  if (!ok) lastError().setWin32(error);
  return ok;
}

LRESULT Compile::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  edit_.attach(GetDlgItem(IDC_COMPILE_EDIT));
  RECT rect{};
  GetWindowRect(&rect);
  int x = 0;
  int y = 0;
  if (x_ != kUnsetPos) {
    x = x_;
    y = y_;
  }
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  if (width_ > 0 && height_ >= 1) {
    width = width_;
    height = height_;
  }
  MoveWindow(x, y, width, height, TRUE);
  ShowWindow(SW_SHOW);
  SetWindowText(title_.c_str());
  started_ = startChild();
  return TRUE;
}

LRESULT Compile::OnSize(UINT, WPARAM, LPARAM lp, BOOL&) {
  if (edit_.m_hWnd) ::MoveWindow(edit_.m_hWnd, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
  return 0;
}

LRESULT Compile::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
  if (edit_.m_hWnd) ::SetFocus(edit_.m_hWnd);
  return 0;
}

LRESULT Compile::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  if (child_.isEnded()) {
    DestroyWindow();
    return 0;
  }
  if (MessageBoxA(m_hWnd, "子プロセス実行中。終了しますか？", "エラー", MB_YESNO) == IDYES)
    child_.terminate();
  return 0;
}

LRESULT Compile::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (!child_.isEnded()) child_.terminate();
  handled = FALSE;
  return 0;
}

void Compile::release() noexcept {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  child_.terminate();
  closeLog();
  edit_.releaseFont();
}

}  // namespace zentrel
