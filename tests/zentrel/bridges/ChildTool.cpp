// child.exe: a Windows program the process tests start. Copied under another name (platex.exe),
// it stands for that tool and does what "cmdline" does. The first argument names what it does:
//   cmdline          prints its command line; exits with %ORIVEL_CHILD_EXIT% (default 0)
//   exit N           exits with N
//   print TEXT       writes TEXT to standard output
//   interleave       writes out1, err1, out2, err2 (one line each) to output, error, output, error
//   flood MB         writes MB megabytes of numbered 64-byte lines (floodLine) to standard output
//   echo             copies standard input to standard output until its end
//   cwd              prints the current directory
//   env NAME         prints the variable's value, or <unset>
//   hold NAME        owns the mutex NAME until the event NAME-quit is set (or it is killed)
//   window MS        shows a window and serves its messages for MS milliseconds
//   console          prints 1 when it has a console window, else 0
//   startup          prints "USESHOWWINDOW wShowWindow" of its start-up information (1 or 0, then a number)
//   ispell hang      a spell checker that greets and then never answers (reads its input to the end)
//   ispell quit      a spell checker that greets and ends at once
//   ispell babble    a spell checker that greets and then writes without end, never a line end
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FloodLine.h"

namespace {

void put(HANDLE h, const std::string& text) {
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void out(const std::string& text) { put(GetStdHandle(STD_OUTPUT_HANDLE), text); }

int flood(unsigned megabytes) {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  const unsigned long long total = static_cast<unsigned long long>(megabytes) << 20;
  std::string block;
  unsigned line = 0;
  for (unsigned long long done = 0; done < total;) {
    block.clear();
    while (block.size() < 4096 && done + block.size() < total) block += orivel::test::floodLine(line++);
    DWORD written = 0;
    if (!WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr)) return 2;
    done += block.size();
  }
  return 0;
}

int hold(const std::string& name) {
  // The event first: the mutex tells the test that both exist.
  HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, (name + "-quit").c_str());
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  if (!mutex || !quit) return 2;
  WaitForSingleObject(quit, INFINITE);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  CloseHandle(quit);
  return 0;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int window(unsigned ms) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OrivelChildWindow";
  if (!RegisterClassA(&wc)) return 2;
  HWND hwnd = CreateWindowA(wc.lpszClassName, "child", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                            wc.hInstance, nullptr);
  if (!hwnd) return 2;
  ShowWindow(hwnd, SW_SHOW);
  SetTimer(hwnd, 1, ms, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  DestroyWindow(hwnd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string name = self;
  name.erase(0, name.find_last_of("\\/") + 1);
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool standIn = name != "child.exe" && name != "childw.exe";
  const std::string mode = standIn ? "cmdline" : argc > 1 ? argv[1] : "";
  const std::string arg = argc > 2 ? argv[2] : "";
  if (mode == "cmdline") {
    out(std::string(GetCommandLineA()) + "\n");
    const char* code = std::getenv("ORIVEL_CHILD_EXIT");
    return code ? std::atoi(code) : 0;
  }
  if (mode == "exit") return std::atoi(arg.c_str());
  if (mode == "print") {
    out(arg);
    return 0;
  }
  if (mode == "interleave") {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    out("out1\n");
    put(err, "err1\n");
    out("out2\n");
    put(err, "err2\n");
    return 0;
  }
  if (mode == "flood") return flood(static_cast<unsigned>(std::atoi(arg.c_str())));
  if (mode == "echo") {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) out(std::string(buffer, got));
    return 0;
  }
  if (mode == "cwd") {
    char dir[MAX_PATH * 2];
    const DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    out(std::string(dir, n < sizeof dir ? n : 0));
    return 0;
  }
  if (mode == "env") {
    const char* value = std::getenv(arg.c_str());
    out(value ? value : "<unset>");
    return 0;
  }
  if (mode == "hold") return hold(arg);
  if (mode == "console") {
    out(GetConsoleWindow() ? "1" : "0");
    return 0;
  }
  if (mode == "startup") {
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    out(std::to_string((startup.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0) + " " + std::to_string(startup.wShowWindow));
    return 0;
  }
  if (mode == "ispell") {
    out("@(#) orivel child checker\r\n");
    if (arg == "babble") {
      // Output that never ends a line, let alone an answer, until the pipe is gone.
      const std::string block(4096, 'x');
      HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
      DWORD written = 0;
      while (WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr)) {
      }
      return 0;
    }
    if (arg != "hang") return 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    return 0;
  }
  if (mode == "window") return window(static_cast<unsigned>(std::atoi(arg.c_str())));
  std::fprintf(stderr, "child: unknown mode '%s'\n", mode.c_str());
  return 100;
}
