// The settings model on a file of 2 000 commands and 200 menus of 50 items: load and save beside
// the same keys read one by one with the bare profile functions, and pelbrin_p.exe from its start
// to its painted main dialog. Goals: start to painted dialog under 500 ms, save under 1 s.
// Run as: pelbrin_bench [pelbrin_p.exe]
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "pelbrin_p/Settings.h"
#include "platform/macrodde/MacroDde.h"

namespace {

// The file has kCommands command sections and kMenus menu sections of kItems entries each, so
// readBare does 2000×7 + 200×(1 + 2×50) = 34 200 string reads plus 202 integer reads.
const int kCommands = 2000;
const int kMenus = 200;
const int kItems = 50;

// The process id in the folder name gives each run its own folder, so runs side by side never
// write the same settings file; if the folder already exists, CreateDirectoryA fails and the path
// is returned anyway.
std::string tempFolder() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::string dir = std::string(base) + "orivel-pelbrin-bench-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Builds the whole file in memory with CRLF line ends and writes it in one call, replacing any
// earlier file; menu i item j names command (i×50 + j) mod 2000, e.g. menu 45 item 3 gives 2253
// mod 2000 = 253.
void writeFile(const std::string& path) {
  std::string text = "[Program]\r\nCommandNum=" + std::to_string(kCommands) + "\r\nMenuNum=" + std::to_string(kMenus) + "\r\n";
  for (int i = 0; i < kCommands; ++i) {
    const std::string n = std::to_string(i);
    text += "[Command" + n + "]\r\nTitle=コマンド" + n + "\r\nExecType=compile\r\nProgram=C:\\texlive\\bin\\platex.exe\r\n" +
            "Argument=-kanji=sjis \"%B\"\r\nDir=%D\r\nMacro=\r\nSet=\r\n";
  }
  for (int i = 0; i < kMenus; ++i) {
    text += "[Menu" + std::to_string(i) + "]\r\nTitle=メニュー" + std::to_string(i) + "\r\nCommandNum=" +
            std::to_string(kItems) + "\r\n";
    for (int j = 0; j < kItems; ++j)
      text += "Command" + std::to_string(j) + "=コマンド" + std::to_string((i * kItems + j) % kCommands) + "\r\nCommandArg" +
              std::to_string(j) + "=-x" + std::to_string(j) + "\r\n";
  }
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

// Every key the model reads, one GetPrivateProfileStringA each.
std::size_t readBare(const std::string& path) {
  // One 4095-character buffer serves every read, and the sum of the returned lengths is printed
  // beside the timing.
  std::vector<char> buffer(4095);
  std::size_t bytes = 0;
  const auto read = [&](const std::string& section, const std::string& key) {
    bytes += GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), 4095, path.c_str());
  };
  // The counts come from the file just as the model reads them, so a missing CommandNum yields 0
  // and skips the command loop.
  const int n = static_cast<int>(GetPrivateProfileIntA("Program", "CommandNum", 0, path.c_str()));
  for (int i = 0; i < n; ++i)
    for (const char* key : {"Title", "ExecType", "Program", "Argument", "Dir", "Macro", "Set"})
      read("Command" + std::to_string(i), key);
  const int m = static_cast<int>(GetPrivateProfileIntA("Program", "MenuNum", 0, path.c_str()));
  for (int i = 0; i < m; ++i) {
    const std::string section = "Menu" + std::to_string(i);
    read(section, "Title");
    // Each menu's own CommandNum sets how many Command/CommandArg pairs are read from it.
    const int k = static_cast<int>(GetPrivateProfileIntA(section.c_str(), "CommandNum", 0, path.c_str()));
    for (int j = 0; j < k; ++j) {
      read(section, "Command" + std::to_string(j));
      read(section, "CommandArg" + std::to_string(j));
    }
  }
  return bytes;
}

// Seconds from the start to a visible main dialog that has nothing left to paint and answers.
double startToPainted(const std::string& exe, const std::string& path) {
  // The clock starts before the program is launched, so process creation is part of the figure; -1
  // means it never started or no window qualified within 60 s.
  const double start = bench::seconds();
  orivel::macro::Pelbrin program(exe, path);
  if (!program.started()) return -1;
  double elapsed = -1;
  HWND main = nullptr;
  // Polls every millisecond: the window must exist, be visible, have an empty update region
  // (painting finished) and answer WM_NULL within 5 s, which proves its message loop is running.
  while (bench::seconds() - start < 60) {
    main = program.window("Orivel：プログラム及びメニューの設定");
    DWORD_PTR answer = 0;
    if (main && IsWindowVisible(main) && !GetUpdateRect(main, nullptr, FALSE) &&
        SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer)) {
      elapsed = bench::seconds() - start;
      break;
    }
    Sleep(1);
  }
  // The dialog is cancelled even when it never qualified, so the program can end before the next
  // run.
  if (main) PostMessageA(main, WM_COMMAND, IDCANCEL, 0);
  program.exitCode(10000);
  return elapsed;
}

}  // namespace

// The steps run in order: the file is written, then read bare, loaded and saved back to the same
// path, and the program is then started on that saved file.
int main(int argc, char** argv) {
  const std::string dir = tempFolder();
  const std::string path = dir + "\\settings.ini";
  writeFile(path);
  std::printf("settings file: %d commands, %d menus of %d items\n", kCommands, kMenus, kItems);

  std::size_t bytes = 0;
  const double bare = bench::best([&] { bytes = readBare(path); });
  pelbrin::Settings settings;
  bool loaded = false;
  const double load = bench::best([&] { loaded = settings.load(path); });
  std::printf("load (model, checked): %8.1f ms   bare profile reads of the same keys: %8.1f ms (%zu bytes)%s\n",
              load * 1000, bare * 1000, bytes, loaded ? "" : "  [LOAD FAILED]");

  bool saved = false;
  const double save = bench::best([&] { saved = settings.save(path).ok; });
  std::printf("save (through a copy): %8.1f ms   goal < 1000 ms%s\n", save * 1000, saved ? "" : "  [SAVE FAILED]");

  const std::string exe = argc > 1 ? argv[1] : PELBRIN_EXE;
  // Fastest of three starts; runs that returned -1 are skipped, and 1e30 left in place means the
  // dialog never showed.
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const double t = startToPainted(exe, path);
    if (t >= 0 && t < best) best = t;
  }
  // The peer: the same program started with an empty command line, which ends at once.
  const double idle = bench::best([&] {
    // With an empty path, the time covers only starting and ending the program, a floor for the
    // dialog figure.
    orivel::macro::Pelbrin program(exe, "");
    program.exitCode(60000);
  });
  if (best < 1e30)
    std::printf("start to painted main dialog: %8.1f ms   goal < 500 ms   (start to exit with nothing to do: %.1f ms)\n",
                best * 1000, idle * 1000);
  else
    std::printf("start to painted main dialog: the dialog did not show\n");

  // The folder can only be removed once the settings file in it is deleted.
  DeleteFileA(path.c_str());
  RemoveDirectoryA(dir.c_str());
  return 0;
}
