#include "zentrel/data/FileDialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "rulib/text/Mbcs.h"

namespace zentrel::files {

namespace {

int CALLBACK selectInitialFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

// COM for the shell's dialog on this thread, as long as it is needed.
class ComScope {
 public:
  ComScope() noexcept : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (initialized_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialized_;
};

// The common dialog library is loaded at the first file dialog and kept for the life of the
// process, as the editor keeps it for its own dialogs. Imported, it would be loaded and unloaded
// with every load of this library, and with it the print spooler, which under Wine gives back
// a mutex only at process exit.
using GetOpenFileNameFn = BOOL(WINAPI*)(LPOPENFILENAMEA);

GetOpenFileNameFn getOpenFileName() {
  static const GetOpenFileNameFn fn = []() -> GetOpenFileNameFn {
    if (!LoadLibraryA("comdlg32.dll")) return nullptr;
    HMODULE pinned = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "comdlg32.dll", &pinned)) return nullptr;
    return reinterpret_cast<GetOpenFileNameFn>(
        reinterpret_cast<void*>(GetProcAddress(pinned, "GetOpenFileNameA")));
  }();
  return fn;
}

}  // namespace

bool browseForFolder(HWND owner, const char* title, const char* defdir, std::string& chosen) {
  ComScope com;
  char display[MAX_PATH + 1] = {};
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &selectInitialFolder;
  info.lParam = reinterpret_cast<LPARAM>(defdir);
  PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
  if (!item) return false;
  char path[MAX_PATH + 1] = {};
  const BOOL ok = SHGetPathFromIDListA(item, path);
  CoTaskMemFree(item);
  if (!ok) return false;
  chosen = path;
  return true;
}

std::string dialogFilter(const char* filter) {
  std::string result = filter ? filter : "";
  const std::size_t n = result.size();
  for (std::size_t i = 0; i < n; i = rulib::mbcs::nextChar(result.c_str(), n, i))
    if (result[i] == '|') result[i] = '\0';
  result += '\0';
  return result;  // c_str() adds the zero that ends the last pair
}

bool openFileDialog(HWND owner, const char* title, const char* filter, const char* defdir, std::string& chosen) {
  constexpr DWORD kFileChars = 4095;
  std::vector<char> file(kFileChars + 1, '\0');
  const std::string filters = dialogFilter(filter);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters.c_str();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kFileChars;
  ofn.lpstrInitialDir = defdir;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  const GetOpenFileNameFn open = getOpenFileName();
  if (!open || !open(&ofn)) return false;
  chosen = file.data();
  return true;
}

}  // namespace zentrel::files
