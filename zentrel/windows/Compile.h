// The compile window (COMPILE_ family): runs one command as a child process and shows its
// console output live in a rich-text box, decoded from the child's encoding, coloured by
// keyword rules and appended to an optional log file. COMPILE_START returns when the child has
// ended; the owner window stays disabled meanwhile, and the run loop keeps the editor painted.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/atl/AtlLite.h"
#include "zentrel/bridges/ChildProcess.h"
#include "zentrel/frame/FamilyContext.h"
#include "zentrel/windows/CompileHighlight.h"
#include "zentrel/windows/CompileIds.h"
#include "zentrel/windows/OutputReader.h"

namespace zentrel {

class Compile : public atl::CDialogImpl<Compile>, public FamilyContext {
 public:
  static constexpr Family family = Family::Compile;
  enum { IDD = IDD_COMPILE };
  static constexpr int kUnsetPos = static_cast<int>(0x80000000u);

  using Reader = output::Reader;

  // The subclassed output box: typed input for the child, the right-button menu, appending
  // with highlighting.
  class Edit : public atl::CWindowImpl<Edit> {
   public:
    explicit Edit(Compile& owner) : owner_(owner) {}

    BEGIN_MSG_MAP(Edit)
      MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
      MESSAGE_HANDLER(WM_KEYUP, OnKey)
      MESSAGE_HANDLER(WM_CHAR, OnChar)
      MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
    END_MSG_MAP()

    // Subclasses the box and gives it the colours and the font.
    bool attach(HWND box);
    // Appends UTF-16 text; with highlighting, `ansi` is the same text in code page 932. Before
    // the box exists the text waits as pending text. Without `repaint` the box is left to be
    // repainted with a later text.
    void append(const wchar_t* wide, const char* ansi, bool highlight, bool repaint = true);
    void clearPending() noexcept { pending_.clear(); }
    void resetLine() noexcept;
    void releaseFont() noexcept;

    std::string face;
    int size = 0;
    COLORREF color = 0;
    COLORREF back = 0xFFFFFF;
    bool colorSet = false;  // COMPILE_SETCOLOR was called
    Highlighter highlighter;

   private:
    LRESULT OnKey(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
    LRESULT OnChar(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
    LRESULT OnRButtonDown(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);

    void insert(const wchar_t* wide, const char* ansi, bool highlight, bool repaint);
    // Inserts an RTF fragment at the selection.
    void streamIn(const std::string& rtf);
    void applyFormat(LONG start, LONG end, const HighlightRule* rule);
    void setSelection(LONG start, LONG end);
    void toEnd();
    LONG textLength() const;
    void sendTypedLine();

    Compile& owner_;
    std::wstring pending_;
    std::string pendingAnsi_;
    std::string typed_;
    char typedLead_ = 0;  // the first byte of a double-byte character being typed
    HFONT font_ = nullptr;
    std::vector<HighlightRange> ranges_;
  };

  Compile();
  ~Compile() override;

  BEGIN_MSG_MAP(Compile)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  // The setting exports.
  bool set(const char* key, const char* value);
  // False (with the last error) when the same pair is already listed.
  bool addEnv(const char* name, const char* value);
  void clearEnv() noexcept { env_.clear(); }
  void setFont(const char* face, int size);
  void setSize(int width, int height) noexcept;
  void setPos(int x, int y) noexcept;
  // False (with the last error) when the keyword does not compile.
  bool addHighlight(const char* keyword, int opt, int pos, int color, int back, int style);
  void clearHighlight() noexcept { edit_.highlighter.rules().clear(); }
  void setColor(int color, int back) noexcept;
  void setCode(int code) noexcept { code_ = code; }

  // Runs the command in the window to its end. 1 when the child was started, else 0 with the
  // last error.
  int start(HWND owner, const char* command, const char* directory);
  // GetExitCodeProcess of the last child; 0 when no child handle is held.
  int exitCode() const;

  // Unload: the window is destroyed, a running child terminated.
  void release() noexcept override;

  // The run's output box (null outside a run), for tests and the demo.
  HWND box() const noexcept { return edit_.m_hWnd; }

 private:
  friend class Edit;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

  bool startChild();
  void runLoop();
  // Normalised output of the child: every LF unit written as CR LF in the child's unit shape.
  void writeLogChild(const char* bytes, std::size_t count) noexcept;
  // The window's own lines (code page 932), in the child's encoding when that is UTF-16.
  void writeLogText(const std::string& ansi) noexcept;
  void closeLog() noexcept;
  // Output decoded by the reader: to the log, then to the box.
  void deliver(const char* bytes, std::size_t count, const char* ansi, const wchar_t* wide);
  // Appends the output gathered during one pass of the run loop to the box; `more` when output
  // is still waiting, so that a repaint may wait for it.
  void showBatch(bool more);
  // Sets the next pass's batch limit from the time this pass took; `full` when the limit ended
  // the reading.
  void adaptBatch(bool full, DWORD passMs) noexcept;

  int code_ = 0;
  std::string logName_;
  std::string title_;
  std::string message_;
  ChildProcess child_;
  bool started_ = false;
  std::vector<std::pair<std::string, std::string>> env_;
  int width_ = 0;
  int height_ = 0;
  int x_ = kUnsetPos;
  int y_ = kUnsetPos;
  std::FILE* log_ = nullptr;
  Edit edit_;
  // Unit width of the run's code (1 or 2), 0x100 for big-endian.
  int logShape_ = 1;
  bool running_ = false;
  std::size_t batchLimit_ = 0;  // UTF-16 units one pass reads at most
  std::size_t batchCap_ = 0;    // the most that the time of a pass allows
  std::size_t boxUnits_ = 0;    // UTF-16 units of output put into the box so far
  std::wstring batchWide_;
  std::string batchAnsi_;
  DWORD lastRepaint_ = 0;
  bool repaintDue_ = false;  // text was appended without a repaint
};

}  // namespace zentrel
