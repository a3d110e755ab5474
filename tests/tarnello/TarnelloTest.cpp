// tarnello.dll through its exports, with outpane.dll as the editor's output pane. This process
// is the editor: it calls LoadDLL with a window of its own, and the listening thread prints into
// the pane. Writers are rundll32 processes started as latexmk's hooks start them; the logs come
// from running pdflatex on broken documents. What reached the pane is read back from the pane
// library's journal.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ProcessResources.h"
#include "support/TestPaths.h"
#include "zentrel/bridges/ChildProcess.h"

using namespace orivel::test;
using zentrel::ChildProcess;

namespace {

using Entry = int __cdecl(HWND, HINSTANCE, const char*, int);
using LoadDLLFn = int __cdecl(const char*, INT_PTR);
using IntFn = int __cdecl();
using SetHidemaruFn = int __cdecl(INT_PTR);
using ReadJournalFn = int __cdecl(char*, int);
using ResetJournalFn = void __cdecl();
using GetWindowHandleFn = HWND __cdecl(HWND);

// Library paths come from build-time macros and are turned into Windows form once, at static
// initialization; the hanging pane is the one whose Output the stuck-listener test waits inside.
const std::string kTarnello = windowsPath(TARNELLO_DLL);
const std::string kOutpane = windowsPath(OUTPANE_DLL);
const std::string kOutpaneNoPop = windowsPath(OUTPANE_NOPOP_DLL);
const std::string kHangingPane = windowsPath(HANGINGPANE_DLL);
// This is what the pane shows from LatexmkFailure when no error message is found, CRLF included.
const char kNoMessage[] = "(Latexmk) Error found: see the console or the log file\r\n";

// Owns one loaded module. A failed load throws in the constructor, and the module is freed once,
// by unload or by the destructor. Copying is deleted so that no two objects free the same handle.
class Library {
 public:
  explicit Library(const std::string& path) : module_(LoadLibraryA(path.c_str())) {
    if (!module_) throw std::runtime_error("cannot load " + path);
  }
  ~Library() { unload(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void unload() {
    // Clearing module_ turns a later unload or the destructor into a no-op.
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  template <class F>
  F* fn(const char* name) const {
    // Each call looks the export up again. A missing export throws instead of returning a null
    // pointer that would then be called.
    FARPROC p = GetProcAddress(module_, name);
    if (!p) throw std::runtime_error(std::string("missing export ") + name);
    // FARPROC goes through void* to reach the function type the caller asks for. Only the caller
    // knows the export's real signature.
    return reinterpret_cast<F*>(reinterpret_cast<void*>(p));
  }

 private:
  HMODULE module_;
};

// One journal entry. kind is the record's first byte and text is the rest. The tests use 'P' for
// printed text, 'C' for a clear and 'X' for a close.
struct Record {
  char kind;
  std::string text;
  bool operator==(const Record& o) const { return kind == o.kind && text == o.text; }
};
std::ostream& operator<<(std::ostream& os, const Record& r) {
  // Prints the kind, the full length and at most 200 characters, so failures on 60000-byte texts
  // stay readable.
  return os << r.kind << "[" << r.text.size() << "]\"" << r.text.substr(0, 200) << "\"";
}
Record printed(const std::string& text) { return {'P', text}; }
const Record kCleared{'C', ""};
const Record kClosed{'X', ""};

// An editor-like top-level window of this process.
HWND newEditorWindow(const char* title) {
  static bool registered = false;
  // The class is registered on the first call only; if registration fails, it is tried again on
  // the next call.
  if (!registered) {
    WNDCLASSA wc{};
    // DefWindowProcA gives the window only default behaviour. It stands for an editor window that
    // tarnello and the pane library are given.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrivelTestEditor";
    registered = RegisterClassA(&wc) != 0;
  }
  return CreateWindowExA(0, "OrivelTestEditor", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 600, 300, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The pane library as this process has it loaded (the same module that tarnello loads).
class Pane {
 public:
  Pane() : lib_(kOutpane) {}
  std::vector<Record> journal() const {
    // The first ReadJournal call, without a buffer, returns the size in bytes; the second copies
    // that many. Each record is a kind byte, its text and a closing NUL, so "Pab\0C\0" gives
    // {'P',"ab"} and {'C',""}.
    const int n = lib_.fn<ReadJournalFn>("ReadJournal")(nullptr, 0);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    lib_.fn<ReadJournalFn>("ReadJournal")(&bytes[0], n);
    std::vector<Record> records;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = bytes.find('\0', at);
      records.push_back({bytes[at], bytes.substr(at + 1, end - at - 1)});
      at = end + 1;
    }
    return records;
  }
  void reset() const { lib_.fn<ResetJournalFn>("ResetJournal")(); }
  HWND window(HWND editor) const { return lib_.fn<GetWindowHandleFn>("GetWindowHandle")(editor); }
  std::string shownText(HWND editor) const {
    // The shown text lives in the pane window's first child. The buffer is one longer than
    // GetWindowTextLengthA to hold the terminator, then cut to the count GetWindowTextA copied.
    HWND edit = GetWindow(window(editor), GW_CHILD);
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(edit, &text[0], static_cast<int>(text.size()))));
    return text;
  }

 private:
  Library lib_;
};

// Runs a program to its end with its output collected; its exit code.
DWORD run(const std::string& commandLine, const std::string& directory, std::string* output = nullptr) {
  ChildProcess child;
  child.commandLine = commandLine;
  child.workingDirectory = directory;
  // Both output streams go into the one pipe that read drains.
  child.redirectOutput = true;
  child.redirectError = true;
  if (!child.start()) {
    ADD_FAILURE() << "cannot start " << commandLine << ": " << child.lastError();
    // This non-zero code matches no expected exit code, so a start failure also fails the caller's
    // check.
    return 0xDEADBEEF;
  }
  std::string collected;
  char buffer[4096];
  // Polls without blocking. Data is appended as it arrives, and Sleep(5) keeps the loop from
  // spinning while the child runs silently.
  for (;;) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    if (n > 0) {
      collected.append(buffer, n);
    } else if (child.isEnded()) {
      // What the child wrote last may still sit in the pipe after it has ended, so reading
      // continues until the pipe is empty.
      for (std::size_t more; (more = child.read(buffer, sizeof buffer)) > 0;) collected.append(buffer, more);
      break;
    } else {
      Sleep(5);
    }
  }
  DWORD code = 0xDEADBEEF;
  EXPECT_TRUE(child.exitCode(code)) << commandLine;
  if (output) *output = collected;
  return code;
}

std::string rundll32Line(const std::string& entry, const std::string& text) {
  // rundll32 calls the named export with everything after the space as its command line, so the
  // text arrives unquoted. For example, rundll32Line("Output","hi") gives "rundll32.exe
  // <path>,Output hi".
  return "rundll32.exe " + kTarnello + "," + entry + " " + text;
}

// rundll32 with tarnello's entry point and the text, as latexmk's hooks start it.
void rundll32(const std::string& entry, const std::string& text, const std::string& directory = "") {
  std::string output;
  // A writer must exit with 0; on failure its collected output is shown.
  EXPECT_EQ(0u, run(rundll32Line(entry, text), directory, &output)) << entry << " " << text << "\n" << output;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string readFile(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened reads as "<missing>" rather than as empty, so it never equals an
  // expected content.
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(f);
  return data;
}

// Puts a CR before every LF without checking for one already there, so "a\nb" becomes "a\r\nb". It
// is only given texts with bare LFs.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Sets an environment variable for the children of one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Children inherit this process's environment, so the value reaches the processes a test
    // starts.
    SetEnvironmentVariableA(name, value.c_str());
  }
  // Passing nullptr deletes the variable from this process's environment.
  ~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
};

bool listenerEventExists() {
  // The tests expect this named event only while a listener runs. It tells them whether LoadDLL
  // started a listener or FreeDLL ended one.
  HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, "KESTRIN_TARNELLO_EVENT_HIDEMARU");
  if (e) CloseHandle(e);
  return e != nullptr;
}

// The editor: tarnello loaded with its listener printing into this window's pane.
class Editor {
 public:
  // Members are built in declaration order, so pane is already loaded when the body calls LoadDLL.
  // The journal is reset afterwards so that each test sees only its own records.
  explicit Editor(HWND window) : tarnello(kTarnello), window(window) {
    EXPECT_EQ(1, tarnello.fn<LoadDLLFn>("LoadDLL")(kOutpane.c_str(), reinterpret_cast<INT_PTR>(window)));
    pane.reset();
  }
  // The body runs before the members are destroyed, so FreeDLL ends the listener before pane and
  // tarnello release their modules.
  ~Editor() { EXPECT_EQ(1, tarnello.fn<IntFn>("FreeDLL")()); }
  int call(const char* entry, const char* text = "") const {
    // Calls an export as rundll32 would, but inside this process: no window, no instance, and the
    // text as the command line.
    return tarnello.fn<Entry>(entry)(nullptr, nullptr, text, SW_SHOWDEFAULT);
  }
  Library tarnello;
  HWND window;
  Pane pane;
};

HWND mainEditorWindow() {
  // The window is created on first use and shared by every test, so every Editor listens for the
  // same window.
  static HWND window = newEditorWindow("editor");
  return window;
}

}  // namespace

TEST(Tarnello, RefusedPaneLibrariesAndFreeDLLWithoutLoadDLL) {
  Library tarnello(kTarnello);
  const auto freeDll = tarnello.fn<IntFn>("FreeDLL");
  const auto loadDll = tarnello.fn<LoadDLLFn>("LoadDLL");
  // FreeDLL with nothing loaded still returns 1, and does so again on a second call.
  EXPECT_EQ(1, freeDll());
  EXPECT_EQ(1, freeDll());
  const INT_PTR window = reinterpret_cast<INT_PTR>(mainEditorWindow());
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"no such file", dir.file("none.dll")},
      {"a library without Pop", kOutpaneNoPop},
      {"a path longer than the shared field", kOutpane.substr(0, 2) + std::string(300, '\\') + kOutpane.substr(2)},
      {"not a library", dir.write("text.dll", "plain text")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, loadDll(c.path.c_str(), window)) << c.name;
    EXPECT_FALSE(listenerEventExists()) << c.name;
  }
  // A null path is refused like the bad paths.
  EXPECT_EQ(0, loadDll(nullptr, window));
  EXPECT_FALSE(listenerEventExists());
  // Without a listener a writer does not wait, and nothing reaches a pane.
  Pane pane;
  pane.reset();
  // Output returns 0 here just as it does when a listener prints, so only the empty journal shows
  // that nothing arrived.
  EXPECT_EQ(0, tarnello.fn<Entry>("Output")(nullptr, nullptr, "nobody listens", SW_SHOWDEFAULT));
  EXPECT_TRUE(pane.journal().empty());
  EXPECT_EQ(1, freeDll());
}

TEST(Tarnello, ChunksReachThePaneInOrderWithCrLf) {
  Editor editor(mainEditorWindow());
  std::string text3000;
  for (int i = 0; text3000.size() < 3000; ++i) text3000 += static_cast<char>('a' + i % 26);
  EXPECT_EQ(0, editor.call("Output", text3000.c_str()));
  // Chunks hold 1021 bytes, so 3000 bytes arrive as 1021, 1021 and the remaining 958.
  EXPECT_EQ((std::vector<Record>{printed(text3000.substr(0, 1021)), printed(text3000.substr(1021, 1021)),
                                 printed(text3000.substr(2042))}),
            editor.pane.journal());

  editor.pane.reset();
  EXPECT_EQ(0, editor.call("Output", "cr\rlf\ncrlf\r\nend"));
  EXPECT_EQ(0, editor.call("Output", ""));
  // A bare CR and a bare LF each become CRLF, and an existing CRLF stays as it is. An empty text
  // still produces one empty record.
  EXPECT_EQ((std::vector<Record>{printed("cr\r\nlf\r\ncrlf\r\nend"), printed("")}), editor.pane.journal());

  // A text of many buffers, and double-byte characters across the chunk ends.
  EXPECT_EQ(1, editor.call("Clear"));
  editor.pane.reset();
  std::string big;
  // Every seventh piece is a four-byte double-byte string plus an LF, so some chunk ends fall on
  // these characters.
  for (int i = 0; big.size() < 60000; ++i) big += (i % 7 == 0) ? "\x95\x5C\x8E\xA6\n" : "line of text ";
  EXPECT_EQ(0, editor.call("Output", big.c_str()));
  std::string joined;
  for (const Record& r : editor.pane.journal()) {
    EXPECT_EQ('P', r.kind);
    // After CRLF conversion no chunk exceeds 1022 bytes, and the chunks joined give back the whole
    // text.
    EXPECT_LE(r.text.size(), 1022u);
    joined += r.text;
  }
  EXPECT_TRUE(crlf(big) == joined) << joined.size() << " bytes printed, not " << crlf(big).size();
  EXPECT_TRUE(crlf(big) == editor.pane.shownText(editor.window));

  // SetHidemaru moves the output to another editor window.
  HWND other = newEditorWindow("other editor");
  // SetHidemaru returns 1 and sends the next output to the other window's pane. Pointing it back
  // at editor.window keeps later tests on the shared window.
  EXPECT_EQ(1, editor.tarnello.fn<SetHidemaruFn>("SetHidemaru")(reinterpret_cast<INT_PTR>(other)));
  EXPECT_EQ(0, editor.call("Output", "to the other"));
  EXPECT_EQ("to the other", editor.pane.shownText(other));
  EXPECT_EQ(1, editor.tarnello.fn<SetHidemaruFn>("SetHidemaru")(reinterpret_cast<INT_PTR>(editor.window)));
  // Closing leaves the shared window without a pane for the next test.
  EXPECT_EQ(1, editor.call("Close"));
}

TEST(Tarnello, ClearCloseAndOutputIfPanelExists) {
  Editor editor(mainEditorWindow());
  EXPECT_EQ(0, editor.call("Output", "first"));
  ASSERT_NE(nullptr, editor.pane.window(editor.window));
  EXPECT_EQ(1, editor.call("Clear"));
  EXPECT_EQ("", editor.pane.shownText(editor.window));
  EXPECT_EQ(1, editor.call("Close"));
  // After Close, GetWindowHandle finds no pane for the window.
  EXPECT_EQ(nullptr, editor.pane.window(editor.window));
  // With no pane, Close, Clear and OutputIfPanelExists return 0 and add nothing to the journal.
  // Output then creates a pane, and OutputIfPanelExists appends to it.
  EXPECT_EQ(0, editor.call("Close"));
  EXPECT_EQ(0, editor.call("Clear"));
  EXPECT_EQ(0, editor.call("OutputIfPanelExists", "not shown"));
  EXPECT_EQ(0, editor.call("Output", "second"));
  EXPECT_EQ(0, editor.call("OutputIfPanelExists", " third"));
  EXPECT_EQ("second third", editor.pane.shownText(editor.window));
  EXPECT_EQ((std::vector<Record>{printed("first"), kCleared, kClosed, printed("second"), printed(" third")}),
            editor.pane.journal());
}

TEST(Tarnello, LatexmkFailureReportsPdflatexErrors) {
  Editor editor(mainEditorWindow());
  TempDir dir;
  struct Case {
    const char* name;
    const char* source;
    std::string report;
  } cases[] = {
      {"undefined", "\\documentclass{article}\n\\begin{document}\nHello.\n\\foo bar\n\\end{document}\n",
       "./undefined.tex(4): Undefined control sequence.\nl.4 \\foo\n         bar\n"},
      {"missing", "\\documentclass{article}\n\\usepackage{orivelnosuchpackage}\n\\begin{document}\nx\n\\end{document}\n",
       "./missing.tex(3): Emergency stop.\n./missing.tex(3):  ==> Fatal error occurred, no output PDF file produced!\n"},
      {"runaway", "\\documentclass{article}\n\\begin{document}\n\\textbf{abc\n\ndef}\n\\end{document}\n",
       "./runaway.tex(5): Paragraph ended before \\text@command was complete.\n./runaway.tex(5): Too many }'s.\n"},
      {"correct", "\\documentclass{article}\n\\begin{document}\nFine.\n\\end{document}\n", ""},
  };
  // -file-line-error makes pdflatex write messages as file:line:; the expected reports show them
  // as file(line):.
  const std::string pdflatex = quoted(windowsPath(UNIXTOOLS_BIN) + "\\pdflatex.exe");
  for (const Case& c : cases) {
    const std::string tex = dir.write(std::string(c.name) + ".tex", c.source);
    std::string output;
    const DWORD code =
        run(pdflatex + " -interaction=nonstopmode -file-line-error " + c.name + ".tex", dir.path(), &output);
    // pdflatex must exit with 1 on the broken documents and with 0 on the correct one.
    EXPECT_EQ(c.report.empty() ? 0u : 1u, code) << c.name << "\n" << output;
    // As latexmk names it: the output file, quoted; and as a plain absolute path.
    for (const std::string& argument : {quoted(std::string(c.name) + ".pdf"), tex}) {
      editor.pane.reset();
      rundll32("LatexmkFailure", argument, dir.path());
      // A failure gives an empty print, then a clear, then the report in CRLF, or kNoMessage when
      // the log holds no error.
      EXPECT_EQ((std::vector<Record>{printed(""), kCleared, printed(c.report.empty() ? kNoMessage : crlf(c.report))}),
                editor.pane.journal())
          << c.name << " " << argument;
    }
  }
}

TEST(Tarnello, LatexmkFailureOnAwkwardLogs) {
  Editor editor(mainEditorWindow());
  TempDir dir;
  // A folder with a double-byte name, used by the case that puts the log inside it.
  ASSERT_TRUE(CreateDirectoryA(dir.file("\x95\x5C\x8E\xA6").c_str(), nullptr));  // 表示
  std::string nul = "./a.tex:1: One\n";
  // 3000 NUL bytes, plus one inside the second message, must be passed over; the report still
  // holds both messages.
  nul += std::string(3000, '\0') + "\n./a.tex:2:";
  nul += '\0';
  nul += " Two\n";
  std::string manyErrors;
  for (int i = 1; i <= 300; ++i) manyErrors += "./b.tex:" + std::to_string(i) + ": Error number " + std::to_string(i) + "\n\n";
  std::string manyReport;
  for (int i = 1; i <= 300; ++i) manyReport += "./b.tex(" + std::to_string(i) + "): Error number " + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string logName, log, document, report;
  } cases[] = {
      {"NUL bytes", "zeros.log", nul, "zeros.tex", "./a.tex(1): One\r\n./a.tex(2): Two\r\n"},
      {"a 5000-byte line hides no message", "long.log", std::string(5000 - 12, 'x') + "./c.tex:1: X\n./c.tex:2: Y\n",
       "long.tex", "./c.tex(2): Y\r\n"},
      {"a report longer than the shared buffer", "many.log", manyErrors, "many", manyReport},
      {"a Japanese folder", "\x95\x5C\x8E\xA6\\doc.log", "./doc.tex:3: Oops.\n", "\x95\x5C\x8E\xA6\\doc.tex",
       "./doc.tex(3): Oops.\r\n"},
      {"no log", "unrelated.log", "", "nolog.tex", kNoMessage},
  };
  for (const Case& c : cases) {
    dir.write(c.logName, c.log);
    editor.pane.reset();
    rundll32("LatexmkFailure", c.document, dir.path());
    const std::vector<Record> journal = editor.pane.journal();
    // Asserting at least three records stops the test before journal[1] could be read out of
    // range.
    ASSERT_GE(journal.size(), 3u) << c.name;
    EXPECT_EQ(printed(""), journal[0]) << c.name;
    EXPECT_EQ(kCleared, journal[1]) << c.name;
    std::string joined;
    for (std::size_t i = 2; i < journal.size(); ++i) {
      EXPECT_EQ('P', journal[i].kind) << c.name;
      joined += journal[i].text;
    }
    EXPECT_EQ(c.report, joined) << c.name;
  }
}

namespace {

// Texts of writers: tokens of the writer's letter and a counter, cut anywhere by the chunks.
std::vector<std::string> writerTexts(const std::string& letters, std::size_t size) {
  // Each token is six bytes — the letter, four digits and a space, as in "A0000 " — and texts end
  // on a whole token. So 2700 gives exactly 450 tokens, and 9000 gives 1500.
  std::vector<std::string> texts;
  for (char letter : letters) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
      char token[16];
      snprintf(token, sizeof token, "%c%04d ", letter, i);
      text += token;
    }
    texts.push_back(text);
  }
  return texts;
}

void startWriters(std::vector<ChildProcess>& writers, const std::vector<std::string>& texts) {
  for (std::size_t k = 0; k < texts.size(); ++k) {
    // Each writer is a separate rundll32 process, started without redirection and running
    // alongside the others.
    writers[k].commandLine = rundll32Line("Output", texts[k]);
    ASSERT_TRUE(writers[k].start()) << writers[k].lastError();
  }
}

void awaitWriters(std::vector<ChildProcess>& writers) {
  for (ChildProcess& writer : writers) {
    // Waits for each writer in turn and expects exit code 0; a writer that never ends blocks here.
    writer.waitForEnd();
    DWORD code = 1;
    EXPECT_TRUE(writer.exitCode(code));
    EXPECT_EQ(0u, code);
  }
}

// What each writer got into the pane, chunk after chunk; every chunk belongs to one writer.
std::vector<std::string> received(const std::vector<Record>& journal, const std::string& letters,
                                  std::vector<int>& chunks) {
  std::vector<std::string> texts(letters.size());
  chunks.assign(letters.size(), 0);
  for (const Record& r : journal) {
    EXPECT_EQ('P', r.kind);
    // The writer's letter, possibly after the digits of a token cut by the chunk before.
    const std::size_t first = r.text.find_first_of(letters);
    if (first == std::string::npos) {
      ADD_FAILURE() << r;
      continue;
    }
    const std::size_t k = letters.find(r.text[first]);
    // Another writer's letter in the same chunk would mean chunks from two writers were mixed.
    EXPECT_EQ(std::string::npos, r.text.find_first_of(letters.substr(0, k) + letters.substr(k + 1))) << r;
    texts[k] += r.text;
    ++chunks[k];
  }
  return texts;
}

}  // namespace

TEST(Tarnello, WritersInSeveralProcessesAtOnce) {
  Editor editor(mainEditorWindow());
  const std::string letters = "ABCD";
  // 2700 bytes at 1021 per chunk make 1021, 1021 and 658, so each writer should arrive in exactly
  // 3 chunks.
  const std::vector<std::string> texts = writerTexts(letters, 2700);
  std::vector<ChildProcess> writers(letters.size());
  startWriters(writers, texts);
  awaitWriters(writers);
  std::vector<int> chunks;
  const std::vector<std::string> got = received(editor.pane.journal(), letters, chunks);
  for (std::size_t k = 0; k < letters.size(); ++k) {
    EXPECT_EQ(texts[k], got[k]) << letters[k];
    EXPECT_EQ(3, chunks[k]) << letters[k];
  }
}

TEST(Tarnello, FreeDLLWhileWritersRun) {
  const std::string letters = "EFG";
  const std::vector<std::string> texts = writerTexts(letters, 9000);
  std::vector<ChildProcess> writers(letters.size());
  std::vector<Record> journal;
  {
    Editor editor(mainEditorWindow());
    startWriters(writers, texts);
    // Waits up to 2000 times 5 ms for the first record, so that FreeDLL comes while the 9000-byte
    // texts are still being sent.
    for (int i = 0; i < 2000 && editor.pane.journal().empty(); ++i) Sleep(5);
    // ~Editor: FreeDLL with writers in the middle of their texts.
  }
  // Each writer must end even though its listener went away mid-text.
  awaitWriters(writers);  // none of them hangs
  Pane pane;
  std::vector<int> chunks;
  const std::vector<std::string> got = received(pane.journal(), letters, chunks);
  int total = 0;
  for (std::size_t k = 0; k < letters.size(); ++k) {
    // find returning 0 means what arrived is a leading part of the text, so nothing was printed
    // out of order or twice. An empty result also passes.
    EXPECT_EQ(0u, texts[k].find(got[k])) << letters[k] << ": printed in order, each chunk once";
    total += chunks[k];
  }
  // At least one chunk must have arrived in all.
  EXPECT_GT(total, 0);
}

TEST(Tarnello, LatexmkSuccessClosesThePaneAndCopies) {
  Editor editor(mainEditorWindow());
  TempDir dir;
  dir.write("a b.pdf", "first pdf");
  dir.write("x.pdf", "second pdf");
  dir.write("my copy.pdf", "old");
  EXPECT_EQ(0, editor.call("Output", "before"));
  // A quoted first name may contain a space. The pane is closed and "a b.pdf" is copied to c.pdf.
  rundll32("LatexmkSuccess", "\"a b.pdf\" c.pdf", dir.path());
  EXPECT_EQ((std::vector<Record>{printed("before"), kClosed}), editor.pane.journal());
  EXPECT_EQ(nullptr, editor.pane.window(editor.window));
  EXPECT_EQ("first pdf", readFile(dir.file("c.pdf")));
  // Unquoted, everything after the first name is taken whole as the target, space included.
  rundll32("LatexmkSuccess", "x.pdf my copy.pdf", dir.path());  // an existing target is overwritten
  EXPECT_EQ("second pdf", readFile(dir.file("my copy.pdf")));
  // With no names, or with only one, nothing is copied and the journal does not change.
  rundll32("LatexmkSuccess", "", dir.path());
  rundll32("LatexmkSuccess", "onlyone.pdf", dir.path());
  EXPECT_EQ((std::vector<Record>{printed("before"), kClosed}), editor.pane.journal());
  // From another process the pane is found through the pane library loaded there.
  rundll32("OutputIfPanelExists", "no pane");
  EXPECT_EQ(0, editor.call("Output", "pane"));
  rundll32("OutputIfPanelExists", "again");
  EXPECT_EQ((std::vector<Record>{printed("before"), kClosed, printed("pane"), printed("again")}),
            editor.pane.journal());
}

// Real latexmk (on the Linux side, through the relay) with the example latexmkrc: its hooks start
// Wine's rundll32 of this build's flavour, which prints into this process's pane.
TEST(Tarnello, LatexmkHooksWithTheExampleRc) {
  Editor editor(mainEditorWindow());
  TempDir dir;
  dir.write("broken.tex", "\\documentclass{article}\n\\begin{document}\nHello.\n\\foo bar\n\\end{document}\n");
  dir.write("fine.tex", "\\documentclass{article}\n\\begin{document}\nFine.\n\\end{document}\n");
  ScopedEnv dll("TARNELLO_DLL", kTarnello);
  // The pointer size picks the 64-bit or the 32-bit rundll32 under Wine, matching the bitness of
  // this build's tarnello.
  ScopedEnv launcher("TARNELLO_RUNDLL32", sizeof(void*) == 8 ? "/usr/lib/wine/wine64 rundll32"
                                                             : "/usr/lib/wine/wine64 C:/windows/syswow64/rundll32.exe");
  const std::string latexmk = quoted(windowsPath(UNIXTOOLS_BIN) + "\\latexmk.exe") + " -r " +
                              quoted(sourcePath("examples/tarnello/latexmkrc")) + " ";
  const std::vector<Record> failure{
      printed(""), kCleared, printed("./broken.tex(4): Undefined control sequence.\r\nl.4 \\foo\r\n         bar\r\n")};
  std::string output;
  // latexmk exits with 12 when pdflatex fails; by then its hook has printed the report.
  EXPECT_EQ(12u, run(latexmk + "broken.tex", dir.path(), &output)) << output;
  EXPECT_EQ(failure, editor.pane.journal()) << output;
  // The log in an output folder.
  editor.pane.reset();
  EXPECT_EQ(12u, run(latexmk + "-outdir=out broken.tex", dir.path(), &output)) << output;
  EXPECT_EQ(failure, editor.pane.journal()) << output;
  editor.pane.reset();
  // On success the hook closes the pane, and fine.pdf is expected byte for byte in fine-view.pdf.
  EXPECT_EQ(0u, run(latexmk + "fine.tex", dir.path(), &output)) << output;
  EXPECT_EQ((std::vector<Record>{kClosed}), editor.pane.journal()) << output;
  EXPECT_EQ(nullptr, editor.pane.window(editor.window));
  const std::string pdf = readFile(dir.file("fine.pdf"));
  EXPECT_EQ(0u, pdf.find("%PDF"));
  EXPECT_TRUE(pdf == readFile(dir.file("fine-view.pdf")));
}

// The pane's Output never returns while a writer waits: FreeDLL ends the listener anyway, the
// writer goes on, and the library can be unloaded afterwards.
TEST(Tarnello, FreeDLLEndsAListenerStuckInThePane) {
  // These are named, manual-reset events shared with the hanging pane library. The test waits for
  // entered, and sets release only after both modules are gone.
  HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, "OrivelHangingPaneEntered");
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "OrivelHangingPaneRelease");
  ASSERT_TRUE(entered && release);
  ChildProcess writer;
  {
    Library tarnello(kTarnello);
    ASSERT_EQ(1, tarnello.fn<LoadDLLFn>("LoadDLL")(kHangingPane.c_str(), reinterpret_cast<INT_PTR>(mainEditorWindow())));
    writer.commandLine = rundll32Line("Output", "stuck");
    ASSERT_TRUE(writer.start());
    // Waits up to 30 s for the listener to be inside the pane's Output.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 30000));
    // FreeDLL must return while the listener is still blocked in the pane.
    EXPECT_EQ(1, tarnello.fn<IntFn>("FreeDLL")());
    writer.waitForEnd();
    DWORD code = 1;
    EXPECT_TRUE(writer.exitCode(code));
    EXPECT_EQ(0u, code);
  }
  // The reference that the ended thread held went with it.
  EXPECT_EQ(nullptr, GetModuleHandleA(kTarnello.c_str()));
  EXPECT_EQ(nullptr, GetModuleHandleA(kHangingPane.c_str()));
  SetEvent(release);
  CloseHandle(release);
  CloseHandle(entered);
  // A new listener works as before.
  Editor editor(mainEditorWindow());
  rundll32("Output", "after");
  EXPECT_EQ((std::vector<Record>{printed("after")}), editor.pane.journal());
}

TEST(Tarnello, UnloadingIsSafeWhileTheListenerRuns) {
  const std::string modulePath = kTarnello;
  {
    Library tarnello(kTarnello);
    ASSERT_EQ(1, tarnello.fn<LoadDLLFn>("LoadDLL")(kOutpane.c_str(), reinterpret_cast<INT_PTR>(mainEditorWindow())));
  }
  // Unloaded by its user without FreeDLL: the listener keeps the library's code in place.
  EXPECT_NE(nullptr, GetModuleHandleA(modulePath.c_str()));
  Pane pane;
  pane.reset();
  // A writer in another process still reaches the listener that the dropped Library started.
  rundll32("Output", "still listening");
  EXPECT_EQ((std::vector<Record>{printed("still listening")}), pane.journal());
  {
    // The module is still loaded, so this load returns the same module, and FreeDLL ends the
    // earlier listener.
    Library tarnello(kTarnello);
    EXPECT_EQ(1, tarnello.fn<IntFn>("FreeDLL")());
    EXPECT_FALSE(listenerEventExists());
  }
  // Once FreeDLL has ended the listener and the last reference is gone, the module is unloaded.
  EXPECT_EQ(nullptr, GetModuleHandleA(modulePath.c_str()));
  // Nobody listens now: a writer still ends, and prints nothing.
  pane.reset();
  rundll32("Output", "nobody");
  EXPECT_TRUE(pane.journal().empty());
}

// The editor loads tarnello, listens while writers print, frees and unloads it, round after
// round: afterwards the process holds nothing more than before (listening thread, events,
// shared memory, the pane library, the run-time's TLS slots).
TEST(Tarnello, RoundsOfLoadListenAndFreeKeepNothing) {
  HWND window = mainEditorWindow();
  {  // What is set up once for good: the pane library's first load, the first writer process.
    // This first round runs outside the measurement, so one-time setup is not counted as growth.
    Editor editor(window);
    rundll32("Output", "warm");
  }
  const ProcessResources before = processResources();
  for (int n = 0; n < 100; ++n) {
    Editor editor(window);
    const std::string text = "round " + std::to_string(n);
    // Every tenth round a writer process prints; in the others this process writes.
    if (n % 10 == 0) {
      std::vector<ChildProcess> writers(1);
      startWriters(writers, {text});
      awaitWriters(writers);
    } else {
      editor.call("Output", text.c_str());
    }
    std::vector<Record> journal;
    // A writer process may end before the listener has printed, so the journal is polled up to 400
    // times 5 ms.
    for (int i = 0; i < 400 && (journal = editor.pane.journal()).empty(); ++i) Sleep(5);
    ASSERT_EQ((std::vector<Record>{printed(text)}), journal);
  }
  const ProcessResources after = processResources();
  std::printf("100 rounds\n  before: %s\n  after:  %s\n", describe(before).c_str(), describe(after).c_str());
  // A negative kernelHandles means the handle table could not be read, and the comparison would
  // then prove nothing.
  ASSERT_GE(before.kernelHandles, 0) << "the system handle table cannot be read";
  // grown lists what increased between the two snapshots; an empty string means nothing did.
  EXPECT_EQ("", grown(before, after));
}
