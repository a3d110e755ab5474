// pelbrin_p.exe: edits the settings file named by the whole command line while serving the
// editor's macro over DDE. Exit code: 0 nothing saved, 1 saved (or the file does not exist),
// 2 DDE could not be started.
#include <windows.h>

#include <string>

#include "pelbrin_p/DdeServer.h"
#include "pelbrin_p/Dialogs.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  try {
    pelbrin::DdeServer dde;
    pelbrin::MainDlg dlg(dde);
    const std::string path = commandLine ? commandLine : "";
    if (path.empty()) return 0;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      MessageBoxA(nullptr, (path + "は存在しないみたいです．").c_str(), "エラー", MB_OK);
      return 1;
    }
    if (!dde.initialize()) {
      MessageBoxA(nullptr, "DDE初期化に失敗．", "エラー", MB_OK);
      return 2;
    }
    dlg.settings().setReporter(
        [](const std::string& message) { MessageBoxA(nullptr, message.c_str(), "Orivel", MB_OK); });
    int result = 0;
    if (dlg.load(path)) {
      result = dlg.run();
    } else {
      dde.announce("AppError");
      MessageBoxA(nullptr,
                  "設定ファイルにエラーがあるようです．何もしてないならプログラムのバグかもしれません．\n"
                  "とりあえず終了します．ごめんなさい．",
                  pelbrin::kCaption, MB_OK);
    }
    dde.shutdown();
    return result;
  } catch (...) {
    MessageBoxA(nullptr, "メモリが足りません．", "エラー", MB_OK);
    return 0;
  }
}
