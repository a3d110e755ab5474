// The build loop of a TeX project with every tool running in zentrel.dll's compile window, as an
// editor macro does it: ANALYZE_START names the first tool, COMPILE_START runs it in the window
// (output coloured by highlight rules, owner disabled meanwhile), ANALYZE_NEXT names the next one.
// Then a Japanese document runs through uplatex (UTF-8 output, code 6); when it waits for a
// typed answer, the window is photographed into the given PNG file and the answer typed.
//
//   compileloop zentrel.dll jrecompat.dll project-folder main.tex tools-folder shot.png
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <richedit.h>

#include "examples/ProjectCopy.h"
#include "tests/zentrel/windows/Screenshot.h"

namespace {

template <class Fn>
Fn* resolve(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

std::string g_shot;
bool g_photograph = false;

// The compile dialog among the thread's windows: the one with the output box.
BOOL CALLBACK hasOutputBox(HWND h, LPARAM p) {
  if (GetDlgItem(h, 40001)) {
    *reinterpret_cast<HWND*>(p) = h;
    return FALSE;
  }
  return TRUE;
}

// Photographs the window once the Japanese run waits for its answer, then types the answer.
void CALLBACK photograph(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_photograph) return;
  HWND dialog = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      &hasOutputBox,
      reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  HWND box = GetDlgItem(dialog, 40001);
  GETTEXTLENGTHEX how{GTL_DEFAULT, 1200};
  const LRESULT length = SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 16, L'\0');
  GETTEXTEX get{};
  get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  text.resize(static_cast<std::size_t>(
      SendMessageW(box, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(&text[0]))));
  if (text.find(L"answer=") == std::wstring::npos) return;
  g_photograph = false;
  Sleep(300);
  UpdateWindow(dialog);
  RECT r;
  GetWindowRect(dialog, &r);
  if (!orivel::test::saveScreenPng(g_shot, r.left, r.top, r.right - r.left, r.bottom - r.top))
    std::fprintf(stderr, "compileloop: cannot save %s\n", g_shot.c_str());
  for (char c : std::string("ok\r")) SendMessageA(box, WM_CHAR, static_cast<unsigned char>(c), 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: compileloop zentrel.dll jrecompat.dll project-folder main.tex tools-folder shot.png\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA(argv[1]);
  if (!dll) return 2;
  g_shot = argv[6];
  const std::string tools = argv[5];
  resolve<int(const char*)>(dll, "SETHMJREDLL")(argv[2]);
  auto set = resolve<int(const char*, const char*)>(dll, "COMPILE_SET");
  auto addHilight = resolve<int(const char*, int, int, int, int, int)>(dll, "COMPILE_ADDHILIGHT");
  auto start = resolve<int(int, const char*, const char*)>(dll, "COMPILE_START");
  auto exitCode = resolve<int()>(dll, "COMPILE_GETEXITCODE");
  auto analyzeStart = resolve<const char*(const char*)>(dll, "ANALYZE_START");
  auto analyzeNext = resolve<const char*()>(dll, "ANALYZE_NEXT");
  auto analyzeFinish = resolve<int()>(dll, "ANALYZE_FINISH");
  if (!set || !addHilight || !start || !analyzeStart) return 2;

  // Colours and rules as a user sets them up in the macro.
  resolve<int(const char*, int)>(dll, "COMPILE_SETFONT")("ＭＳ ゴシック", 15);
  resolve<int(int, int)>(dll, "COMPILE_SETCOLOR")(0x202020, 0xF8FCFF);
  resolve<int(int, int)>(dll, "COMPILE_SETSIZE")(900, 640);
  resolve<int(int, int)>(dll, "COMPILE_SETPOS")(40, 40);
  addHilight("^!.*$", 0, 0, 0x0000E0, 0xE0E0FF, 1);
  addHilight("^l\\.[0-9]+", 0, 0, 0x0000E0, 0xF8FCFF, 1);
  addHilight("(LaTeX|Package [A-Za-z]+) Warning", 0, 0, 0x0070D0, 0xF8FCFF, 1);
  addHilight("(Overfull|Underfull) \\\\[hv]box", 0, 0, 0x800080, 0xF8FCFF, 0);
  addHilight("Output written on [^ ]+ \\(([0-9]+) pages?", 0, 2, 0xC00000, 0xFFF0E0, 1);
  addHilight("[ぁ-んァ-ヶ一-龠]+", 0, 0, 0x006000, 0xF8FCFF, 0);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OrivelCompileLoopEditor";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 740,
                               nullptr, nullptr, wc.hInstance, nullptr);
  const int ownerId = static_cast<int>(reinterpret_cast<std::intptr_t>(owner));
  SetTimer(nullptr, 0, 150, &photograph);

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string work = std::string(temp) + "orivel-compileloop-" + std::to_string(GetCurrentProcessId());
  examples::copyTree(argv[3], work);
  std::string base = argv[4];
  if (base.size() > 4) base.resize(base.size() - 4);

  int status = 0;
  std::string answer = analyzeStart((work + "\\" + argv[4]).c_str());
  for (int step = 1; !answer.empty() && step <= 20; ++step) {
    const std::string tool = answer.substr(0, answer.find('\n'));
    const std::string command = examples::toolCommand(tools, tool, base);
    if (command.empty()) {
      status = 1;
      break;
    }
    set("title", ("Orivel - " + tool + " " + base).c_str());
    set("message", ("step " + std::to_string(step) + ": ANALYZE asks for " + tool + "\n").c_str());
    const int started = start(ownerId, command.c_str(), work.c_str());
    std::printf("step %d: %s in the compile window: COMPILE_START = %d, COMPILE_GETEXITCODE = %d\n", step,
                tool.c_str(), started, exitCode());
    std::fflush(stdout);
    if (!started || exitCode() != 0) {
      status = 1;
      break;
    }
    answer = analyzeNext();
  }
  std::printf("ANALYZE_FINISH() = %d\n", analyzeFinish());

  // A Japanese document: uplatex prints UTF-8 (code 6). It waits for a typed answer at the end,
  // when the window is photographed.
  {
    const std::wstring doc =
        L"\\documentclass{article}\n\\typeout{日本語の出力：表示とソースの索引を組版します。}\n"
        L"\\typeout{LaTeX Warning: 参照 `sec:結果' が未定義です。}\n"
        L"\\begin{document}\n日本語の段落。\\ref{sec:結果}\n\\typein[\\answer]{続けるには ok と入力：}\n\\end{document}\n";
    std::string bytes(doc.size() * 3, '\0');
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, doc.data(), static_cast<int>(doc.size()),
                                                              &bytes[0], static_cast<int>(bytes.size()), nullptr, nullptr)));
    std::FILE* f = std::fopen((work + "\\ja-demo.tex").c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  resolve<int(int)>(dll, "COMPILE_SETCODE")(6);
  set("title", "Orivel - uplatex ja-demo.tex");
  set("message", "日本語の文書：uplatex -kanji=utf8 の出力を UTF-8 として読む\n");
  g_photograph = true;
  const int ja = start(ownerId, ("\"" + tools + "\\uplatex.exe\" -kanji=utf8 ja-demo.tex").c_str(),
                       work.c_str());
  g_photograph = false;
  std::printf("uplatex ja-demo.tex in the compile window: COMPILE_START = %d, COMPILE_GETEXITCODE = %d\n", ja,
              exitCode());
  DestroyWindow(owner);
  FreeLibrary(dll);
  examples::removeTree(work);
  return status;
}
