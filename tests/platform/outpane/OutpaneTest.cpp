// outpane.dll, the output-pane stand-in, through its exports: panes per editor window, found
// from the editor window; print, clear, close, push and pop; the journal that tests read.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/TestPaths.h"

namespace {

using OutputFn = int __cdecl(HWND, const char*);
using WindowFn = HWND __cdecl(HWND);
using StackFn = int __cdecl(HWND);
using ReadJournalFn = int __cdecl(char*, int);
using ResetJournalFn = void __cdecl();

// Resolves every export in the constructor, so a missing DLL or export throws with its name before
// any test step runs; the destructor frees the DLL, and the function pointers are usable only
// while the instance lives.
class Outpane {
 public:
  Outpane() : module_(LoadLibraryA(orivel::test::windowsPath(OUTPANE_DLL).c_str())) {
    if (!module_) throw std::runtime_error("cannot load outpane.dll");
    output = fn<OutputFn>("Output");
    window = fn<WindowFn>("GetWindowHandle");
    push = fn<StackFn>("Push");
    pop = fn<StackFn>("Pop");
    readJournal = fn<ReadJournalFn>("ReadJournal");
    resetJournal = fn<ResetJournalFn>("ResetJournal");
  }
  ~Outpane() { FreeLibrary(module_); }
  std::string journal() const {
    // A null buffer of size 0 returns the journal's full size, and then a string of that size is
    // filled; the entries are separated by NUL, which is why the result is built by size and not
    // read as a C string.
    std::string bytes(static_cast<std::size_t>(readJournal(nullptr, 0)), '\0');
    readJournal(&bytes[0], static_cast<int>(bytes.size()));
    return bytes;
  }
  std::string shown(HWND editor) const {
    char text[4096] = "";
    // The pane's text is the text of the pane window's first child.
    GetWindowTextA(GetWindow(window(editor), GW_CHILD), text, sizeof text);
    return text;
  }
  OutputFn* output;
  WindowFn* window;
  StackFn* push;
  StackFn* pop;
  ReadJournalFn* readJournal;
  ResetJournalFn* resetJournal;

 private:
  template <class F>
  F* fn(const char* name) {
    FARPROC p = GetProcAddress(module_, name);
    if (!p) throw std::runtime_error(name);
    return reinterpret_cast<F*>(reinterpret_cast<void*>(p));
  }
  HMODULE module_;
};

// Registers the class on every call; from the second call on, RegisterClassA fails because the
// class exists, and the window is still created from the first registration.
HWND editorWindow(const char* title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OutpaneTestEditor";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 300, nullptr,
                         nullptr, wc.hInstance, nullptr);
}

}  // namespace

TEST(Outpane, OnePanePerEditorWindow) {
  Outpane pane;
  HWND a = editorWindow("a"), b = editorWindow("b");
  EXPECT_EQ(nullptr, pane.window(a));
  EXPECT_EQ(1, pane.output(a, "for a\r\n"));
  EXPECT_EQ(1, pane.output(b, "for b"));
  EXPECT_EQ(1, pane.output(a, "again"));
  ASSERT_NE(nullptr, pane.window(a));
  ASSERT_NE(nullptr, pane.window(b));
  EXPECT_NE(pane.window(a), pane.window(b));
  // Prints to one pane are appended with nothing between them: "for a\r\n" then "again".
  EXPECT_EQ("for a\r\nagain", pane.shown(a));
  EXPECT_EQ("for b", pane.shown(b));
  // Not an editor window of this process, or no text: nothing happens.
  EXPECT_EQ(0, pane.output(nullptr, "x"));
  EXPECT_EQ(0, pane.output(GetDesktopWindow(), "x"));
  EXPECT_EQ(0, pane.output(a, nullptr));
  EXPECT_EQ(nullptr, pane.window(nullptr));
  // Command 1001 sent to b's pane removes that pane only; a's pane stays.
  SendMessageA(pane.window(b), WM_COMMAND, 1001, 0);
  EXPECT_EQ(nullptr, pane.window(b));
  EXPECT_NE(nullptr, pane.window(a));
}

TEST(Outpane, CommandsStackAndJournal) {
  Outpane pane;
  HWND editor = editorWindow("editor");
  pane.resetJournal();
  EXPECT_EQ(0, pane.push(editor));  // no pane yet
  EXPECT_EQ(1, pane.output(editor, "one"));
  HWND window = pane.window(editor);
  EXPECT_EQ(1, pane.push(editor));
  EXPECT_EQ(1, pane.output(editor, " two"));
  EXPECT_EQ("one two", pane.shown(editor));
  EXPECT_EQ(1, pane.pop(editor));
  EXPECT_EQ("one", pane.shown(editor));
  EXPECT_EQ(0, pane.pop(editor));  // the stack is empty
  // Command 1009 empties the text but keeps the same pane window.
  SendMessageA(window, WM_COMMAND, 1009, 0);
  EXPECT_EQ("", pane.shown(editor));
  EXPECT_EQ(window, pane.window(editor));
  SendMessageA(window, WM_COMMAND, 1001, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(nullptr, pane.window(editor));
  EXPECT_EQ(1, pane.output(editor, "new"));
  EXPECT_NE(nullptr, pane.window(editor));
  // Each logged step is one entry ending in NUL, the last one included through sizeof: P plus the
  // text for each print, U for the push that returned 1, O for the pop that returned 1, then C and
  // X for the two commands; the push and pop that returned 0 left no entry.
  const char expected[] = "Pone\0U\0P two\0O\0C\0X\0Pnew";
  EXPECT_EQ(std::string(expected, sizeof expected), pane.journal());
  // A buffer too small gets what fits and the full size.
  char small[4] = "";
  // The journal is 24 bytes; the 4-byte buffer gets "Pone" with no terminator, and the return is
  // still 24.
  EXPECT_EQ(static_cast<int>(sizeof expected), pane.readJournal(small, sizeof small));
  EXPECT_EQ(std::string("Pone", 4), std::string(small, 4));
}
