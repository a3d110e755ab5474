/*
 * Runs the modal fuzzy search options dialog. On open it fills one check box per flag bit and the
 * four custom texts plus the ignore text from the current settings. On OK it reads them back,
 * writes them to the registry and reloads the shared settings. g_module must be set before
 * runOptionDialog, since the template is loaded from it; exceptions are caught inside the dialog
 * procedure and shown in a message box.
 */
#include "platform/jrecompat/OptionDialog.h"

#include <string>
#include <vector>

#include "platform/jrecompat/OptionDialogIds.h"
#include "platform/jrecompat/Settings.h"

namespace jrecompat {

HINSTANCE g_module = nullptr;

namespace {

constexpr int kFlagBits = 6;
constexpr int kMaxText = 4096;

// Index i below kCustomCount is custom[i] and the last index is the ignore text, the same order
// textOf uses.
const int kTextIds[] = {IDC_CUSTOM1, IDC_CUSTOM2, IDC_CUSTOM3, IDC_CUSTOM4, IDC_IGNORE};

std::wstring* textOf(Settings& s, int index) { return index < kCustomCount ? &s.custom[index] : &s.ignore; }

// Uses a buffer one longer than the reported length to leave room for the terminator. A missing
// control or an empty text gives an empty string, and a failed read also gives an empty string.
std::wstring itemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  const int length = item ? GetWindowTextLengthW(item) : 0;
  if (length <= 0) return std::wstring();
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(item, buffer.data(), length + 1);
  return std::wstring(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0u);
}

void initDialog(HWND dialog) {
  Settings s = currentSettings();
  for (int bit = 0; bit < kFlagBits; ++bit) {
    CheckDlgButton(dialog, IDC_FLAG_FIRST + bit, (s.flags & (1u << bit)) ? BST_CHECKED : BST_UNCHECKED);
  }
  for (int i = 0; i < kCustomCount + 1; ++i) {
    SendDlgItemMessageW(dialog, kTextIds[i], EM_LIMITTEXT, kMaxText, 0);
    SetDlgItemTextW(dialog, kTextIds[i], textOf(s, i)->c_str());
  }
}

// Starts from fresh Settings rather than the current ones, so only the six box bits can be set.
// The reload runs only after a successful save, so a failed save leaves the settings in effect
// unchanged.
bool save(HWND dialog) {
  Settings s;
  s.flags = 0;
  for (int bit = 0; bit < kFlagBits; ++bit) {
    if (IsDlgButtonChecked(dialog, IDC_FLAG_FIRST + bit) == BST_CHECKED) s.flags |= 1u << bit;
  }
  for (int i = 0; i < kCustomCount + 1; ++i) *textOf(s, i) = itemText(dialog, kTextIds[i]);
  if (!saveSettings(s)) return false;
  reloadSettings();
  return true;
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        initDialog(dialog);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            if (save(dialog)) {
              EndDialog(dialog, IDOK);
            } else {
              MessageBoxW(dialog, L"設定をレジストリに保存できませんでした。", L"あいまい検索の設定",
                          MB_OK | MB_ICONERROR);
            }
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
  } catch (...) {
    MessageBoxW(dialog, L"設定を処理できませんでした (メモリ不足)。", L"あいまい検索の設定", MB_OK | MB_ICONERROR);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool runOptionDialog(HWND parent) {
  // A parent handle that is no longer a window is dropped, so the dialog opens without an owner
  // instead of getting an invalid one.
  if (parent != nullptr && !IsWindow(parent)) parent = nullptr;
  const INT_PTR result =
      DialogBoxParamW(g_module, MAKEINTRESOURCEW(IDD_FUZZY_OPTIONS), parent, dialogProc, 0);
  return result == IDOK;
}

}  // namespace jrecompat
