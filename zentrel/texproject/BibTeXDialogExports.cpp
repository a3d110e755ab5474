// BIBTEX_SEARCHDLG and BIBTEX_SHOWRESULT: the search and result dialogs over the database that
// BIBTEX_ANALYZE read, in the project context that the TEXPROJECT_ exports share.
#include <string>

#include "zentrel/frame/Frame.h"
#include "zentrel/texproject/BibTeX.h"
#include "zentrel/texproject/TeXProject.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

ZENTREL_EXPORT int BIBTEX_SEARCHDLG(int hwnd, const char* ini) {
  trace("zentrel.dll:BIBTEX_SEARCHDLG: hwnd = %d, ini = `%s'", hwnd, ini);
  return runExport<TeXProject>(0, {ini}, [&](TeXProject& project) {
    BibTeX bibtex(project.bibtex(), project.bibResults());
    return bibtex.searchDialog(windowOf(hwnd), ini);
  });
}

// A null profile path fails the frame's check like any null text.
ZENTREL_EXPORT const char* BIBTEX_SHOWRESULT(int hwnd, const char* ini) {
  trace("zentrel.dll:BIBTEX_SHOWRESULT: hwnd = %d, ini = `%s'", hwnd, ini);
  return runExport<TeXProject>(kEmptyText, {ini}, [&](TeXProject& project) -> const char* {
    BibTeX bibtex(project.bibtex(), project.bibResults());
    std::string keys;
    if (!bibtex.showResult(windowOf(hwnd), ini, keys)) return kEmptyText;
    return sharedResult().set(std::move(keys));
  });
}
