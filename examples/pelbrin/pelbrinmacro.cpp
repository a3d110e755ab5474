// Plays the editor's macro with the settings program: starts pelbrin_p.exe on a copy of a
// settings file, hides and shows it over DDE, opens the command dialog of one command, closes
// everything with "AppClose" and reports the exit code and what was announced. Before each
// pause for a screenshot it prints a line starting with "pelbrin: screenshot".
// Run as: pelbrinmacro pelbrin_p.exe settings.ini
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/macrodde/MacroDde.h"

using namespace orivel::macro;

namespace {

void say(const std::string& line) {
  // The console shows UTF-8; the texts of the program are code page 932.
  const int wide = MultiByteToWideChar(932, 0, line.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(932, 0, line.c_str(), -1, &w[0], wide);
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &utf8[0], n, nullptr, nullptr);
  std::printf("%s\n", utf8.c_str());
  std::fflush(stdout);
}

std::string visible(HWND w) { return IsWindowVisible(w) ? "shown" : "hidden"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pelbrinmacro pelbrin_p.exe settings.ini\n");
    return 2;
  }
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string copy = std::string(temp) + "orivel-demo-settings.ini";
  if (!CopyFileA(argv[2], copy.c_str(), FALSE)) {
    std::fprintf(stderr, "cannot copy %s\n", argv[2]);
    return 1;
  }
  say(std::string("the macro starts pelbrin_p.exe with the settings file as its whole command line: ") + copy);
  Pelbrin program(argv[1], copy);
  const char kMain[] = "Orivel：プログラム及びメニューの設定";
  HWND main = program.waitWindow(kMain);
  if (!main) {
    std::fprintf(stderr, "the main dialog did not show\n");
    return 1;
  }
  MacroClient macro;
  if (!macro.connect() || !macro.startAdvise()) {
    std::fprintf(stderr, "no DDE conversation with pelbrin_ps\n");
    return 1;
  }
  say("connected to service and topic \"pelbrin_ps\", advise loop on \"MacroSetting\" started");
  std::string commands, menus;
  for (const std::string& t : listItems(GetDlgItem(main, 1010))) commands += " " + t;
  for (const std::string& t : listItems(GetDlgItem(main, 1006))) menus += " " + t;
  say("commands:" + commands);
  say("menus:" + menus);
  for (const char* command : {"AppHide", "AppShow"}) {
    const bool acknowledged = macro.execute(command);
    say(std::string("execute ") + command + ": " + (acknowledged ? "acknowledged" : "refused") + ", main dialog " +
        visible(main));
  }
  say("pelbrin: screenshot of the main dialog");
  pumpFor(3000);

  clickItem(GetDlgItem(main, 1010), 4, true);  // the user double-clicks 文書整形
  HWND command = program.waitWindow("コマンドの設定");
  if (command) {
    say("the command dialog of " + textOf(GetDlgItem(command, 1062)) + " is open; the user presses 詳細設定");
    click(command, 1065);
    if (macro.waitAnnounced(1)) {
      std::string text = macro.announced().back();
      for (std::size_t i; (i = text.find('\n')) != std::string::npos;) text.replace(i, 1, "\\n");
      const bool poked = macro.poke("SetSet", "width=80");
      say("announced: \"" + text + "\"; the macro pokes SetSet=width=80: " + (poked ? "acknowledged" : "refused"));
    }
    say("pelbrin: screenshot of the command dialog");
    pumpFor(3000);
  }
  const bool closed = macro.execute("AppClose");
  say(std::string("execute AppClose: ") + (closed ? "acknowledged" : "refused"));
  const DWORD code = program.exitCode();
  macro.waitAnnounced(3, 3000);
  std::string all;
  for (const std::string& t : macro.announced()) all += (all.empty() ? "" : ", ") + ("\"" + t + "\"");
  for (std::size_t i; (i = all.find('\n')) != std::string::npos;) all.replace(i, 1, "\\n");
  say("announced in order: " + all);
  say("exit code " + std::to_string(code) + " (0: nothing saved, 1: saved, 2: DDE failed)");
  DeleteFileA(copy.c_str());
  return code == 0 ? 0 : 1;
}
